// The main window: a frame around the document windows with the menu bar, the seven-panel status
// bar, the main timer and the recent lists. It owns the tool window, the tablet object, both dab
// renderers and the shortcut table, answers every request the document windows make of the main
// window, and is the only place that shows the toolkit's dialogs. Its members live in files by
// family: life cycle (main_form.cpp), main timer and replay driving (main_timer.cpp), status bar
// (status_bar.cpp), keys and tablet (key_tablet_routing.cpp), window events and the hooked modal
// loop (window_events.cpp), the ui dump of the test hook (ui_dump.cpp).
#pragma once

#include "app/mainform/key_tablet_rules.h"
#include "app/mainform/status_texts.h"
#include "ui/base/app_hooks.h"
#include "core/base/geometry.h"
#include "windows/shell_host.h"
#include "document/files/file_types.h"
#include "platform/system/clock_timer.h"

#include <QCursor>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CClipboardWaitWindow;
class CPenRender;
class CReplayDriver;
class CPenRender5;
class CShortCutMngr;
class IClipboardWait;
class QAction;
class QDialog;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class TDockFloatManager;
class TMRUFileList;
class TMainAction;
class TMainStatusBar;
class TToolForm;
class TWinTab32;
struct SCommandLine;
struct TNewDocumentValue;

// The window-free parts of the main window a test can drive with a fixed clock.
using TMillisecondClock = std::function<uint32_t()>;

class TMainForm : public QMainWindow, public IMainForm
{
  public:
    // FormCreate: the eighteen steps of the set-up, in order (the window is not shown yet).
    // args are the command line's arguments; their files open at the first activation.
    explicit TMainForm(const QStringList &args = {});
    // FormDestroy's order: handlers, tablet, renderers, tool window, shortcut table.
    ~TMainForm() override;

    // Life cycle (main_form.cpp)
    TToolForm *Tool() const { return FTool; }
    TWinTab32 *Tablet() const { return Ftablet.get(); }
    CPenRender *PenRender() const { return FpenRender.get(); }
    CPenRender5 *PenRender5() const { return FPenRender5.get(); }
    CShortCutMngr *ShortCutMngr() const { return FShortCutMngr.get(); }
    CToneMngr *GetToneMngr() const;
    CGradMngr *GetGradMngr() const;
    ePaintLevel ActPaintLevel() const { return m_paintLevel; }
    bool InModalLoop() const { return bModalLoop; }
    bool InModalShow() const { return bModalShow; }
    QDialog *ModalForm() const { return formModal; }
    QMdiArea &mdiArea() const { return *m_mdi; }
    // The palette windows' manager, made with the tool window at the first activation
    // (paletteManager() is nullptr before; palettes() may only be asked after it).
    TDockFloatManager *paletteManager() const { return m_palettes; }
    TDockFloatManager &palettes() const { return *m_palettes; }

    // The active document window: the frame's current sub-window's (a palette's focus keeps it).
    TDrawWindow *AC() const;
    bool isPaintLevelQZ4() const;
    // The active window's paint level, or the main window's own; true when a window exists.
    bool getPaintLevelDW(ePaintLevel &level) const;
    bool isJapanese() const;
    bool openTablet();
    void closeTablet();
    bool createPenRenderers(TStroke &stroke);
    void freePenRenderers();
    void setCaptionAndTitle(const QString &text);
    static QString makeVersionCaption();
    // Every dialog of the program is shown through here; 2 without showing while another one
    // (or the hooked loop) is open, unless the dialog belongs to the one on top.
    int doShowModal(QDialog &form);
    // A new document window in the frame (maximised when it is the only one and the profile
    // says so); nullptr when it could not be made.
    TDrawWindow *CreateMDIChild(const QString &name);
    void savePosition();
    // The first activation's one-time set-up (tool window, renderers, idle work, files).
    void initOnFirstActivate();
    // A later start's call to the front: the window shown, raised and active, and a dialog open
    // over it (a question, a warning) raised above it again.
    void comeToFront();
    void AppActivate();
    void AppDeactivate();
    // WM_ACTIVATEAPP: the tablet context is open while the application is active.
    void onActivateApp(bool active);
    bool firstActivateDone() const { return !firstActivate; }
    bool firstRunFlag() const { return firstRun; }
    // The menu bar's nine menus in order, and the five status pop-ups.
    const std::vector<QMenu *> &mainMenus() const { return m_menus; }
    QMenu *PopZoom = nullptr;
    QMenu *PopRotate = nullptr;
    QMenu *PopReso = nullptr;
    QMenu *PopTabletType = nullptr;
    QMenu *PopTabletMode = nullptr;
    // The three help actions whose captions the set-up writes.
    QAction *actWebHelp = nullptr;
    QAction *actAboutBox = nullptr;
    QAction *actHelp = nullptr;
    TMRUFileList *windowMRUList() const { return m_windowMRU.get(); }

    // Main timer (main_timer.cpp)
    void Timer1Timer();
    void tickAllWindows();
    // The idle work: true while it wants to run again at once.
    bool AppIdle();
    void tickActiveWindow();
    // manual: the user's step of a paused replay, not held back by the pace.
    void stepReplay(TDrawWindow &w, bool manual = false);
    void stepReplayWPE(TDrawWindow &w);
    void refreshPanelsLazily(TDrawWindow *w);
    CClockTimer &mainTimer() { return Timer1; }
    bool fastUpdate() const { return fastUpdt; }
    bool menuLoop() const { return bMenuLoop; }
    void setMenuLoop(bool on) { bMenuLoop = on; }
    // The millisecond clock the timer reads (tests fix it).
    TMillisecondClock clock;

    // Status bar (status_bar.cpp)
    TMainStatusBar &statusPanels() const { return *m_status; }
    QString statusText(int item) const;
    void outputStatusAllMemory(uint64_t d);
    void outputStatusLayerMemory(uint64_t d);
    void outputStatusUndoMemory(uint64_t d);
    void outputStatusReso(int32_t w, int32_t h);
    void outputStatusTabletType(int32_t d);
    void outputStatusTabletMode(bool b);
    void AppHint(const QString &hint);
    // The panel under a point of the bar (255: none); box is that panel's rectangle.
    uint8_t findStatusPart(QPoint pos, QRect &box) const;
    void StatusBarMouseDown(Qt::MouseButton button, QPoint pos);
    TStatusType FStatusType = TStatusType::stSize;

    // Keys and tablet (key_tablet_routing.cpp)
    // The application message handler: key routing first, then the tablet's packets.
    void AppMessage(TMsg &msg, bool &handled);
    void filterKeyMessage(TMsg &msg, bool &handled);
    bool handleKeyDown(QObject *window, uint32_t key, intptr_t data);
    bool handleSysKeyDown(QObject *window, uint32_t key, intptr_t data);
    bool handleKeyUp(intptr_t data);
    void afterKey(bool inMain, bool repeat);
    // The active document's widget and sub-window (with their children), the main window, the
    // MDI area and its viewport.
    bool isMainWindowTarget(const QObject *w) const;
    bool canStartTabletStroke(TDrawWindow &w, float x, float y) const;
    bool startAutoEraser();
    bool endAutoEraser(TDrawWindow *w);
    // Runs the main window's action bound to a key; connected by the actions family (until
    // then no action runs and keys go on to the accelerators).
    std::function<bool(uint32_t key, bool shift, bool ctrl, bool alt)> execShortCutAction;
    CAutoEraser &autoEraser() { return m_autoEraser; }

  private:
    CAutoEraser m_autoEraser{[this](TStylusSwitch s) { switchStylus(s); }};
    void switchStylus(TStylusSwitch s);
    // Holds the application's message slot for AppMessage from the window's construction to
    // its destruction (the previous handler back then).
    CMessageSlotHolder m_messageSlot{[this](TMsg &m, bool &h) { AppMessage(m, h); }};
    CHintSlotHolder m_hintSlot{[this](const QString &hint) { AppHint(hint); }};

  public:

    // Window events (window_events.cpp)
    // The hooked modal loop: the dialog runs top-most and non-modal while the message filter
    // holds the application's message slot; refused while one runs already.
    bool beginHookedModal(QDialog &dialog);
    bool endHookedModal();
    // The hooked loop with the hook the caller gives (kept in hookHandler); the IMainForm
    // member passes dlgProcessFont, the text tool's hook, which shares the filter's rules.
    int showModalWithHook(QDialog &dialog, TMessageEvent hook);
    void dlgProcessFont(TMsg &msg, bool &handled);
    // Sends the hooked dialog a window message; false when no hooked loop runs.
    bool sendMessageInModal(uint32_t msg, intptr_t wParam, intptr_t lParam);
    void textWindowMessageFilter(TMsg &msg, bool &handled);

  protected:
    // The window procedure's share of Qt's events: activation and focus re-install the active
    // document's tool handlers (a tool changed in the tool window acts on return), minimising
    // hides the palettes and restoring shows them, and the menu bar's menus set bMenuLoop.
    bool event(QEvent *e) override;
    void changeEvent(QEvent *e) override;
    // Note the frame's place and the inside's size while the window is in its normal state.
    void moveEvent(QMoveEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

  private:
    void WndProcRefresh();
    // The activation's share for the active document (its tool handlers, stroke managers,
    // controls), run once per activation of the main window.
    void windowActivated();
    // A press on this window while it is inactive runs the activation first (window_events.cpp).
    void activateBeforePress(const TMsg &msg);
    // The activation has run since the window was last deactivated.
    bool m_activationRun = false;
    void hookMenuLoop();
    void enableToolViews(bool enabled);
    TMessageEvent hookHandler;
    QPointer<QDialog> m_hookedDialog;
    TMessageEvent m_hookPrevious;
    bool m_menuLoopHooked = false;

  public:

    // ---- IMainForm
    bool showImageSizeDialog(SImageSizeValue &value, int32_t dpi) override;
    bool showResolutionDialog(SResolutionValue &value, int32_t mode) override;
    bool showNewLayerDialog(TNewLayerValue &value) override;
    bool showRotationDialog(float &degrees) override;
    bool showLayerOptionDialog(TLayerOptionValue &value, const CBlockVMTC &image,
                               sSize canvas) override;
    bool showMaskOptionDialog(TMaskOptionValue &value, const CBlockVCH *image,
                              sSize canvas) override;
    bool showJpegOptionDialog(TJpegSaveOption &value) override;
    bool execFileDialog(TOpenFilterType kind, QString &path) override;
    bool execSaveEventDialog(QString &path) override;
    bool showEventReport(const TEventReportParam &param) override;
    TMRUFileList *fileMRUList() override { return m_fileMRU.get(); }
    bool updateEventPlayCaption(TDrawWindow *w, uint32_t time, uint32_t total,
                                uint32_t played) override;
    void closeMainWindow() override;
    TDrawWindow *activeWindow() const override { return AC(); }
    std::vector<TDrawWindow *> documentWindows() const override;
    IToolForm &toolForm() override;
    bool isModalLoop() const override { return bModalLoop; }
    bool isDestroying() const override { return m_destroying; }
    void UpdateEnable(bool hasDocument) override;
    void outputStatusText(eStatusItem item, const QString &text) override;
    void outputStatusZoom(float scale) override;
    void outputStatusRot(float degree) override;
    void outputStatus() override;
    TStroke *Stroke() const override;
    ePaintLevel paintLevel() const override { return m_paintLevel; }
    SWorkspace workspace() const override;
    void cursor(int32_t n) override;
    void forwardMouseWheel(int32_t delta, bool leftButton) override;
    TPaper *activePaper() const override;
    void setMainTimerEnabled(bool enabled) override;
    sPos &csrPos() override { return m_csrPos; }
    uint32_t &m_lastStroke() override { return m_lastStrokeTime; }
    TWinTab32 *tablet() const override { return Ftablet.get(); }
    bool getCommandFromKey(uint32_t vkey, bool shift, int32_t &command, bool alt,
                           bool ctrl) const override;
    void repeatFilter() override;
    void mdiPrevious() override;
    void mdiNext() override;
    void postClose() override;
    bool execPrintDialog(QPrinter &printer) override;
    int32_t runPrintDialog(TPrintValue &value, const sSize &size, int32_t ppi,
                           const TFormPrintDrawEvent &onDrawWork) override;
    int showModalWithHook(QDialog &dialog) override;
    void switchPaintLevel(ePaintLevel level) override;
    uint32_t getKeyByToolDetail(TToolDetail detail) const override;
    TToolDetail getNextTool(TToolKind kind, TToolDetail detail) const override;
    TFontWindow *hookedFontWindow() const override;
    QAction *action(const QString &name) const override;
    void updateActions() override;
    bool executeAction(const QString &name) override;
    QRect mainClientScreenRect() const override;
    // Cursor 38: the user's cursor file, read once; the list keeps what it had when it fails.
    bool loadCursorFile(const QString &path) override;

    // ---- documents by file type, lists and drops (app/documents/)
    // Opening (document_openers.cpp). Every path is made absolute first.
    // The window that shows the file (an open one brought forward, a new one), or nullptr.
    TDrawWindow *openFile(const QString &path);
    // The first document window of the same file (canonical paths), or nullptr.
    TDrawWindow *findDrawWindow(const QString &path) const;
    bool canAcceptFileCmd() const;
    bool canAcceptOpenFile() const;
    // A file another start handed over: opened once the program is free (the files of its own
    // command line opened, no file work under way, no box or modal dialog up, the document window
    // ready for a file), in the order the files came. Refused then, it would be lost without a word; opened inside a box, it asked
    // its own questions over that box.
    void openHandedOverFile(const QString &path);
    // The files handed over and not yet opened, in order.
    const std::deque<QString> &handedOverFiles() const { return m_handedOver; }
    TDrawWindow *openLegacyImageFile(const QString &path);
    TDrawWindow *openLegacyEventFile(const QString &path);
    TDrawWindow *openNativeImageFile(const QString &path);
    TDrawWindow *openEventFile(const QString &path);
    TDrawWindow *openImageFile(const QString &path);
    TDrawWindow *openPsdFile(const QString &path);
    // File/Open and Event/Open; true when a document came of it.
    bool openFileDialog();
    bool openEventFileDialog();
    void fileMRUListMRUItemClick(const QString &path);
    // The open dialogs the commands run (the file dialogs of the profile's folders); a test
    // replaces them. True when a file was chosen; stopped: the replay opens paused; folder: the
    // folder the dialog starts in, which follows the choice.
    std::function<bool(QString &path)> runOpenFileDialog;
    std::function<bool(QString &path, bool &stopped, QString &folder)> runOpenEventDialog;
    // Brings a document window forward, restored when minimised.
    void focusDocument(TDrawWindow &w);
    // Closes a document window as its close box does; true when it is gone.
    bool closeDocument(TDrawWindow &w);

    // New documents and document commands (new_documents.cpp)
    bool newDocument(int32_t width, int32_t height, int32_t dpi, int32_t kind, bool transparent,
                     const QString &name);
    bool newDocumentDialog();
    // The new-document dialog the command runs; a test replaces it.
    std::function<bool(TNewDocumentValue &value)> runNewDocumentDialog;
    bool newDocumentFromClipboard();
    bool closeActiveDocument();
    // File/Save; true when the document was saved.
    bool overwriteSave();
    bool resizeActivePaper();
    bool changeActiveResolution();
    bool changeCanvasColor(uint32_t colour);

    // The window list (document_lists.cpp): the "ドキュメント(&D)" submenu of the window menu
    // (made on first use, the arrangement goes above its separator), and its entries, one per
    // document window, rebuilt whenever the submenu opens.
    QMenu *documentMenu();
    void updateWindowMRU();
    // The entries' actions in order; each activates its own window.
    std::vector<QAction *> windowListActions() const;

    // Dropped files (file_drops.cpp): local files only, in drop order.
    void WMDropFiles(const QStringList &paths);

    // A document window for a file being read: in the frame but hidden and not active, so that a
    // file that cannot be read leaves the frame, the status bar and the tool window as they were.
    TDrawWindow *createLoadingChild();
    // The file was read: the window shows (maximised by CreateMDIChild's rule) and is active.
    void showLoadedChild(TDrawWindow &w);
    // The file was not read: the window goes without a question and what its making and reading
    // changed of the status bar and the tool window is put back.
    void discardLoadingChild(TDrawWindow &w);

  protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    // The dialogs the commands run, the frame's double click and the window list
    // (document_lists.cpp).
    void installDocumentHooks();
    bool documentFilter(QObject *watched, QEvent *event);
    TDrawWindow *dispatchOpen(const QString &path);
    // Closes a modified window whose file was read again; false, its changes still marked,
    // when it refuses.
    bool closeReloaded(TDrawWindow &open);
    void finishOpen(TDrawWindow &w, const QString &path, frmtType type);
    QMdiSubWindow *subWindowOf(const TDrawWindow &w) const;
    // After going from the document window left to the current one: one that was maximised
    // hands its state on.
    void carryMaximisedFrom(QMdiSubWindow *left, bool wasMaximised);
    // A document made active at its normal size restores any maximised one behind it.
    void keepNoMaximisedBehind(QMdiSubWindow *active);
    QPointer<QMenu> m_documentMenu;
    std::vector<QPointer<QAction>> m_windowListActions;
    // Set by an opener: the document keeps no path (a damaged native file), or the opener has
    // warned that the file could not be read.
    bool m_openKeepsNoPath = false;
    bool m_openWarnedUnreadable = false;
    // What createLoadingChild found: the status bar's document panels and the tool window's
    // document.
    struct SBeforeLoading
    {
        QString zoom, rot, reso;
        TDrawWindow *toolWindow = nullptr;
    } m_beforeLoading;

  public:
    //
    // (each family below keeps its members between its own two lines)
    //
    // Scanner import (app/documents/scanner_import.cpp)
    // File/Import from a scanner: the user picks a scanner and scans; the first picture becomes a
    // new untitled document without a file path, bound to the tool window. nullptr when
    // cancelled or failed.
    TDrawWindow *newDocumentFromScanner();
    //
    // (each family below keeps its members between its own two lines)
    //
    // ---- actions: table, binding, menu and pop-ups (app/actions/, main_menu, status_popups)
    // The 188 actions in table order, each joined by name to its family's handlers; made once,
    // before the menus.
    void createActions();
    const std::vector<TMainAction *> &actionList() const { return m_actions; }
    TMainAction *findAction(const QString &name) const;
    // Writes every action's command id from the table.
    void setActionCommands();
    // Copies the shortcut table's keys into the actions' shortcuts and captions.
    void setShortCutKey();
    // Runs the action bound to a key (execShortCutAction); true when the key was used.
    bool runShortCutAction(uint32_t key, bool shift, bool ctrl, bool alt);
    // W exists and runs a free transform.
    bool canFreeTransform() const;
    // E(netOK, 0, 1), the active mask holds a selection and W is not key-only.
    bool canAcceptSelectCmd(bool netOK) const;
    // The status pop-ups: each one's update when it opens and its items' handlers.
    void PopZoomPopup();
    void MenuZoomClick(int item);
    void PopRotatePopup();
    void MenuRotClick(int item);
    void PopResoPopup();
    void MenuStatusClick(int item);
    void PopTabletTypePopup();
    void MenuTabletTypeClick(int item);
    void PopTabletModePopup();
    void MenuTabletModeClick(int item);

  private:
    void fillMainMenu();
    std::vector<TMainAction *> m_actions;
    // The item of the document menu the window list goes before.
    QAction *m_windowListAnchor = nullptr;

  public:
    //
    // (each family below keeps its members between its own two lines)
    //
    // ---- action families (app/actions/*_actions.cpp)
    // File/Scan (file_edit_actions.cpp): newDocumentFromScanner with the tablet closed and held
    // off, opened again on every path.
    TDrawWindow *newDocumentFromScannerTabletOff();
    // Edit/Preferences (file_edit_actions.cpp): the preferences dialog for the active window,
    // then the tool window takes the settings. True when the dialog could be made.
    bool runPreferencesDialog();
    // Edit/Shortcut keys (mainform/shortcut_dialog_run.cpp): the set-up dialog with the table
    // marked active; on OK the actions and tool buttons are bound again and the file saved. True
    // on OK.
    bool runShortCutDialog();

    // A long file operation (a load or a save, with its progress window) begins and ends. It
    // runs on this thread and lets the window system's events through to keep its progress
    // drawn; a close of the main window asked for meanwhile waits for its end, and for the box
    // it ends with.
    void beginFileWork();
    void endFileWork();
    // How often a close waiting for a modal box looks whether it has gone (milliseconds).
    static constexpr int kModalPollMs = 50;

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    // Life cycle (main_form.cpp)
    void buildMenus();
    void buildStatusPopups();
    void migrateProfileVersion();
    void applyStoredPlacement();
    void setHelpMenuCaptions();
    void installHandlers();
    void removeHandlers();
    bool FormCloseQuery();
    // The test hook: the ui dump once the first activation is done and the loop idles.
    void scheduleUiDump();
    void dumpAndCloseOnceSettled();
    void scheduleFirstActivation();

    QMdiArea *m_mdi = nullptr;
    std::optional<QCursor> m_fileCursor; // cursor 38, from the user's file
    TMainStatusBar *m_status = nullptr;
    // The tool window's palette manager (owned by this window, the tool window its first
    // palette window); freeToolForm takes both down.
    TDockFloatManager *m_palettes = nullptr;
    std::vector<QMenu *> m_menus;
    QMenu *m_fileMenu = nullptr;
    QStringList m_args;
    std::unique_ptr<TMRUFileList> m_fileMRU;
    std::unique_ptr<TMRUFileList> m_windowMRU;
    std::unique_ptr<TWinTab32> Ftablet;
    std::unique_ptr<CPenRender> FpenRender;
    std::unique_ptr<CPenRender5> FPenRender5;
    TToolForm *FTool = nullptr;
    std::unique_ptr<CShortCutMngr> FShortCutMngr;
    std::unique_ptr<CClipboardWaitWindow> m_clipboardWait;
    IClipboardWait *m_previousClipboardWait = nullptr;
    IMainForm *m_previousMainForm = nullptr;
    bool m_installed = false;
    // The normal state's frame position and inside size, as the profile keeps them: a maximised
    // window restores to it.
    QRect m_normalFrame;
    void noteNormalFrame();
    // The files handed over and waiting (openHandedOverFile, document_openers.cpp).
    std::deque<QString> m_handedOver;
    bool m_handOverDue = false;     // a look at them is scheduled
    bool m_openingHandedOver = false; // one of them is being opened
    bool busyForHandedOverFiles() const;
    void openHandedOverFilesOnceFree(int delayMs);
    void openHandedOverFiles();
    int m_fileWork = 0;                // long file operations running (nested ones count)
    bool m_closeAfterFileWork = false; // a close came while one ran
    // A close came while files another start was told were taken waited to be opened: it goes
    // ahead once they are.
    bool m_closeAfterHandedOver = false;
    // Closes the main window once the loop runs again and no modal box shows.
    void closeOnceNothingModal();
    // The files answered as taken (those still queued by the channel too) are all open.
    bool handedOverFilesShown();
    // From a close asked for until it is decided, later starts' requests wait unanswered (as
    // during the quit question): taken meanwhile, a file would go with a close that goes ahead.
    // Going, they stay unanswered until the program has ended; refused, they are answered.
    bool m_closeHoldsRequests = false;
    void holdRequestsUntilCloseDecided();
    void closeDecided(bool quitting);

    bool m_autoerased = false;
    bool m_stopEraser = false;
    uint32_t m_thenPreview = 0;
    bool firstActivate = true;
    // Set when the window is made, cleared when the first activation starts: it runs once, and
    // neither from a loop of the set-up's own warnings nor from one of its own.
    bool m_firstActivationDue = false;
    bool firstRun = false;
    ePaintLevel m_paintLevel{};
    bool bMenuLoop = false;
    bool fastUpdt = false;
    bool bDisableTablet = false;
    uint32_t eventCapTime = 0;
    bool bModalShow = false;
    bool bModalLoop = false;
    QDialog *formModal = nullptr;
    // The dialogs shown through doShowModal, the top last.
    std::vector<QPointer<QDialog>> m_modalStack;
    uint32_t m_lastStrokeTime = 0;
    sPos m_csrPos;
    bool m_destroying = false;
    bool m_closing = false;

    // Main timer (main_timer.cpp)
    // Counts the installed clock's milliseconds (a test's clock moves it).
    CClockTimer Timer1;
    std::unique_ptr<CReplayDriver> m_idle;
    TDrawWindow *m_idleWindow = nullptr;
    void armIdle();
};

// The program's main window for an ordinary start (the factory runProgram takes).
std::unique_ptr<QWidget> createMainForm(const SCommandLine &cmd);

// The one main window of the process, or nullptr.
TMainForm *gMainForm();
