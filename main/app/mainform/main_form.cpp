#include "app/mainform/main_form.h"

#include "app/actions/filter_actions.h"
#include "app/mainform/cursors.h"
#include "app/mainform/status_bar.h"
#include "app/mainform/ui_dump.h"
#include "app/shell/message_boxes.h"
#include "app/shell/product.h"
#include "app/shortcuts/shortcut_manager.h"
#include "app/startup/command_line.h"
#include "app/startup/program.h"
#include "app/startup/single_instance.h"
#include "core/profile/app_profile.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "filters/dialogs/filter_dialog.h"
#include "paint/brush/paint_modes.h"
#include "paint/render/pen_render4.h"
#include "paint/render/pen_render5.h"
#include "paint/stroke/stroke.h"
#include "platform/system/clock.h"
#include "platform/system/environment.h"
#include "platform/widgets/window_fit.h"
#include "ui/forms/base_forms.h"
#include "ui/forms/mru_list.h"
#include "ui/forms/progress.h"
#include "windows/dock/dock_float.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/draw_window_widget.h"
#include "windows/docwin/replay_driving.h"
#include "windows/render_settings.h"
#include "windows/tablet/wintab32.h"
#include "app/dialogs/image_size_dialog.h"
#include "app/dialogs/jpeg_option_dialog.h"
#include "app/dialogs/layer_dialogs.h"
#include "app/dialogs/print_dialog.h"
#include "app/dialogs/resolution_dialog.h"
#include "platform/desktop/cursor_file.h"
#include "ui/dialogs/event_report.h"
#include "ui/dialogs/file_dialogs.h"
#include "windows/text/font_window.h"
#include "windows/toolform/dock_views.h"
#include "windows/toolform/tool_form.h"

#include <QFileInfo>
#include <QPrintDialog>
#include <QProxyStyle>
#include <QScreen>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <utility>

namespace {

TMainForm *g_mainForm = nullptr;

// The progress dialog of a file operation: it shows until the operation ends, whatever asks it
// to close (the window manager's close box, a close of every window).
class CFileWorkProgressDlg : public TProgressDlg
{
  public:
    using TProgressDlg::TProgressDlg;

  protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

// The progress window the document shows while it loads or saves. The main window owns it: it
// opens centred on the main window and stays above it (should the main window go first, it takes
// the window with it), and the main window knows the operation runs for as long as it exists.
class CProgressWindow : public IPaperProgress
{
  public:
    CProgressWindow(QWidget *owner, int steps, const QString &caption, const QString &msg)
        : m_dlg(new CFileWorkProgressDlg(owner))
    {
        if (g_mainForm)
            g_mainForm->beginFileWork();
        m_dlg->setCaption(caption);
        m_dlg->setMsg1(msg);
        m_dlg->start(owner, steps, 0);
    }
    ~CProgressWindow() override
    {
        finish();
        delete m_dlg.data();
        if (g_mainForm)
            g_mainForm->endFileWork();
    }
    CProgressWindow(const CProgressWindow &) = delete;
    CProgressWindow &operator=(const CProgressWindow &) = delete;
    void setCaption(const QString &caption) override
    {
        if (m_dlg)
            m_dlg->setCaption(caption);
    }
    void setMessage(const QString &msg) override { setMsg1(m_dlg.data(), msg); }
    void reset(int steps) override { ::reset(m_dlg.data(), steps, 0); }
    void step(int count) override { incStep(m_dlg.data(), count); }
    void catchUp(int count) override
    {
        if (m_dlg)
            m_dlg->catchUp(count);
    }
    void within(int done, int total) override
    {
        if (m_dlg)
            m_dlg->setStepPart(done, total);
    }
    void finish() override
    {
        if (m_dlg)
            m_dlg->finish();
    }

  private:
    QPointer<TProgressDlg> m_dlg;
};

// The menu bar's style: Alt alone never moves the focus to the menu bar.
class CNoAltNavigationStyle : public QProxyStyle
{
  public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

constexpr int kDesignedWidth = 1024;
constexpr int kDesignedHeight = 768;

// True when w is dialog or lies inside it.
bool belongsTo(const QWidget *w, const QWidget *dialog)
{
    for (; w; w = w->parentWidget())
        if (w == dialog)
            return true;
    return false;
}

} // namespace

TMainForm *gMainForm()
{
    return g_mainForm;
}

// ---- FormCreate

TMainForm::TMainForm(const QStringList &args) : m_args(args)
{
    // 1. There is no COM here: the shortcut file is read through Qt Xml.
    g_mainForm = this;
    clock = [] { return timeGetTime(); };
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_mdi = new QMdiArea(this);
    m_mdi->setBackground(palette().brush(QPalette::Dark));
    // Only the first document is maximised by the profile's rule; a later one opens normal.
    m_mdi->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    connect(m_mdi, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow *sub) { keepNoMaximisedBehind(sub); });
    setCentralWidget(m_mdi);
    menuBar()->setNativeMenuBar(false);
    // A released Alt keeps the focus on the document: the menu bar takes none (its mnemonics
    // still open the menus).
    auto *menuStyle = new CNoAltNavigationStyle;
    menuStyle->setParent(menuBar());
    menuBar()->setStyle(menuStyle);
    buildMenus();
    m_status = new TMainStatusBar(this);
    setStatusBar(m_status);
    m_status->onMouseDown = [this](Qt::MouseButton b, QPoint p) { StatusBarMouseDown(b, p); };
    buildStatusPopups();
    // 2.
    setCaptionAndTitle(makeVersionCaption());
    // 3. The recent files.
    m_fileMRU = std::make_unique<TMRUFileList>(this);
    m_fileMRU->setMaximum(9);
    m_fileMRU->setUseSubmenu(true);
    m_fileMRU->setSubmenuName(QStringLiteral("最近使用したファイルを開く(&R)"));
    m_fileMRU->setAutoSaveName(QStringLiteral("\\Software\\Trevolt\\Kavrin5"));
    m_fileMRU->setAutoSaveKey(QStringLiteral("fileMRU"));
    m_fileMRU->setFileMenu(m_fileMenu->menuAction());
    m_fileMRU->OnMRUItemClick = [this](QObject *, const QString &path) {
        fileMRUListMRUItemClick(path);
    };
    m_fileMRU->Loaded();
    m_windowMRU = std::make_unique<TMRUFileList>(this);
    m_windowMRU->setMaximum(9);
    m_windowMRU->setAutoSave(false);
    // 4. The cursors are drawn by code on first use (cursorShape).
    // 5.
    bModalLoop = bModalShow = false;
    formModal = nullptr;
    // 6.
    installHandlers();
    // 7.
    Ftablet = std::make_unique<TWinTab32>(!gAppProfile->ignoreTablet, gAppProfile->tabletType);
    // 8.
    setHelpMenuCaptions();
    // 9. (both lists go to their places in the menus, after the tree's own separators)
    setActionCommands();
    m_fileMRU->setInsertSeparator(false);
    m_windowMRU->setInsertSeparator(false);
    m_windowMRU->setFileMenu(m_windowListAnchor);
    // 10.
    FShortCutMngr = std::make_unique<CShortCutMngr>();
    FShortCutMngr->load();
    FShortCutMngr->setType();
    // 11.
    setShortCutKey();
    // 12.
    eventCapTime = 0;
    bMenuLoop = bDisableTablet = false;
    // 13.
    migrateProfileVersion();
    // 14.
    m_autoerased = m_stopEraser = false;
    // Armed only now: a warning of the steps above (a damaged shortcut file) runs a loop of its
    // own, in which the application is activated before the main window is even made.
    firstActivate = true;
    m_firstActivationDue = true;
    m_thenPreview = m_lastStrokeTime = 0;
    // 15.
    setAcceptDrops(true);
    // 16.
    applyStoredPlacement();
    // 17.
    FStatusType = TStatusType::stSize;
    outputStatusTabletType(gAppProfile->tabletType);
    outputStatusTabletMode(gAppProfile->DrawToolMode);
    // 18.
    Timer1.setInterval(250);
    QObject::connect(&Timer1, &CClockTimer::timeout, this, [this] { Timer1Timer(); });
    Timer1.start();
    installDocumentHooks();
    scheduleFirstActivation();
}

TMainForm::~TMainForm()
{
    m_destroying = true;
    // A close still undecided leaves the channel to the next main window of this process.
    closeDecided(false);
    // The documents going one by one activate each other: nothing is to be restored any more.
    disconnect(m_mdi, nullptr, this, nullptr);
    Timer1.stop();
    m_idle.reset();
    // The documents go before the tool window that shows them.
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        delete sub;
    removeHandlers();
    closeTablet();
    Ftablet.reset();
    freePenRenderers();
    if (FTool)
        FTool->SetWindow(nullptr);
    freeToolForm(FTool);
    m_palettes = nullptr;
    FShortCutMngr.reset();
    if (g_mainForm == this)
        g_mainForm = nullptr;
}

void TMainForm::migrateProfileVersion()
{
    CAppProfile &p = *gAppProfile;
    if (p.appVerID < 20)
        firstRun = true;
    if (p.appVerID <= 10)
        p.gradFile.clear();
    p.appVerID = 20;
}

void TMainForm::applyStoredPlacement()
{
    const CAppProfile &p = *gAppProfile;
    QSize size(kDesignedWidth, kDesignedHeight);
    if (!p.mainWinMax) {
        if (p.mainWinSize.x >= 0)
            size.setWidth(p.mainWinSize.x);
        if (p.mainWinSize.y >= 0)
            size.setHeight(p.mainWinSize.y);
    }
    resize(size);
    // The stored position is the frame's, as a window manager places a window (a move places
    // the frame, a geometry the inside): the inside put there left the title bar above it, off
    // the screen once the window stood at the screen's top.
    move(p.mainWinPos.x, p.mainWinPos.y);
    fitFormToScreen(this);
    m_normalFrame = QRect(pos(), this->size());
    if (p.mainWinMax)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TMainForm::savePosition()
{
    CAppProfile &p = *gAppProfile;
    p.mainWinMax = isMaximized();
    // The normal state's frame position and inside size: a maximised window restores to them.
    noteNormalFrame();
    const QRect r = m_normalFrame;
    p.mainWinPos = {r.left(), r.top()};
    p.mainWinSize = {r.width(), r.height()};
}

void TMainForm::noteNormalFrame()
{
    if (isVisible() && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized |
                                          Qt::WindowFullScreen)))
        m_normalFrame = QRect(frameGeometry().topLeft(), size());
}

void TMainForm::moveEvent(QMoveEvent *e)
{
    QMainWindow::moveEvent(e);
    noteNormalFrame();
}

void TMainForm::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    noteNormalFrame();
}

void TMainForm::installHandlers()
{
    if (m_installed)
        return;
    m_installed = true;
    m_previousMainForm = installMainForm(this);
    installModalRunner([this](QDialog &d) { return doShowModal(d); });
    installFilterModalRunner([this](QDialog &d) { return doShowModal(d); });
    installFilterActionHooks();
    SPaperAppHooks hooks = installPaperAppHooks({});
    // Until the first activation has made the renderers, the hooks installed before answer.
    hooks.mainPenRender = [this, before = hooks.mainPenRender] {
        return FpenRender || !before ? FpenRender.get() : before();
    };
    hooks.mainPenRender5 = [this, before = hooks.mainPenRender5] {
        return FPenRender5 || !before ? FPenRender5.get() : before();
    };
    hooks.mainPaintLevel = [this, before = hooks.mainPaintLevel] {
        return firstActivate && before ? before() : m_paintLevel;
    };
    hooks.openProgress = [this](int steps, const QString &caption, const QString &msg) {
        return std::unique_ptr<IPaperProgress>(new CProgressWindow(this, steps, caption, msg));
    };
    installPaperAppHooks(hooks);
    // Before the profile is written: the window's placement, then the tool window's layout.
    SProfileSaveHooks saving;
    saving.savePosition = [this](CAppProfile &) { savePosition(); };
    saving.saveToolSettings = [this](CAppProfile &) {
        if (FTool)
            FTool->SaveSettings();
    };
    installProfileSaveHooks(saving);
    installInstanceHost([this](const QString &path) { openHandedOverFile(path); },
                        [this] { comeToFront(); });
    // A fetch of another program's clipboard keeps the windows painted and can be given up; it
    // counts as a file operation, so that a close or a handed-over file waits for it.
    m_clipboardWait = std::make_unique<CClipboardWaitWindow>(
        [this]() -> QWidget * { return QApplication::activeModalWidget() ? nullptr : this; },
        [this] { beginFileWork(); }, [this] { endFileWork(); });
    m_previousClipboardWait = setClipboardWait(m_clipboardWait.get());
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this,
                     [this](Qt::ApplicationState s) {
                         if (s == Qt::ApplicationActive) {
                             AppActivate();
                             onActivateApp(true);
                         } else if (s == Qt::ApplicationInactive) {
                             AppDeactivate();
                             onActivateApp(false);
                         }
                     });
}

void TMainForm::removeHandlers()
{
    if (!m_installed)
        return;
    m_installed = false;
    QObject::disconnect(qApp, &QGuiApplication::applicationStateChanged, this, nullptr);
    removeInstanceHost();
    setClipboardWait(m_previousClipboardWait);
    installProfileSaveHooks({});
    installPaperAppHooks({});
    installFilterModalRunner({});
    installModalRunner({});
    installMainForm(m_previousMainForm);
}

void TMainForm::scheduleFirstActivation()
{
    // Where the platform never activates the window (offscreen, some compositors), the first
    // activation runs once the loop has shown it.
    QTimer::singleShot(0, this, [this] {
        if (!firstActivate)
            return;
        AppActivate();
        onActivateApp(true);
    });
}

// ---- accessors

TDrawWindow *TMainForm::AC() const
{
    // The current sub-window, not the active one: a palette with the focus keeps the document.
    QMdiSubWindow *sub = m_mdi->currentSubWindow();
    if (!sub)
        return nullptr;
    auto *w = dynamic_cast<CDrawWindowWidget *>(sub->widget());
    return w ? &w->window() : nullptr;
}

std::vector<TDrawWindow *> TMainForm::documentWindows() const
{
    std::vector<TDrawWindow *> out;
    for (QMdiSubWindow *sub : m_mdi->subWindowList(QMdiArea::CreationOrder))
        if (auto *w = dynamic_cast<CDrawWindowWidget *>(sub->widget()))
            out.push_back(&w->window());
    return out;
}

TPaper *TMainForm::activePaper() const
{
    TDrawWindow *w = AC();
    return w ? w->paper.get() : nullptr;
}

IToolForm &TMainForm::toolForm()
{
    if (FTool)
        return *FTool;
    return headlessMainForm().tool;
}

TStroke *TMainForm::Stroke() const
{
    return FTool ? FTool->Stroke() : headlessMainForm().Stroke();
}

CToneMngr *TMainForm::GetToneMngr() const
{
    return FTool ? FTool->toneSet() : nullptr;
}

CGradMngr *TMainForm::GetGradMngr() const
{
    return FTool ? FTool->gradientSet() : nullptr;
}

bool TMainForm::isPaintLevelQZ4() const
{
    return m_paintLevel > ePaintLevel::PAINT_LEVEL_qZ2;
}

bool TMainForm::getPaintLevelDW(ePaintLevel &level) const
{
    if (TPaper *p = activePaper()) {
        level = p->actPaintLevel;
        return true;
    }
    level = m_paintLevel;
    return false;
}

void TMainForm::switchPaintLevel(ePaintLevel level)
{
    if (level == m_paintLevel)
        return;
    m_paintLevel = level;
    if (TDrawWindow *w = AC())
        w->switchPaintLevel(level);
}

bool TMainForm::isJapanese() const
{
    return gAppProfile->langType == eLangType::ltJapanese;
}

bool TMainForm::openTablet()
{
    if (bDisableTablet || !Ftablet)
        return false;
    if (!Ftablet->isEnable())
        return false;
    Ftablet->Close();
    return Ftablet->Open(this);
}

void TMainForm::closeTablet()
{
    if (Ftablet && Ftablet->isEnable())
        Ftablet->Close();
}

bool TMainForm::createPenRenderers(TStroke &stroke)
{
    FpenRender = std::make_unique<CPenRender>(&stroke);
    FPenRender5 = std::make_unique<CPenRender5>(&stroke);
    return FpenRender && FPenRender5;
}

void TMainForm::freePenRenderers()
{
    FpenRender.reset();
    FPenRender5.reset();
}

void TMainForm::setCaptionAndTitle(const QString &text)
{
    // The application title is the main window's caption here. Set as the application's display
    // name it would be appended to the title of every other window, question boxes and
    // progress windows included.
    setWindowTitle(text);
}

QString TMainForm::makeVersionCaption()
{
    return gAppTitle + makeVersionText();
}

// ---- activation

void TMainForm::AppActivate()
{
    if (firstActivate)
        initOnFirstActivate();
    UpdateEnable(true);
    if (TDrawWindow *w = AC())
        w->FormActivate();
}

void TMainForm::AppDeactivate()
{
    if (TDrawWindow *w = AC())
        w->FormDeactivate();
    closeTablet();
}

void TMainForm::onActivateApp(bool active)
{
    if (active)
        openTablet();
    else
        closeTablet();
    WndProcRefresh();
}

void TMainForm::comeToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // With a window manager a dialog stays above the window it belongs to; without one, raising
    // the window would hide the question a hand-over's open may be asking (its loop is running
    // now). The dialog comes back above it and keeps the keys.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != this) {
        modal->raise();
        modal->activateWindow();
    }
}

void TMainForm::initOnFirstActivate()
{
    firstRun = false;
    if (!firstActivate || !m_firstActivationDue)
        return;
    // Not due again from inside: the tool window warns about damaged sets in loops of their own,
    // which activate the application again.
    m_firstActivationDue = false;
    FTool = createToolForm(*this);
    m_palettes = &FTool->FPalMngr;
    FTool->setLastTools();
    FTool->setNextDetails();
    SPaperAppHooks hooks = installPaperAppHooks({});
    toolFormPaperHooks(*FTool, hooks);
    installPaperAppHooks(hooks);
    if (TStroke *s = FTool->Stroke()) {
        createPenRenderers(*s);
        resetStrokePipeline(*s);
    }
    m_paintLevel = ePaintLevel::PAINT_LEVEL_qZ5;
    // The idle work is armed by UpdateEnable whenever a replay plays.
    firstActivate = false;
    FTool->InitFirstTime();
    setCaptionAndTitle(makeVersionCaption());
    for (const QString &arg : m_args)
        openFile(arg);
    // Then the files later starts handed over meanwhile, in the order they came.
    if (!m_handedOver.empty())
        openHandedOverFilesOnceFree(0);
    activateWindow();
    scheduleUiDump();
}

// ---- closing

bool TMainForm::FormCloseQuery()
{
    // The documents first, each asking about its own unsaved changes. They are not closed here
    // but with the main window, so a refusal further on (the tool window's sets) leaves every
    // one of them open.
    for (TDrawWindow *w : documentWindows())
        if (!w->FormCloseQuery())
            return false;
    if (gRenderMode)
        return true;
    return FTool ? FTool->CanClose() : true;
}

void TMainForm::beginFileWork()
{
    ++m_fileWork;
}

void TMainForm::endFileWork()
{
    if (m_fileWork > 0)
        --m_fileWork;
    if (m_fileWork == 0 && !m_handedOver.empty())
        openHandedOverFilesOnceFree(0);
    if (m_fileWork == 0 && m_closeAfterFileWork) {
        m_closeAfterFileWork = false;
        closeOnceNothingModal();
    }
}

void TMainForm::closeOnceNothingModal()
{
    // After the operation has returned, as if asked for now; and after the box it ended with
    // (its "saved" message, a warning) has been answered: inside that box's loop the close ended
    // the box unread and asked its own questions over it.
    QTimer::singleShot(0, this, [this] {
        if (QApplication::activeModalWidget())
            QTimer::singleShot(kModalPollMs, this, [this] { closeOnceNothingModal(); });
        else
            close();
    });
}

bool TMainForm::handedOverFilesShown()
{
    runAnsweredInstanceRequests();
    return m_handedOver.empty() && !m_openingHandedOver;
}

void TMainForm::holdRequestsUntilCloseDecided()
{
    if (std::exchange(m_closeHoldsRequests, true))
        return;
    beginQuitQuestion();
}

void TMainForm::closeDecided(bool quitting)
{
    if (std::exchange(m_closeHoldsRequests, false))
        endQuitQuestion(quitting);
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // A file operation under way (its progress takes the window system's events, a close request
    // among them) is neither interrupted by the questions of the close nor cut short by its end:
    // the close is done once the operation has ended.
    if (m_fileWork > 0) {
        holdRequestsUntilCloseDecided();
        m_closeAfterFileWork = true;
        event->ignore();
        return;
    }
    // While the hooked loop runs the main window stays: its dialog ends first (close box, quit).
    if (bModalLoop) {
        closeDecided(false);
        event->ignore();
        return;
    }
    // A file another start was told was taken is shown before any close goes ahead: the close
    // waits until those taken before it are open (they open once the program is free, a box they
    // bring answered). Files handed over meanwhile wait for the close's outcome.
    if (!handedOverFilesShown()) {
        holdRequestsUntilCloseDecided();
        m_closeAfterHandedOver = true;
        openHandedOverFilesOnceFree(0);
        event->ignore();
        return;
    }
    // Files another start hands over while the question is up wait for its answer: taken now,
    // they would be lost with a quit that goes ahead. Going, the program takes none of them (they
    // wait until it has ended, and each start opens its files itself); staying, it opens them.
    bool quitting = false;
    beginQuitQuestion();
    {
        const auto answered = qScopeGuard([this, &quitting] {
            endQuitQuestion(quitting);
            closeDecided(quitting);
        });
        quitting = FormCloseQuery();
    }
    if (quitting) {
        savePosition();
        // The palettes go with the main window and remember which of them showed: the loop's end
        // closes every window before the profile stores the layout.
        if (m_palettes)
            m_palettes->Minimize();
        event->accept();
        QCoreApplication::quit();
    } else {
        event->ignore();
    }
}

void TMainForm::closeMainWindow()
{
    QTimer::singleShot(0, this, [this] { close(); });
}

void TMainForm::postClose()
{
    closeMainWindow();
}

// ---- dialogs

int TMainForm::doShowModal(QDialog &form)
{
    // A dialog opened from the one on top (a split dialog of an editor) may show; any other
    // is refused while one shows or the hooked loop runs.
    if (bModalLoop)
        return kavrin::mrCancel;
    if (bModalShow) {
        QDialog *top = m_modalStack.empty() ? nullptr : m_modalStack.back().data();
        if (!top || !belongsTo(form.parentWidget(), top))
            return kavrin::mrCancel;
    }
    bModalShow = true;
    formModal = &form;
    m_modalStack.emplace_back(&form);
    int result = kavrin::mrCancel;
    try {
        result = uiDumpActive() ? uiDumpAnswerDialog(form) : form.exec();
    } catch (...) {
        m_modalStack.pop_back();
        bModalShow = !m_modalStack.empty();
        formModal = bModalShow ? m_modalStack.back().data() : nullptr;
        update();
        throw;
    }
    m_modalStack.pop_back();
    bModalShow = !m_modalStack.empty();
    formModal = bModalShow ? m_modalStack.back().data() : nullptr;
    // What the dialog covered is drawn again.
    update();
    return result;
}

TDrawWindow *TMainForm::CreateMDIChild(const QString &name)
{
    std::unique_ptr<TDrawWindow> window = TDrawWindow::Create();
    if (!window)
        return nullptr;
    TDrawWindow *w = window.get();
    CDrawWindowWidget *widget = CDrawWindowWidget::openIn(*m_mdi, std::move(window));
    if (!name.isEmpty())
        widget->subWindow()->setWindowTitle(name);
    if (m_mdi->subWindowList().size() == 1 && gAppProfile->childWinMax)
        widget->subWindow()->showMaximized();
    else if (widget->subWindow()->isMaximized())
        widget->subWindow()->showNormal();
    m_mdi->setActiveSubWindow(widget->subWindow());
    return w;
}

void TMainForm::mdiPrevious()
{
    QMdiSubWindow *left = m_mdi->currentSubWindow();
    const bool wasMaximised = left && left->isMaximized();
    m_mdi->activatePreviousSubWindow();
    carryMaximisedFrom(left, wasMaximised);
}

void TMainForm::mdiNext()
{
    QMdiSubWindow *left = m_mdi->currentSubWindow();
    const bool wasMaximised = left && left->isMaximized();
    m_mdi->activateNextSubWindow();
    carryMaximisedFrom(left, wasMaximised);
}

SWorkspace TMainForm::workspace() const
{
    SWorkspace s;
    // The document windows' sizing reads the main window's client below the menu: the view area
    // with the status bar at its foot, in the coordinates the document frames are placed in.
    const QWidget *viewport = m_mdi->viewport();
    s.client = {viewport->width(), viewport->height()};
    if (m_status->isVisible()) {
        s.statusBarTop = viewport->mapFrom(this, m_status->pos()).y();
        s.statusBarHeight = m_status->height();
        s.client.y = s.statusBarTop + s.statusBarHeight;
    }
    if (QScreen *screen = this->screen())
        s.fullScreenWidth = screen->geometry().width();
    return s;
}

void TMainForm::forwardMouseWheel(int32_t delta, bool leftButton)
{
    if (TDrawWindow *w = AC())
        w->mouseWheel(delta, leftButton);
}

bool TMainForm::getCommandFromKey(uint32_t vkey, bool shift, int32_t &command, bool alt,
                                  bool ctrl) const
{
    if (!FShortCutMngr)
        return false;
    uint16_t c = 0;
    if (!FShortCutMngr->getCommandFromKey(uint16_t(vkey), shift, ctrl, alt, c))
        return false;
    command = c;
    return true;
}

uint32_t TMainForm::getKeyByToolDetail(TToolDetail detail) const
{
    return FShortCutMngr ? FShortCutMngr->getKeyByToolDetail(detail) : 0;
}

TToolDetail TMainForm::getNextTool(TToolKind kind, TToolDetail detail) const
{
    return FShortCutMngr ? FShortCutMngr->getNextTool(kind, detail) : detail;
}

// ---- the shell's dialogs

bool TMainForm::showImageSizeDialog(SImageSizeValue &value, int32_t dpi)
{
    return ::showImageSizeDialog(value, dpi);
}

bool TMainForm::showResolutionDialog(SResolutionValue &value, int32_t mode)
{
    return ::showResolutionDialog(value, mode);
}

bool TMainForm::showNewLayerDialog(TNewLayerValue &value)
{
    return ::showNewLayerDialog(value);
}

bool TMainForm::showRotationDialog(float &degrees)
{
    return ::showRotationDialog(degrees);
}

bool TMainForm::showLayerOptionDialog(TLayerOptionValue &value, const CBlockVMTC &image,
                                      sSize canvas)
{
    return ::showLayerOptionDialog(value, image, canvas);
}

bool TMainForm::showMaskOptionDialog(TMaskOptionValue &value, const CBlockVCH *image,
                                     sSize canvas)
{
    return ::showMaskOptionDialog(value, image, canvas);
}

bool TMainForm::showJpegOptionDialog(TJpegSaveOption &value)
{
    return ::showJpegOptionDialog(value);
}

// The file dialogs run their own loop, not through doShowModal: a dialog runner that scripts
// the program's own dialogs never meets one. Under the test hook nothing is shown (Cancel).
bool TMainForm::execFileDialog(TOpenFilterType kind, QString &path)
{
    if (uiDumpActive())
        return false;
    QString folder = path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
    return ::execFileDialog(path, kind, QFileInfo(path).fileName(), nullptr, &folder);
}

bool TMainForm::execSaveEventDialog(QString &path)
{
    if (uiDumpActive())
        return false;
    QString folder = path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
    return ::execSaveEventDialog(path, QFileInfo(path).fileName(), nullptr, &folder);
}

bool TMainForm::showEventReport(const TEventReportParam &param)
{
    return ::showEventReport(param, this);
}

bool TMainForm::execPrintDialog(QPrinter &printer)
{
    if (uiDumpActive())
        return false;
    QPrintDialog dialog(&printer, this);
    return dialog.exec() == QDialog::Accepted;
}

int32_t TMainForm::runPrintDialog(TPrintValue &value, const sSize &size, int32_t ppi,
                                  const TFormPrintDrawEvent &onDrawWork)
{
    return ::runPrintDialog(value, size, ppi, onDrawWork);
}

TFontWindow *TMainForm::hookedFontWindow() const
{
    return bModalLoop ? dynamic_cast<TFontWindow *>(formModal) : nullptr;
}

QRect TMainForm::mainClientScreenRect() const
{
    const QWidget *client = m_mdi->viewport();
    return QRect(client->mapToGlobal(QPoint(0, 0)), client->size());
}

// ---- the factory

std::unique_ptr<QWidget> createMainForm(const SCommandLine &cmd)
{
    if (uiDumpActive())
        installUiDumpBoxes();
    auto form = std::make_unique<TMainForm>(cmd.files);
    return form;
}
