// The tool window's state across runs: what it stores into the profile at exit, the palette
// layout rebuilt at start (the default one when the stored one cannot be used), the tool details
// and palette settings restored, the sliders' orientation and the cursor rows.
#include "windows/toolform/tool_form.h"

#include "core/profile/app_profile.h"
#include "paint/gradient/gradient_manager.h"
#include "paint/palette/swatches.h"
#include "paint/presets/pen_preset_managers.h"
#include "paint/tone/tone_manager.h"
#include "platform/widgets/window_fit.h"
#include "ui/colour/colour_model.h"
#include "ui/colour/colour_pickers.h"
#include "ui/controls/item_picker.h"
#include "ui/fields/popup_sliders.h"
#include "ui/graphics/colour32.h"
#include "ui/lists/event_list_view.h"
#include "ui/lists/gradient_list_view.h"
#include "ui/lists/layer_list_views.h"
#include "ui/lists/pen_method_list_view.h"
#include "ui/lists/swatch_list_view.h"
#include "ui/views/loupe.h"
#include "ui/views/navigator_preview.h"
#include "windows/dock/dock_float.h"
#include "windows/docwin/draw_window.h"
#include "windows/toolform/colour_view_model.h"
#include "windows/toolform/dock_views.h"
#include "windows/toolform/tool_tables.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

using V = TToolForm::TViewIndex;

// The buttons that first register their first detail for its letter (the others start on a
// detail that has none of its own).
constexpr std::pair<TToolKind, TToolDetail> kFirstDetails[] = {
    {TToolKind::tkPencil, TToolDetail::tdPencil5},
    {TToolKind::tkEraser, TToolDetail::tdEraser5},
    {TToolKind::tkWaterColor, TToolDetail::tdWaterColor5},
    {TToolKind::tkAirBrush, TToolDetail::tdAirBrush5},
    {TToolKind::tkFillFigure, TToolDetail::tdFillRectangle},
    {TToolKind::tkFillGradient, TToolDetail::tdSeedFill},
    {TToolKind::tkSelect, TToolDetail::tdSelectRectangle},
    {TToolKind::tkLayerMove, TToolDetail::tdLayerMove},
    {TToolKind::tkText, TToolDetail::tdFillText},
};

// Visible, or hidden only because the palettes are minimised.
bool shownOrMinimised(const TDockFloatForm &f, const TDockFloatManager &palettes)
{
    return f.isVisible() || (palettes.Minimized() && f.RestoreVisible());
}

TDockFloatFormParam formParamOf(const TDockFloatForm &f, const TDockFloatManager &palettes)
{
    TDockFloatFormParam p;
    p.PaneCount = f.Count();
    p.Visible = shownOrMinimised(f, palettes);
    p.X = f.x();
    p.Y = f.y();
    p.Width = f.width();
    p.Height = f.height();
    return p;
}

void setListType(TqZListView *list, const std::optional<int32_t> &type)
{
    if (list && type)
        list->SetListType(TListViewType(*type));
}

void setEditOnDblClick(TqZListView *list, bool on)
{
    if (!list)
        return;
    TListViewCommandTypes c = list->SupportCommand();
    on ? c.insert(lvcEditDialog) : c.remove(lvcEditDialog);
    list->SetSupportCommand(c);
}

// The available area of every screen.
std::vector<QRect> availableScreenAreas()
{
    std::vector<QRect> out;
    for (const QScreen *screen : QGuiApplication::screens())
        out.push_back(screen->availableGeometry());
    return out;
}

// Watches the main window's place and size, and the person's first press: the default layout
// follows the one until the other (TToolForm::followMainClient).
class CLayoutFollower : public QObject
{
  public:
    CLayoutFollower(TToolForm &form, QWidget *main) : QObject(&form), m_form(form), m_main(main)
    {
        m_again.setSingleShot(true);
        m_again.setInterval(0);
        connect(&m_again, &QTimer::timeout, this, [this] { m_form.followMainClient(); });
        qApp->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        switch (e->type())
        {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
        case QEvent::Show:
            // The client area is laid out after the window's own event: looked at once it is.
            if (m_main && watched == m_main)
                m_again.start();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::TabletPress:
        case QEvent::TouchBegin:
            m_form.stopFollowingMainClient();
            break;
        default:
            break;
        }
        return false;
    }

  private:
    TToolForm &m_form;
    QPointer<QWidget> m_main;
    QTimer m_again;
};

} // namespace

// ---------------------------------------------------------------- load and save

bool TToolForm::LoadSettings()
{
    SetCursorTable();
    if (!RestoreDockLayout())
        return false;
    return RestoreToolDetails();
}

bool TToolForm::SaveSettings()
{
    if (!gAppProfile)
        return false;
    CAppProfile &p = *gAppProfile;
    p.ToolSubMode = encodeToolSubMode(FState.FLastTools);
    if (p.UseLastFile)
    {
        p.brushFile = FPenMtdMngr->LastPath();
        p.nibFile = FPenNibMngr->LastPath();
        p.palFile = FSwatchMngr->LastPath();
        p.gradFile = FGradMngr->LastPath();
        p.toneFile = FToneMngr->LastPath();
    }

    // The palette windows after the tool window, as many as the profile holds: a view in a
    // window or pane left out gets a window of its own at the next start.
    int forms = 0, panes = 0;
    for (int k = 1; k < FPalMngr.Count() && forms < kFloatFormSlots; ++k)
    {
        const TDockFloatForm *f = FPalMngr.Form(k);
        if (!f)
            continue;
        TDockFloatFormParam &fp = p.FloatForms[size_t(forms)];
        fp = formParamOf(*f, FPalMngr);
        fp.PaneCount = std::min(f->Count(), kFloatPaneSlots - panes);
        for (int i = 0; i < fp.PaneCount; ++i, ++panes)
        {
            const TDockViewManager *pane = f->Pane(i);
            sFloatPaneParam &pp = p.FloatPanes[size_t(panes)];
            pp.ParentForm = k - 1;
            pp.PaneIndex = i;
            pp.ViewCount = pane->Count();
            pp.ActiveView = pane->ActiveIndex();
            pp.Collapse = pane->Collapsed();
        }
        ++forms;
    }
    p.FloatFormCount = forms;

    const int32_t paneCount = p.ToolFormParam.PaneCount; // not the tool window's to store
    p.ToolFormParam = formParamOf(*this, FPalMngr);
    p.ToolFormParam.PaneCount = paneCount;

    for (int v = 0; v < kViewCount; ++v)
        if (const TqZDockView *view = dockView(v))
            view->SaveViewParam(viewParamOf(p, v));

    collectPaletteSettings();
    FPaletteSettings.listDblClickEdits = FDrpPenMtd->SupportCommand().contains(lvcEditDialog);
    FPaletteSettings.brushListType = FLstPenMtd->ListType();
    FPaletteSettings.layerListType = FLstLyr->ListType();
    FPaletteSettings.maskListType = FLstMask->ListType();
    writePaletteSettings(FPaletteSettings, p);
    // The legacy pen slots go to the key store; a slot not written makes the save fail.
    return SavePenParamQZ2();
}

// ---------------------------------------------------------------- the layout

TqZDockView *TToolForm::FindViewOfParam(int form, int pane, int index) const
{
    if (!gAppProfile)
        return nullptr;
    return dockView(findViewOfParam(*gAppProfile, form, pane, index));
}

void TToolForm::EnsureViewDocked(TCustomDockView *view)
{
    if (!view)
        return;
    const TDockFloatForm *own = view->DockFloatForm();
    if (view->DockViewManager() && own && FPalMngr.IndexOf(own) > 0)
        return;
    if (TDockViewManager *pane = view->DockViewManager())
        pane->RemoveTab(view);
    TDockFloatForm *form = FPalMngr.AddForm();
    if (!form)
        return;
    const QRect client = mainForm().mainClientScreenRect();
    const int step = 24 * (FPalMngr.Count() - 2);
    form->move(client.topLeft() + QPoint(step, step));
    form->ClearAligns();
    form->DockView(-1, view);
    form->AlignPanes(true);
    form->ShowMM();
    fitFormToScreen(form);
}

bool TToolForm::RestoreDockLayout()
{
    const std::optional<std::vector<SDockFormPlan>> plan =
        gAppProfile ? planDockLayout(*gAppProfile) : std::nullopt;
    // A layout made for screens that are gone is replaced as a whole, not window by window.
    if (!plan || layoutOffTheScreens(*gAppProfile, *plan, availableScreenAreas()))
    {
        ResetPosition(nullptr);
        return true;
    }
    const CAppProfile &p = *gAppProfile;
    takeOutViews(false);
    setVisible(p.ToolFormParam.Visible);
    move(p.ToolFormParam.X, p.ToolFormParam.Y);
    fitFormToScreen(this);
    for (const SDockFormPlan &fp : *plan)
    {
        TDockFloatForm *form = FPalMngr.AddForm();
        if (!form)
            break;
        const QRect bounds(fp.form.X, fp.form.Y, fp.form.Width, fp.form.Height);
        form->setGeometry(bounds);
        form->setVisible(fp.form.Visible);
        for (int i = 0; i < int(fp.panes.size()); ++i)
        {
            const SDockPanePlan &pane = fp.panes[size_t(i)];
            for (int v : pane.views)
            {
                TqZDockView *view = dockView(v);
                form->ClearAligns();
                form->DockView(i, view);
                view->LoadViewParam(viewParamOf(p, v));
                form->AlignPanes(true);
            }
            if (TDockViewManager *pm = form->Pane(i))
            {
                pm->setActiveIndex(pane.activeIndex);
                pm->setCollapsed(pane.collapsed);
            }
        }
        // Docking sized the window to its contents; the user's size comes back.
        form->setGeometry(bounds);
        form->setVisible(fp.form.Visible);
        fitFormToScreen(form);
    }
    for (int v = 0; v < kViewCount; ++v)
        EnsureViewDocked(dockView(v));
    return true;
}

void TToolForm::takeOutViews(bool resetSizes)
{
    stopFollowingMainClient();
    for (int v : {V::vwLoupe, V::vwQZ5Option, V::vwEvent, V::vwMask, V::vwLayer, V::vwPenMtd,
                  V::vwSwatch, V::vwColor, V::vwOption, V::vwInfomation, V::vwNavigator})
    {
        TqZDockView *view = dockView(v);
        // A view of a window already let go leaves its pane all the same.
        if (!FPalMngr.RemoveView(view))
            if (TDockViewManager *pane = view->DockViewManager())
                pane->RemoveTab(view);
        if (!resetSizes)
            continue;
        view->ResetViewSize();
        if (v == V::vwLoupe)
            view->resize(view->width(), view->width());
    }
    // Windows the views left are gone already; anything else but the tool window goes too.
    for (int k = FPalMngr.Count() - 1; k >= 1; --k)
        FPalMngr.RemoveForm(FPalMngr.Form(k));
}

void TToolForm::ResetPosition(QObject *)
{
    takeOutViews(true);

    // The main window's client area, as far as it lies on the screen: off the menu bar.
    const QRect area = defaultLayoutAreaNow();
    hide();
    move(area.topLeft());
    show();

    std::array<TDockFloatForm *, kDefaultFormCount> forms{};
    std::array<QSize, kDefaultFormCount> sizes;
    for (size_t i = 0; i < kDefaultFormCount; ++i)
    {
        TDockFloatForm *form = FPalMngr.AddForm();
        forms[i] = form;
        form->show();
        int width = 0;
        form->ClearAligns();
        for (int v : defaultLayoutViews()[i])
        {
            TqZDockView *view = dockView(v);
            form->DockView(0, view);
            width = std::max(width, view->width());
        }
        form->Pane(0)->setActiveIndex(0);
        form->resize(width + form->FrameSize().width(), form->height());
        form->AlignPanes(true);
        sizes[i] = form->size();
    }
    for (size_t i = 0; i < kDefaultFormCount; ++i)
        FDefaultForms[i] = forms[i];
    placeDefaultForms(placeDefaultLayout(area, sizes));
    if (!FLayoutFollower)
        FLayoutFollower = new CLayoutFollower(*this, FPalMngr.MainForm());
    if (QWidget *main = FPalMngr.MainForm())
        main->activateWindow();
}

QRect TToolForm::defaultLayoutAreaNow() const
{
    const QRect client = mainForm().mainClientScreenRect();
    const QScreen *screen = QGuiApplication::screenAt(client.center());
    if (!screen)
        if (const QWidget *main = FPalMngr.MainForm())
            screen = main->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return defaultLayoutArea(client, screen ? screen->availableGeometry() : QRect());
}

void TToolForm::placeDefaultForms(const SDefaultPlacement &placement)
{
    move(placement.tool);
    for (size_t i = 0; i < kDefaultFormCount; ++i)
        if (TDockFloatForm *form = FDefaultForms[i])
            form->setGeometry(placement.rects[i]);
    dockView(V::vwMask)->resize(dockView(V::vwMask)->width(), dockView(V::vwLayer)->height());
    FDefaultPlacement = placement;
}

bool TToolForm::defaultLayoutUntouched() const
{
    // What the person does to a palette starts with a press, which ends the following; here only
    // the windows themselves are checked (a window manager may report passing places while it
    // maps them).
    if (!FDefaultPlacement)
        return false;
    for (const QPointer<TDockFloatForm> &form : FDefaultForms)
        if (!form || FPalMngr.IndexOf(form) < 0)
            return false;
    return true;
}

void TToolForm::followMainClient()
{
    if (!FDefaultPlacement)
        return;
    const QRect area = defaultLayoutAreaNow();
    if (area == FDefaultPlacement->area)
        return;
    if (!defaultLayoutUntouched())
        return stopFollowingMainClient();
    placeDefaultForms(placeDefaultLayout(area, FDefaultPlacement->sizes));
}

void TToolForm::stopFollowingMainClient()
{
    FDefaultPlacement.reset();
    if (FLayoutFollower)
    {
        qApp->removeEventFilter(FLayoutFollower);
        FLayoutFollower->deleteLater();
    }
    FLayoutFollower = nullptr;
}

// ---------------------------------------------------------------- tool details and settings

bool TToolForm::RestoreToolDetails()
{
    if (!gAppProfile)
        return false;
    const CAppProfile &p = *gAppProfile;
    const IMainForm &main = mainForm();
    auto registerLetter = [&](TToolDetail d) {
        if (std::optional<int> i = shortcutLetterIndex(main.getKeyByToolDetail(d)))
            FState.FLastToolsEx[size_t(*i)] = d;
    };
    for (int k = 0; k < kToolKindCount; ++k)
    {
        const TToolKind kind = TToolKind(k);
        for (const auto &[button, first] : kFirstDetails)
            if (button == kind)
                registerLetter(first);
        const std::optional<TToolDetail> detail = decodeToolSubMode(p.ToolSubMode, kind);
        if (!detail)
            continue;
        FState.FLastTools[size_t(k)] = *detail;
        if (TqZGlyphButton *b = FToolButtons[size_t(k)])
            b->setGlyphType(toolDetailToGlyphType(*detail));
        registerLetter(*detail);
        // The pencil is the starting tool: its detail becomes the current one.
        if (kind == TToolKind::tkPencil)
            changeToolDetail(*detail);
    }
    // A tool that is no brush starts with the opacity stored for it (a brush takes its brush's),
    // in the whole percent the field shows.
    for (int k = 0; k < kToolKindCount; ++k) {
        const TToolDetail detail = FState.FLastTools[size_t(k)];
        const float stored = p.loadToolOpaque(toolDetailToToolMode(detail)) * 100.0f;
        TPaintMode mode;
        if (toolDetailHasOpacity(detail) && !toolDetailToPaintMode(detail, mode) &&
            std::isfinite(stored))
            FState.FToolDensities[size_t(k)] = std::clamp(std::nearbyint(stored), 1.0f, 100.0f);
    }

    FPaletteSettings = readPaletteSettings(p);
    TColorPickerValue fore, back;
    color32ToColorPickerValue(makeColor32(p.colorFG.B, p.colorFG.G, p.colorFG.R, 255), fore);
    color32ToColorPickerValue(makeColor32(p.colorBG.B, p.colorBG.G, p.colorBG.R, 255), back);
    setForegroundColor(fore);
    setBackgroundColor(back);
    setEditOnDblClick(FDrpPenMtd, FPaletteSettings.listDblClickEdits);
    setEditOnDblClick(FDrpGrad, FPaletteSettings.listDblClickEdits);
    setListType(FLstPenMtd, FPaletteSettings.brushListType);
    setListType(FLstLyr, FPaletteSettings.layerListType);
    setListType(FLstMask, FPaletteSettings.maskListType);
    applyPaletteSettings();
    return UpdateSettings();
}

// The navigator, colour picker, swatch list, event history and loupe take their stored values.
void TToolForm::applyPaletteSettings()
{
    const SPaletteSettings &s = FPaletteSettings;
    if (FPreview)
    {
        FPreview->SetUseForce(s.navigatorForced);
        if (s.navigatorForced)
            FPreview->SetForceSize(s.navigatorSize);
        FPreview->SetCounterRotate(s.counterRotate);
    }
    if (FColSamp && s.pickerKind >= 0 && s.pickerKind < kColorPickerKindCount)
    {
        SetColSampKind(nullptr, s.pickerKind);
        FColSamp->setColorSpace(TColorPickerSpace(s.pickerSpace));
        FColSamp->setSliderColorChange(s.sliderColorChange);
        UpdateColorView(false);
    }
    setListType(FLstSwt, s.swatchListType);
    if (FLstEvent)
        FLstEvent->SetCapacity(s.eventCapacity);
    if (FLoupe)
    {
        FLoupe->SetMagnification(s.loupeMagnification);
        FLoupe->SetGrid(s.loupeGrid);
    }
}

// The same values as the controls hold them now, for the store.
void TToolForm::collectPaletteSettings()
{
    SPaletteSettings &s = FPaletteSettings;
    if (FPreview)
    {
        s.navigatorForced = FPreview->UseForce();
        s.navigatorSize = FPreview->ForceSize();
        s.counterRotate = FPreview->CounterRotate();
    }
    if (FColSamp)
    {
        s.pickerKind = colSampKind();
        s.pickerSpace = int32_t(FColSamp->ColorSpace());
        s.sliderColorChange = FColSamp->SliderColorChange();
    }
    if (FLstSwt)
        s.swatchListType = FLstSwt->ListType();
    if (FLstEvent)
        s.eventCapacity = FLstEvent->Capacity();
    if (FLoupe)
    {
        s.loupeMagnification = FLoupe->Magnification();
        s.loupeGrid = FLoupe->Grid();
    }
}

bool TToolForm::UpdateSettings()
{
    const bool vertical = gAppProfile && gAppProfile->UseVertSlider;
    const TGraphicTrackbarOrientation o = vertical ? gtVertical : gtHorizontal;
    const std::array<TCustomNumPopupButton *, 19> fields = {
        EdtToolDens,       EdtOptDens,      EdtBrushSpace,   EdtBrushEfct[0],   EdtBrushEfct[1],
        EdtBrushEfct[2],   EdtNibRadius,    EdtNibShpScl,    EdtNibMinRad,      EdtGradRep,
        EdtSeedRange,      EdtOptDatXRange, EdtOptDatYRange, EdtOptScaleWRange, EdtOptScaleHRange,
        EdtOptRotRange,    EdtSmoothLevel,  EdtDispScale,    EdtLyrDens};
    for (TCustomNumPopupButton *f : fields)
        if (f)
            f->setOrientation(o);
    // The display rotation pops up as a dial unless every slider stands upright.
    if (EdtDispRot)
        EdtDispRot->setOrientation(vertical ? gtVertical : gtCounterClockWise);
    return true;
}

// ---------------------------------------------------------------- cursors

void TToolForm::SetCursorTable()
{
    const CAppProfile *p = gAppProfile.get();
    const int32_t drawCursor = p ? p->DrawToolCursor : 0;
    bool fromFile = false;
    if (p && drawCursor != 1 && !p->CursorFile.isEmpty() && QFileInfo(p->CursorFile).isFile())
        fromFile = mainForm().loadCursorFile(p->CursorFile);
    FCursors = makeCursorTable(drawCursor, p ? p->OtherToolCursor : 0, fromFile);
    if (FWindow)
        FWindow->UpdateControls();
}

int32_t TToolForm::ToolCursors(TToolSubKind kind) const
{
    const size_t k = size_t(kind);
    return k < FCursors.tool.size() ? FCursors.tool[k] : kCursorSelect;
}

int32_t TToolForm::BrushCursors(int32_t engine) const
{
    if (engine < 0 || engine >= kPaintModeCount)
        return kCursorSelect;
    return FCursors.brush[size_t(engine)];
}
