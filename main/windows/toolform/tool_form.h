// The floating tool window: the sixteen tool buttons, the tool colour cell, the gradient and tone
// check lists and the opacity field on the window itself; the option view with the current
// tool's settings; the preset sets; the binding to the active document window; the tool switch;
// the keys the main window routes here; and the free transform's fields.
//
// Members live in files by family: construction.cpp, switching.cpp, buttons_menus.cpp,
// option_view.cpp, binding.cpp, keys.cpp, transform_fields.cpp. The remembered tool state and
// the tables are widget-free (tool_state.h, tool_tables.h, option_view_model.h,
// slider_curves.h).
#pragma once

#include "paint/brush/paint_modes.h"
#include "ui/base/app_hooks.h"
#include "windows/dock/dock_float.h"
#include "windows/shell_host.h"
#include "windows/toolform/layout_model.h"
#include "windows/toolform/tool_state.h"

#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QTimer;
class TBlendModeDropDwon;
class TEventListView;
class TGraphicProgressBar;
class CLayerDensityEdit;
struct SPlayPenMtd;
class QMenu;
class QAction;
class QPushButton;
class CPenShapeObj;
class CColorSlotGroup;
struct SPaperAppHooks;
class TAirMapDropDown;
class TAspectRotation;
class TCustomDockView;
class TGradientListView;
class TGradientPreview;
class TLabelEdit;
class TLayerListView;
class TMaskListView;
class TNumLabelEditPopup;
class TNumMngr;
class TPenMethodListView;
class TPenNibListView;
class TPresetPopupForm;
class TPressureGamma;
class TSubPaintDropDown;
class TToneListView;
class TTwinColorCell;
class TqZGlyphButton;
class TqZGlyphLabel;
class TCustomColorPicker;
class TLoupeControl;
class TMTC;
class TNumLabelEdit;
class TPaintBox;
class TPreviewControl;
class IDocumentListWindow;
class TSwatchListView;
class TqZListView;

class TToolForm : public TDockFloatForm, public IToolForm
{
  public:
    TToolForm(QWidget &owner, TDockFloatManager &palettes);
    ~TToolForm() override;

    // Tool switch (switching.cpp)
    void changeToolDetail(TToolDetail detail);
    void selectToolKind(TToolKind kind, bool cycle);
    void selectToolByKey(uint32_t key, TToolKind kind, bool cycle);
    TToolDetail nextDetailOf(TToolDetail detail) const { return FState.nextDetailOf(detail); }
    void setLastTools();
    // The tool menus' items name the shortcut letter of their detail in their hints.
    void UpdateToolMenuHints();
    void setNextDetails();
    void FDrpSubModeChange(QObject *Sender);
    void FDrpPenMtdChangePaintMode(QObject *Sender);
    TStylusSwitch StylusSwitch() const { return FState.FStylus; }
    void setStylusSwitch(TStylusSwitch value);

    // Buttons, menus and labels (buttons_menus.cpp)
    void BtnClick(QObject *Sender);
    void BtnDblClick(QObject *Sender);
    void MenuClick(QAction *item);
    void MenuPopup(QMenu *menu);
    void SetToolSubMode(TToolSubKind kind) { FState.FToolSubMode = kind; }
    TNumMngr *GetNumMngr(QObject *label) const;
    void LblBeginDrag(QObject *Sender, float &APosition);
    void LblDrag(QObject *Sender, float APosition);
    void LblEndDrag(QObject *Sender, float APosition);
    void LblDblClick(QObject *Sender);
    void MenuPenNibClick(QAction *item);

    // Option view (option_view.cpp)
    void PaintParamChange(QObject *Sender);
    void ToolAntiAliasChange(QObject *Sender);
    void SeedParamChange(QObject *Sender);
    void ReedSeedParam();
    void GradientChange(QObject *Sender);
    void GradAttrChange(QObject *Sender);
    void ReadGradAttr();
    void ToneChange(QObject *Sender);
    void ToolNameChange(QObject *Sender);
    void FLstPenMtdChange(QObject *Sender);
    void FLstPenNibChange(QObject *Sender);
    void FAspRotDrawPreview(QObject *Sender);
    void FAspRotShowPopup(QObject *Sender, int X, int Y);
    void FPopPenNibPopupClose(QObject *Sender);
    void OptionSave(QObject *Sender);
    void UpdateQZ5OptionView();

    // Binding and public operations (binding.cpp)
    bool GetPlayMode() const;
    bool HasWindow(const QWidget *w) const;
    TToolDetail ToolMode() const { return FState.FToolMode; }
    TToolSubKind ToolSubMode() const { return FState.FToolSubMode; }
    void InitFirstTime();
    TPaintParam *AliasParam() const;
    bool IsPaintLevelQZ4() const;
    CPenShapeObj *SelectPenNibObjRef() const { return FPenNibObj.get(); }
    float SelectNibRealRadius() const;
    const CColorSlotGroup *SelectColorSlotGroupRef() const;
    CGradMngr *GradMngr() const { return FGradMngr.get(); }
    CToneMngr *ToneMngr() const { return FToneMngr.get(); }
    TStroke *Stroke() const { return FStroke.get(); }
    TColorPickerValue SelectColor() const;
    void setSelectColor(const TColorPickerValue &value);
    void ExChangeColors();
    void UpdateGhostSize();
    void DispatchPaintParam();
    void ApplyPaintParam();
    bool SetPenNibSizeNext(bool Shift);
    bool SetPenNibSizePrev(bool Shift);
    void EdtNibRadiusInFilter(QObject *Sender, float &APosition);
    void EdtNibRadiusOutFilter(QObject *Sender, float &APosition);
    void EdtNibShpSclInFilter(QObject *Sender, float &APosition);
    void EdtNibShpSclOutFilter(QObject *Sender, float &APosition);

    // Keys (keys.cpp): vk a virtual-key number; true when consumed
    bool ProcessKey(uint32_t vk, Qt::KeyboardModifiers shift);

    // Free transform fields (transform_fields.cpp)
    void TransformParamChange(QObject *Sender);
    void OptScaleInFilter(QObject *Sender, float &APosition);
    void OptScaleOutFilter(QObject *Sender, float &APosition);
    void OptTransEditEnd(QObject *Sender);
    void BtnTransformApplyClick();
    void BtnTransformCancelClick();
    void BtnMoveClick();
    void CheckCenterClick();
    void CheckAspectRockClick();

    // ---- IToolForm
    // SetPlayMode, SetPlayStroke, SetPlayColor, SetPlayProgress, appendEventList and
    // setPlayGlyph: event_play_view.cpp
    void setOptionViewCaption(const QString &text) override;
    TDrawWindow *Window() const override { return FWindow; }
    void setWindow(TDrawWindow *w) override { SetWindow(w); }
    TToolSubKind FToolSubMode() const override { return FState.FToolSubMode; }
    TToolKind FToolMode() const override { return toolDetailToToolKind(FState.FToolMode); }
    TToolDetail FToolDetail() const override { return FState.FToolMode; }
    // What the held keys would lend in the window shown (docwin's keyTemporarySubKind).
    std::optional<TToolSubKind> temporarySubKind() const override;
    std::optional<int32_t> brushEngine() const override;
    int32_t ToolCursors(TToolSubKind kind) const override;
    int32_t BrushCursors(int32_t engine) const override;
    sSize FGhostSize() const override { return FGhost; }
    int32_t width() const override { return QWidget::width(); }
    CPenMethodMngr *penMethodSet() const override { return FPenMtdMngr.get(); }
    CPenShapeMngr *penNibSet() const override { return FPenNibMngr.get(); }
    TSwatchMngr *swatchSet() const override { return FSwatchMngr.get(); }
    CGradMngr *gradientSet() const override { return FGradMngr.get(); }
    CToneMngr *toneSet() const override { return FToneMngr.get(); }
    TPaintParam *currentPaintParam() const override { return AliasParam(); }
    TColorPickerValue ForegroundColor() const override;
    TColorPickerValue BackgroundColor() const override;
    QString gradientHint(int role) const override;
    void presetSetLoaded(TPresetKind kind, bool append) override;
    bool ChangeToolSubMode(TToolSubKind kind, bool forceEnd) override;
    void setForegroundColor(const TColorPickerValue &value) override;
    void setBackgroundColor(const TColorPickerValue &value) override;
    float SelectNibRadius() const override;
    float SelectNibRealRadiusMin() const override;
    float SelectNibRealRadiusMax() const override;
    void SetPenRadius(float value) override;
    void UpdateOptionView(bool redraw) override;
    void enableMoveOK(bool enabled) override;
    void setTransPopup(const sSize &size) override;
    void setTransScale(float w, float h) override;
    void setTransAngle(float angle) override;
    void setTransDat(float dx, float dy) override;
    void setTransDist(float h, float v) override;

    // Preset sets (preset_sets.cpp)
    // Each set's operations by its letters: PMT brush methods, PSH nibs, QGS gradients, QTS
    // tones, QPL swatches. A load by path or through the open dialog (no path) replaces or
    // appends; a successful one refreshes the set's lists (presetSetLoaded). A save without a
    // path asks for one in the save dialog.
    bool LoadDefaultPMT(bool Make);
    bool LoadDefaultPSH(bool Make);
    bool LoadDefaultQGS(bool Make);
    bool LoadDefaultQTS(bool Make);
    bool LoadDefaultQPL(bool Make);
    bool LoadPMT(const QString &Path, bool Append);
    bool LoadPSH(const QString &Path, bool Append);
    bool LoadQGS(const QString &Path, bool Append);
    bool LoadQTS(const QString &Path, bool Append);
    bool LoadQPL(const QString &Path, bool Append);
    bool LoadPMT(bool Append);
    bool LoadPSH(bool Append);
    bool LoadQGS(bool Append);
    bool LoadQTS(bool Append);
    bool LoadQPL(bool Append);
    bool SavePMT(const QString &Path);
    bool SavePSH(const QString &Path);
    bool SaveQGS(const QString &Path);
    bool SaveQTS(const QString &Path);
    bool SaveQPL(const QString &Path);
    bool SavePMT();
    bool SavePSH();
    bool SaveQGS();
    bool SaveQTS();
    bool SaveQPL();
    void AfterLoadPSH(bool Append);
    void AfterLoadQGS(bool Append);
    void AfterLoadQTS(bool Append);
    void AfterLoadQPL(bool Append);
    // Saves one modified set; AType is the set's save-dialog kind (ofPenMethodsW ...
    // ofScreenTonesW), False for any other.
    bool SavePreset(TOpenFilterType AType, bool OverWrite, bool Confirm);
    // Asked before the program closes: offers every modified set for saving; False keeps it open.
    bool CanClose();
    // The legacy pen slots from and to the key store. Save answers False when a slot's key could
    // not be opened, a value not written or the store not flushed (the other slots are written).
    bool LoadPenParamQZ2();
    bool SavePenParamQZ2();

    // Preset menus and swatch drags (preset_menus.cpp)
    void PopOptionPopup();
    void MenuOptionClick(QAction *item);
    void FBtnToolNewClick(QObject *Sender);
    void FBtnToolDelClick(QObject *Sender);
    void PopBrushPopup();
    void MenuBrushClick(QAction *item);
    void PopPenNibPopup();
    void MenuPenNibSetClick(int id);
    void PopSwatchPopup();
    void MenuSwatchClick(QAction *item);
    // A swatch picked in the list becomes the tool cell's active colour.
    void FLstSwtChangeIndex(QObject *Sender);
    void FLstSwtStartDrag(QObject *Sender);
    void FLstSwtEndDrag(QObject *Sender, QObject *Target);
    void FBtnSwtNewClick(QObject *Sender);
    void FBtnSwtNewDragOver(QObject *Sender, QObject *Source, QPoint pos, bool &Accept);
    void FBtnSwtNewDragDrop(QObject *Sender, QObject *Source, QPoint pos);
    void FBtnSwtDelDragOver(QObject *Sender, QObject *Source, QPoint pos, bool &Accept);
    void FBtnSwtDelDragDrop(QObject *Sender, QObject *Source, QPoint pos);
    TSwatchListView *FLstSwt = nullptr;
    TqZGlyphButton *FBtnSwtNew = nullptr, *FBtnSwtDel = nullptr;
    QMenu *PopBrush = nullptr;
    QMenu *PopSwatch = nullptr;
    // Layer and mask views (layer_mask_views.cpp)
    void UpdateLayerView() override;
    void UpdateMaskView() override;
    // The list brings its selected item into view; the index is not used.
    void UpdateLayerView(int AIndex);
    void UpdateMaskView(int AIndex);
    void LayerBlendChange(QObject *Sender);
    void LayerDensityChange(QObject *Sender);
    void LayerDensityStart(QObject *Sender);
    void LayerDensityEnd(QObject *Sender);
    void TimerLyrDensTimer();
    // A running opacity edit ends with the old opacity back, unrecorded (a re-bind, the
    // window going).
    void cancelLayerDensityEdit();
    void ProtectLayerAlphaChange(QObject *Sender);
    void BtnLyrNewClick();
    void BtnLyrDelClick();
    void BtnMskNewClick();
    void BtnMskDelClick();
    // A list item dragged over (dropped on) one of the four buttons.
    bool LyrButtonDragOver(QObject *Sender, QObject *Source) const;
    void LyrButtonDragDrop(QObject *Sender, QObject *Source);
    void PopLayerPopup();
    void PopMaskPopup();
    void MenuLayerClick(QAction *item);
    void MenuMaskClick(QAction *item);
    // InitFirstTime's first step: the menus' command items become the main window's actions.
    void bindLayerMenuActions();
    TBlendModeDropDwon *FDrpLyrMode = nullptr;
    TqZGlyphLabel *FLblLyrDens = nullptr;
    TNumLabelEditPopup *EdtLyrDens = nullptr;
    QWidget *StaticLyrDens = nullptr;
    TqZGlyphButton *FBtnPrtLyrA = nullptr, *FBtnLyrNew = nullptr, *FBtnLyrDel = nullptr,
                   *FBtnMskNew = nullptr, *FBtnMskDel = nullptr;
    QMenu *PopLayer = nullptr, *PopMask = nullptr;
    QMenu *MenuLayerAlpha = nullptr, *MenuLayerTransform = nullptr, *MenuLayerView = nullptr;
    // A command item of the two menus: the form's own item and the action it stands for.
    struct SLayerMenuItem
    {
        QMenu *menu = nullptr;
        QAction *formItem = nullptr;
        QString actionName;
        QAction *bound = nullptr;
    };
    std::vector<SLayerMenuItem> FLayerMenuItems;
    // The display items: the action and its list type.
    std::vector<std::pair<QAction *, int>> FLayerListTypeItems, FMaskListTypeItems;
    QTimer *TimerLyrDens = nullptr;
    uint32_t FLyrDensLast = 0;
    std::unique_ptr<CLayerDensityEdit> FLyrDensEdit;
    // Event play (event_play_view.cpp)
    void SetPlayMode(bool sw) override;
    void SetPlayStroke(const TStroke &stroke) override;
    void SetPlayColor(uint32_t fore, uint32_t back) override;
    void SetPlayProgress(uint32_t pos, uint32_t cnt, uint32_t start) override;
    void appendEventList(TEventCode code) override;
    void setPlayGlyph(ePlayGlyph glyph) override;
    void SetPlayPenMtd(const SPlayPenMtd &v);
    void UpdateEventView();
    void UpdateEventParam();
    void FBtnEventClick(QObject *Sender);
    void PlayProgressClick();
    void PopEventPopup();
    void MenuEventClick(QAction *item);
    void PopLogPopup();
    void MenuLogClick(QAction *item);
    TTwinColorCell *FPlayCell = nullptr;
    TqZGlyphButton *FBtnPlayBrush = nullptr, *FBtnPlay = nullptr, *FBtnStop = nullptr,
                   *FBtnStep = nullptr;
    TGraphicProgressBar *FPlayProgress = nullptr;
    TEventListView *FLstEvent = nullptr;
    QMenu *PopEvent = nullptr, *PopLog = nullptr;
    QAction *MenuEventPause = nullptr, *MenuEventStep = nullptr, *MenuEventStop = nullptr;
    std::array<QAction *, 10> MenuEventWait{};
    QAction *MenuLogClear = nullptr, *MenuLogCount = nullptr;
    // The log-count dialog on the list's capacity: true (OK) with the new count (the real dialog
    // unless a caller sets another); while it is empty "ログの表示数(&C)..." is disabled.
    std::function<bool(int32_t &count)> FLogCountDialog;

    void SetWindow(TDrawWindow *AWnd);

    // Navigator, loupe, information and colour views (navigator_views.cpp,
    // info_colour_views.cpp)
    // Who a view call comes from: the bound document window, the tool window itself, the
    // navigator picture, the grabber, the zoom or rotation field, or anyone else. A control is
    // not written back with the value it sent.
    enum class TViewSender : uint8_t
    {
        vsWindow,
        vsToolForm,
        vsPreview,
        vsGrabber,
        vsScaleField,
        vsRotationField,
        vsOther,
    };
    void SetClientSize(TViewSender Sender, int32_t X, int32_t Y);
    void SetDisplaySize(TViewSender Sender, int32_t X, int32_t Y);
    void SetDisplayCenter(TViewSender Sender, int32_t X, int32_t Y);
    void SetDisplayScale(TViewSender Sender, float AValue);
    // Radians.
    void SetDisplayRotation(TViewSender Sender, float AValue);
    void NumDispScaleChange(QObject *Sender);
    void NumDispRotChange(QObject *Sender);
    void FGrbCtrlChange(QObject *Sender);
    void FBtnZoomClick(QObject *Sender);
    void DispScaleInFilter(QObject *Sender, float &APosition);
    void DispScaleOutFilter(QObject *Sender, float &APosition);
    void EdtDispRotOutFilter(QObject *Sender, float &APosition);
    void FPreviewDrawImage(QObject *Sender, TMTC &AImage, int W, int H);
    void DisplayAntiOff(QObject *Sender);
    void DisplayAntiRestore(QObject *Sender);
    // The picture fills the navigator view above the zoom and rotation rows, which keep to its
    // bottom edge.
    void NavigatorViewResize(int W, int H);
    void LoupeViewResize(int W, int H);
    void PopNavigatorPopup();
    void PopLoupePopup();
    // SetWindow's parts: the grabber leaves a window it cannot stay on (true: it stays), the
    // picture and the information view let the old window go; then the navigator, grabber and
    // loupe take the newly bound window.
    bool unbindViews(TDrawWindow *AWnd);
    void bindNavigator(TDrawWindow &AWnd, bool grabberKept);

    void UpdateInfomationView(TDrawWindow *AWindow, float X, float Y,
                              TInfomationUpdateOption AOption) override;
    void clearInformationView() override;
    void ChangeColor(QObject *Sender);
    void ChangeColor(const TStroke &AStroke);
    // The views show the tool cell's colours; with sync the stroke and the profile take them.
    void UpdateColorView(bool sync = true);
    void SetColSampKind(QObject *Sender, int AKind);
    void ColSpaceChange(QAction *Item);
    void ToggleColSampChgS();
    void PopColSampPopup();
    void PopColorPopup();
    // The colour view's picker kind (0..3).
    int colSampKind() const;

    // IToolForm: the document window's view reports.
    TGrabberControl *FGrbCtrl() const override { return FGrabber; }
    void SetDisplaySize(const sSize &size) override;
    void SetClientSize(const sSize &size) override;
    void SetDisplayCenter(int32_t x, int32_t y) override;
    void SetDisplayScale(float scale) override;
    void SetDisplayRotation(float rad, bool reversed) override;
    void UpdateNavigatorView() override;
    void FPreviewMakeImage() override;
    void UpdateLoupeView(TPaper *APaper, int32_t X, int32_t Y, bool AFix) override;
    bool loupeVisible() const override;
    // The loupe redrawn where it stands, when it shows, and the colour under a pointer that is
    // over the window read again.
    void refreshPointerViews();

    TPreviewControl *FPreview = nullptr;
    TGrabberControl *FGrabber = nullptr;
    // The document window the grabber lies on (nullptr: none).
    TDrawWindow *FGrabberWindow = nullptr;
    TLoupeControl *FLoupe = nullptr;
    sPos FLoupeCenter{0, 0};
    TqZGlyphLabel *FLblDispScale = nullptr, *FLblDispRot = nullptr;
    TNumLabelEditPopup *EdtDispScale = nullptr, *EdtDispRot = nullptr;
    QWidget *StaticDispScale = nullptr, *StaticDispRot = nullptr; // QLabels "%" and "°"
    TqZGlyphButton *FBtnZoomIn = nullptr, *FBtnZoomOut = nullptr;
    QMenu *PopNavigator = nullptr, *PopLoupe = nullptr;
    TCustomDockView *FNavigatorView = nullptr, *FLoupeView = nullptr;

    // The information view's read-outs (QLabels) and colour box.
    QWidget *LblInfX = nullptr, *LblInfY = nullptr, *LblInfCol1 = nullptr, *LblInfCol2 = nullptr,
            *LblInfCol3 = nullptr, *LblSelX = nullptr, *LblSelY = nullptr, *LblSelW = nullptr,
            *LblSelH = nullptr, *LblOpt1 = nullptr, *LblOpt2 = nullptr, *StaticOpt1 = nullptr,
            *StaticOpt2 = nullptr;
    TPaintBox *PBoxInfCol = nullptr;
    bool FInfColValid = false;
    uint32_t FInfCol = 0; // red in bits 16-23, green 8-15, blue 0-7
    // How often the colour box was asked to repaint.
    int FInfColRepaints = 0;
    TCustomDockView *FInfomationView = nullptr, *FColorView = nullptr;

    // The colour view.
    TTwinColorCell *FColorCell = nullptr;
    TCustomColorPicker *FColSamp = nullptr;
    std::array<TqZGlyphButton *, 4> FBtnColSamp{}; // by kind: area, slider, ring+area, ring+sliders
    std::array<TColorPickerSpace, 4> FColSpaces{cpHSV, cpRGB, cpHSL, cpSHL};
    TNumLabelEdit *EdtCol1 = nullptr, *EdtCol2 = nullptr, *EdtCol3 = nullptr;
    TNumMngr *NumCol1 = nullptr, *NumCol2 = nullptr, *NumCol3 = nullptr;
    QWidget *LblCol1 = nullptr, *LblCol2 = nullptr, *LblCol3 = nullptr; // QLabels
    QMenu *PopColSamp = nullptr, *PopColor = nullptr;

    // ---- state
    CToolState FState;
    TDrawWindow *FWindow = nullptr;
    sSize FGhost{1, 1};
    bool FIsPlay = true;
    TDockFloatManager &FPalMngr;

    // ---- preset sets and the palette's brush objects
    std::unique_ptr<TStroke> FStroke;
    std::unique_ptr<TPaintParam> FPlayParam;
    std::unique_ptr<CPenMethodMngr> FPenMtdMngr;
    std::unique_ptr<CPenShapeMngr> FPenNibMngr;
    std::unique_ptr<CPenShapeObj> FPenNibObj;
    std::unique_ptr<TSwatchMngr> FSwatchMngr;
    std::unique_ptr<CGradMngr> FGradMngr;
    std::unique_ptr<CToneMngr> FToneMngr;
    // The legacy pen slots (their built-in settings until saved ones are read).
    struct SFormarPens
    {
        TPenParamQZ2Array pens;
    };
    std::unique_ptr<SFormarPens> FFormarPens;

    // ---- the window's own controls
    std::array<TqZGlyphButton *, kToolKindCount> FToolButtons{};
    std::array<QMenu *, kToolKindCount> FToolMenus{};
    TTwinColorCell *FToolCell = nullptr;
    TGradientListView *FChkGrad = nullptr;
    TToneListView *FChkTone = nullptr;
    TNumLabelEditPopup *EdtToolDens = nullptr;

    // ---- the views (dock views until the palette views replace them)
    enum TViewIndex
    {
        vwOption,
        vwNavigator,
        vwInfomation,
        vwColor,
        vwSwatch,
        vwPenMtd,
        vwLayer,
        vwMask,
        vwEvent,
        vwLoupe,
        vwQZ5Option,
        kViewCount
    };
    std::array<QPointer<TCustomDockView>, kViewCount> FViews{};
    TCustomDockView *FOptionView = nullptr;
    TCustomDockView *FQZ5OptionView = nullptr;

    // ---- option view controls
    TPenMethodListView *FDrpPenMtd = nullptr;
    TAspectRotation *FAspRot = nullptr;
    TSubPaintDropDown *FDrpSubMode = nullptr;
    TAirMapDropDown *FDrpAirMap = nullptr;
    TPressureGamma *FPrsGam = nullptr;
    TqZGlyphLabel *FLblOptDens = nullptr, *FLblBrushSpace = nullptr, *FLblNibRadius = nullptr,
                  *FLblNibMinRad = nullptr, *FLblGradRep = nullptr;
    std::array<TqZGlyphLabel *, 3> FLblBrushEfct{};
    TqZGlyphButton *FBtnPresDens = nullptr, *FBtnPresSize = nullptr, *FBtnToolAA = nullptr,
                   *FBtnUseGrad = nullptr, *FBtnUseTone = nullptr;
    TqZGlyphButton *FBtnGradInf = nullptr, *FBtnGradLine = nullptr, *FBtnGradRad = nullptr,
                   *FBtnGradCir = nullptr, *FBtnGradRet = nullptr, *FBtnGradRemind = nullptr;
    TqZGlyphButton *FBtnToolSave = nullptr, *FBtnToolNew = nullptr, *FBtnToolDel = nullptr;
    TqZGlyphButton *FBtnScaleFix = nullptr;
    TGradientListView *FDrpGrad = nullptr;
    TGradientPreview *FPrevGrad = nullptr;
    TNumLabelEditPopup *EdtOptDens = nullptr, *EdtBrushSpace = nullptr, *EdtNibRadius = nullptr,
                       *EdtNibShpScl = nullptr, *EdtNibMinRad = nullptr, *EdtSmoothLevel = nullptr,
                       *EdtSeedRange = nullptr, *EdtGradRep = nullptr;
    std::array<TNumLabelEditPopup *, 3> EdtBrushEfct{};
    TLabelEdit *EdtToolName = nullptr;
    QCheckBox *ChkSeedUseAll = nullptr, *CheckBSplineEnable = nullptr, *CheckAspectRock = nullptr,
              *CheckCenter = nullptr;
    QWidget *FLblRadiusUnit = nullptr; // a QLabel: "px" or "%"
    QWidget *FLblDensUnit = nullptr;
    QWidget *FLblSeedRange = nullptr; // a QLabel: the tolerance's caption
    QMenu *PopOption = nullptr;
    QMenu *PopPenNib = nullptr;

    // ---- free transform fields
    TNumLabelEditPopup *EdtOptDatXRange = nullptr, *EdtOptDatYRange = nullptr,
                       *EdtOptScaleWRange = nullptr, *EdtOptScaleHRange = nullptr,
                       *EdtOptRotRange = nullptr;
    QPushButton *BtnTransformApply = nullptr, *BtnTransformCancel = nullptr, *BtnMoveOK = nullptr;
    std::vector<QWidget *> FTransformRows; // their captions and units

    // ---- other views' lists
    TPenMethodListView *FLstPenMtd = nullptr;
    TPenNibListView *FLstPenNib = nullptr;
    TLayerListView *FLstLyr = nullptr;
    TMaskListView *FLstMask = nullptr;
    std::unique_ptr<IDocumentListWindow> FListWindow;

    // ---- value models
    TNumMngr *NumToolDens = nullptr, *NumBrushSpace = nullptr, *NumBrushPresG = nullptr,
             *NumNibRadius = nullptr, *NumNibShpScl = nullptr, *NumNibMinRad = nullptr,
             *NumSmoothLevel = nullptr, *NumSeedRange = nullptr, *NumGradRep = nullptr,
             *NumDispScale = nullptr, *NumDispRot = nullptr, *NumLyrDens = nullptr;
    std::array<TNumMngr *, 3> NumBrushEfct{};
    TNumMngr *NumOptDatXRange = nullptr, *NumOptDatYRange = nullptr, *NumOptScaleWRange = nullptr,
             *NumOptScaleHRange = nullptr, *NumOptRotRange = nullptr, *NumOptShrHRange = nullptr,
             *NumOptShrVRange = nullptr;

    // ---- the nib pop-up
    QPointer<TPresetPopupForm> FPopPenNib;
    int FOldNibIndex = -1;
    int FNibPopupOpenIndex = -1;

    // A label's drag changes its value only while it runs (LblBeginDrag .. LblEndDrag).
    QObject *FDragLabel = nullptr;

    // Settings and layout (tool_settings.cpp, dock_views.cpp)
    // At the first activation: the cursor rows, the palette layout, then the tool details and the
    // palettes' settings.
    bool LoadSettings();
    // Stores the tool window's state into gAppProfile (before the profile is written); false
    // without a profile.
    bool SaveSettings();
    void applyPaletteSettings();
    void collectPaletteSettings();
    // The numeric sliders' orientation from UseVertSlider; always true.
    bool UpdateSettings();
    // The default layout of the six palette windows.
    void ResetPosition(QObject *Sender = nullptr);
    // The cursor rows from the profile (the brushes' from its cursor file when it loads).
    void SetCursorTable() override;
    bool RestoreDockLayout();
    bool RestoreToolDetails();
    // The view whose saved placement names this place (palette window, pane, tab); nullptr.
    class TqZDockView *FindViewOfParam(int form, int pane, int index) const;
    // A view in no pane of a palette window gets a window of its own.
    void EnsureViewDocked(TCustomDockView *view);
    class TqZDockView *dockView(int index) const;
    // The default layout follows the main window's client area while that settles (a window
    // manager maximises the main window after it showed): placed again whenever the client area
    // moves or changes size, until a palette window is moved, resized or closed, or the person
    // first presses a key or a button.
    void followMainClient();
    void stopFollowingMainClient();
    bool followsMainClient() const { return FDefaultPlacement.has_value(); }
    // The area the default layout goes in now (defaultLayoutArea of the main window's client
    // area on its screen).
    QRect defaultLayoutAreaNow() const;
    // The settings of the palettes the layout restores and saves (the navigator, colour picker,
    // lists, event history and loupe take theirs from here and write them back as they change).
    SPaletteSettings FPaletteSettings;
    SCursorTable FCursors = makeCursorTable(0, 0, false);

  private:
    // navigator_views.cpp, info_colour_views.cpp
    void createNavigatorViews();
    void createInfoColourViews();
    // Layer and mask views (layer_mask_views.cpp)
    void createLayerMaskViews();
    void placeLayerMaskViews();
    bool layerEditsAccepted() const;
    bool askDelete(const QString &what) const;
    // Event play (event_play_view.cpp)
    void createEventPlayControls();
    void placeReplayPanel();
    // The replay buttons as the bound window's replay stands: which may be used, and the glyph.
    void showReplayButtons();
    // option_view.cpp
    void placeNibAndBrushRows(int nibY, int brushY);
    // construction.cpp
    void createToolButtons();
    void createManagers();
    void createViews();
    void createOptionControls();
    void createTransformFields();
    void createOtherLists();
    // dock_views.cpp: the views' contents placed, their menus attached.
    void finishDockViews();
    // tool_settings.cpp: every view out of its pane, every palette window gone.
    void takeOutViews(bool resetSizes);
    // tool_settings.cpp: the tool window and the six default windows put in their places.
    void placeDefaultForms(const SDefaultPlacement &placement);
    bool defaultLayoutUntouched() const;
    std::optional<SDefaultPlacement> FDefaultPlacement;
    std::array<QPointer<TDockFloatForm>, kDefaultFormCount> FDefaultForms;
    QPointer<QObject> FLayoutFollower;
    TNumMngr *makeNum(float min, float max, float def, float amount = 1);
    TNumLabelEditPopup *makeField(QWidget *parent, TNumMngr *model, const QString &hint,
                                  const QString &format = QStringLiteral("%1.0f"));
    TqZGlyphLabel *makeLabel(QWidget *parent, TqZGlyphType glyph, const QString &hint);
    TqZGlyphButton *makeToggle(QWidget *parent, TqZGlyphType glyph, int group, bool allowAllUp,
                               const QString &hint);
    // option_view.cpp
    void loadControlsFromBrush();
    bool writeParamFrom(QObject *Sender);
    // Saves the working brush into its set when the tool settings save as they change.
    void autoSaveBrush();
    void placeOptionControls(const struct SOptionViewState &s);
    void applyOptionVisibility(const struct SOptionViewState &s);
    bool usesShapeImage() const;
    // preset_sets.cpp
    bool loadSet(TPresetKind kind, const QString &path, bool append);
    void refreshPenMethodLists();
    // preset_menus.cpp
    void createPresetMenus();
    void createSwatchView();
    TqZListView *optionTarget(TPresetKind &kind) const;
    bool selectionTransformed() const;
    // transform_fields.cpp
    void scaleChange(bool width);
    // binding.cpp
    bool freeTransformRunning() const;
    class TSelectTransform *transformer() const;
};

// Fills the document's application hooks from the tool window: the main stroke, the selected nib,
// the gradient's colour slots, the gradient set and the tone set.
void toolFormPaperHooks(TToolForm &form, SPaperAppHooks &hooks);
