// The navigator and loupe views: the navigator picture, the zoom and rotation fields and the
// grabber follow the bound document window, and a change made in any of them moves the window.
// Each call knows who sent it; the guard values stop the echoes between the four.
#include "windows/toolform/tool_form.h"

#include "core/profile/app_profile.h"
#include "document/paper/paper.h"
#include "document/view/view_geometry.h"
#include "platform/desktop/keys.h"
#include "ui/controls/item_picker.h"
#include "ui/controls/nib_shape_editor.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/popup_sliders.h"
#include "ui/graphics/glyph_manager.h"
#include "ui/views/loupe.h"
#include "ui/views/navigator.h"
#include "ui/views/navigator_preview.h"
#include "windows/dock/dock_view.h"
#include "windows/docwin/draw_window.h"
#include "windows/toolform/size_count_dialogs.h"
#include "windows/toolform/view_sync_maths.h"

#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using G = TqZGlyphType;

// Dereferences the global pointer without a test, so the profile must exist before any handler
// here runs.
CAppProfile &profile()
{
    return *gAppProfile;
}
using VS = TToolForm::TViewSender;

constexpr float kRadToDeg = float(180.0 / std::numbers::pi);
constexpr float kDegToRad = float(std::numbers::pi / 180.0);

// The navigator menu's items, in order; the sizes are the forced picture sizes.
enum TNavigatorItem : int
{
    // These values are also the positions in navItems and the data of the menu's actions, so the
    // enum, the texts and the handlers must keep the same order.
    niCounterRotate,
    niNoForce,
    niForce32,
    niForce64,
    niForce96,
    niForce128,
    niForceCustom,
};
// Indexed by item minus niForce32: niForce96 is 4, niForce32 is 2, and entry 2 is 96.
constexpr int32_t kForceSides[] = {32, 64, 96, 128};

// The loupe menu's items after the four magnifications.
constexpr int kLoupeGrid = 4, kLoupeFix = 5;

// Runs fn with the new size whenever the watched widget is resized.
class CResizeWatch : public QObject
{
  public:
    // The watched widget is the parent and deletes the watch with itself, which is why the callers
    // create it with a bare new and keep no pointer.
    CResizeWatch(QWidget *watched, std::function<void(int, int)> fn)
        : QObject(watched), FFn(std::move(fn))
    {
        watched->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *, QEvent *ev) override
    {
        if (ev->type() == QEvent::Resize) {
            const QSize s = static_cast<QResizeEvent *>(ev)->size();
            FFn(s.width(), s.height());
        }
        // False passes the event on, so the watched widget still handles its own resize.
        return false;
    }

  private:
    std::function<void(int, int)> FFn;
};

// Takes edges, not sizes, with right and bottom exclusive: 24, 2, 90, 18 gives 66 x 16. A
// TGraphicControl is placed through its own SetBounds, other widgets through Qt.
void place(QWidget *w, int l, int t, int r, int b)
{
    if (auto *g = dynamic_cast<TGraphicControl *>(w))
        g->SetBounds(l, t, r - l, b - t);
    else
        w->setGeometry(l, t, r - l, b - t);
}

QLabel *makeText(QWidget *parent, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setFont(QFont(QStringLiteral("MS UI Gothic"), 9));
    return l;
}

// Needs a window with a paper; callers test that first. GetViewCenter fills c through its last two
// arguments from the current client size.
sPos viewPointOf(const TDrawWindow &w)
{
    sPos c;
    GetViewCenter(*w.paper, w.clnSize.x, w.clnSize.y, c.x, c.y);
    return c;
}

// The key is read at each call, so pressing or releasing Shift in the middle of a drag takes
// effect at the next filtered value.
bool snapHeld()
{
    return dispSnapActive(isKeyDown(VK_SHIFT), profile().ForceDispParam);
}

} // namespace

// Creates the controls of both views and ties them to the handlers below. FViews and the two
// number managers must already exist, because they are used here without a test. Every control
// reports under its own sender, which is how the SetDisplay calls know whom not to answer.
void TToolForm::createNavigatorViews()
{
    FNavigatorView = FViews[vwNavigator];
    FLoupeView = FViews[vwLoupe];
    QWidget *nv = FNavigatorView;

    FPreview = new TPreviewControl(nv);
    FPreview->OnDrawImage = [this](QObject *s, TMTC &img, int w, int h) {
        FPreviewDrawImage(s, img, w, h);
    };
    // A new size of the picture needs a new image, not just a repaint, since the image is made to
    // the control's inner size.
    FPreview->OnResize = [this](QObject *) { FPreviewMakeImage(); };
    FPreview->OnDisplayCenterChange = [this](QObject *, int x, int y) {
        SetDisplayCenter(VS::vsPreview, x, y);
    };
    FPreview->OnDisplayRotationChange = [this](QObject *, float v) {
        SetDisplayRotation(VS::vsPreview, v);
    };
    // Pressing in the picture turns the window's smoothing off and releasing brings it back. The
    // same pair is wired to the fields and the grabber; a start without its matching end would
    // leave smoothing off.
    FPreview->OnMouseDown = [this](QObject *s, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        DisplayAntiOff(s);
    };
    FPreview->OnMouseUp = [this](QObject *s, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        DisplayAntiRestore(s);
    };

    // The zoom field in percent (6.25 .. 1600), the rotation field in degrees wrapping at 180.
    NumDispScale->loadRange(6.25f, 1600, 100);
    NumDispScale->Amount = 1;
    NumDispScale->OnChange = [this](QObject *s) { NumDispScaleChange(s); };
    NumDispRot->loadRange(-180, 180, 0);
    NumDispRot->setWrapAround(true);
    NumDispRot->SetWraps(nullptr, true, -180, 180);
    NumDispRot->Amount = 3;
    NumDispRot->OnChange = [this](QObject *s) { NumDispRotChange(s); };

    const QString scaleHint =
        QStringLiteral("表示倍率|表示倍率を変更, Ctrl++( Ctrl+Space+クリック ): 拡大, Ctrl+-( "
                       "Ctrl+Alt+Space+クリック ): 縮小");
    const QString rotHint =
        QStringLiteral("表示角度|表示角度を変更( Alt+ドラッグ ), Alt+クリック: 表示角度 0°");
    FLblDispScale = makeLabel(nv, G::qgZoom, scaleHint);
    EdtDispScale = makeField(nv, NumDispScale, scaleHint, QStringLiteral("%.1f"));
    EdtDispScale->OnInFilter = [this](QObject *s, float &p) { DispScaleInFilter(s, p); };
    EdtDispScale->OnOutFilter = [this](QObject *s, float &p) { DispScaleOutFilter(s, p); };
    StaticDispScale = makeText(nv, QStringLiteral("%"));
    FBtnZoomOut =
        makeToggle(nv, G::qgZoomOut, 0, false, QStringLiteral("縮小表示|クリック: 縮小表示"));
    FBtnZoomIn =
        makeToggle(nv, G::qgZoomIn, 0, false, QStringLiteral("拡大表示|クリック: 拡大表示"));
    // Both buttons share a handler that compares the sender with FBtnZoomIn to choose the
    // direction.
    FBtnZoomOut->OnClick = FBtnZoomIn->OnClick = [this](QObject *s) { FBtnZoomClick(s); };
    FLblDispRot = makeLabel(nv, G::qgDegree, rotHint);
    EdtDispRot = makeField(nv, NumDispRot, rotHint, QStringLiteral("%.1f"));
    EdtDispRot->setOrientation(gtCounterClockWise);
    EdtDispRot->OnOutFilter = [this](QObject *s, float &p) { EdtDispRotOutFilter(s, p); };
    StaticDispRot = makeText(nv, QStringLiteral("°"));
    // Typing in a field and dragging its popup slider are separate ways to change the view, so
    // both are bracketed by the smoothing pair.
    for (TNumLabelEditPopup *f : {EdtDispScale, EdtDispRot}) {
        f->OnEditEnter = f->OnPopupOpen = [this](QObject *s) { DisplayAntiOff(s); };
        f->OnEditExit = f->OnPopupClose = [this](QObject *s) { DisplayAntiRestore(s); };
    }
    new CResizeWatch(nv, [this](int w, int h) { NavigatorViewResize(w, h); });
    // The watch reports only later resizes, so the first arrangement is done by hand.
    NavigatorViewResize(nv->width(), nv->height());

    PopNavigator = new QMenu(this);
    const char *const navItems[] = {
        "プレビューでの回転を反転する(&R)", "最大サイズを指定しない(&0)",
        "最大サイズ 32 × 32(&1)",           "最大サイズ 64 × 64(&2)",
        "最大サイズ 96 × 96(&3)",           "最大サイズ 128 × 128(&4)",
        "最大サイズの指定...(&C)"};
    for (int i = 0; i <= niForceCustom; ++i) {
        QAction *a = PopNavigator->addAction(QString::fromUtf8(navItems[i]));
        a->setCheckable(true);
        a->setData(i);
        // The index is captured by value, since the loop variable is gone when the item is chosen.
        // The cases only change settings of the preview; the image is remade once after the
        // switch.
        connect(a, &QAction::triggered, this, [this, i] {
            const sSize old = FPreview->ForceSize();
            switch (i) {
            case niCounterRotate:
                FPreview->SetCounterRotate(!FPreview->CounterRotate());
                break;
            case niNoForce:
                FPreview->SetUseForce(false);
                break;
            case niForceCustom: {
                // A cancelled dialog leaves the navigator as it was.
                sSize size = old;
                // Returning here also skips FPreviewMakeImage, so a cancelled dialog causes no
                // redraw. The dialog edits a copy that starts from the present size.
                if (!showMaxSizeDialog(size))
                    return;
                FPreview->SetUseForce(true);
                FPreview->SetForceSize(size);
                break;
            }
            default: {
                const int32_t side = kForceSides[i - niForce32];
                FPreview->SetUseForce(true);
                FPreview->SetForceSize({side, side});
                break;
            }
            }
            // Forcing a size can change the picture's inner size, so the image is made again for
            // the new one.
            FPreviewMakeImage();
        });
        if (i == niCounterRotate)
            PopNavigator->addSeparator();
    }
    // Qt flips the mark of a checkable action when it is clicked. Setting all marks from the
    // preview's state before the menu opens keeps them true, also after a cancelled dialog.
    connect(PopNavigator, &QMenu::aboutToShow, this, [this] { PopNavigatorPopup(); });
    FNavigatorView->SetPopupMenu(PopNavigator);

    // The grabber is painted by the document window onto its own surface: it never shows as a
    // window of its own.
    FGrabber = new TGrabberControl(nullptr);
    FGrabber->setAttribute(Qt::WA_DontShowOnScreen);
    FGrabber->hide();
    FGrabber->OnChange = [this](QObject *s) { FGrbCtrlChange(s); };
    FGrabber->OnGrabberEnter = [this](QObject *s) { DisplayAntiOff(s); };
    FGrabber->OnGrabberExit = [this](QObject *s) { DisplayAntiRestore(s); };
    // The grabber has no parent that would delete it, so it goes when the form does. The pointer
    // is captured by value because destroyed is sent from QObject's destructor, when the form's
    // own members are already gone.
    connect(this, &QObject::destroyed, [g = FGrabber] { delete g; });

    QWidget *lv = FLoupeView;
    FLoupe = new TLoupeControl(lv);
    new CResizeWatch(lv, [this](int w, int h) { LoupeViewResize(w, h); });
    // A resize to the size the view already has sends no event, and a hidden widget gets its event
    // only when shown, so the loupe is placed directly as well.
    lv->resize(208, 208);
    LoupeViewResize(208, 208);
    PopLoupe = new QMenu(this);
    for (int i = 0; i < 4; ++i) {
        static const char *const kMags[] = {"&100%", "&200%", "&400%", "&800%"};
        QAction *a = PopLoupe->addAction(QString::fromUtf8(kMags[i]));
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, i] {
            FLoupe->SetMagnification(loupeMenuMagnification(i));
            // The loupe is redrawn at its own centre. Passing that same point leaves the centre
            // where it is, whatever the setting for strokes says.
            if (FWindow && FWindow->paper)
                UpdateLoupeView(FWindow->paper.get(), FLoupeCenter.x, FLoupeCenter.y, true);
        });
    }
    PopLoupe->addSeparator();
    QAction *grid = PopLoupe->addAction(QStringLiteral("中心線を表示(&C)"));
    grid->setCheckable(true);
    connect(grid, &QAction::triggered, this, [this] { FLoupe->SetGrid(!FLoupe->Grid()); });
    QAction *fix = PopLoupe->addAction(QStringLiteral("描画中は位置を固定(&F)"));
    fix->setCheckable(true);
    // Any value other than 1 becomes 1, so the item switches between 0 and 1 whatever was stored.
    // UpdateLoupeView reads the setting at each call, so nothing has to be told of the change.
    connect(fix, &QAction::triggered, this,
            [] { profile().LoupeStroking = profile().LoupeStroking == 1 ? 0 : 1; });
    connect(PopLoupe, &QMenu::aboutToShow, this, [this] { PopLoupePopup(); });
    FLoupeView->SetPopupMenu(PopLoupe);
}

// ---- binding

bool TToolForm::unbindViews(TDrawWindow *AWnd)
{
    // The grabber stays only when it is showing, lies on the very window being bound and is still
    // enabled in the profile. With no window to bind the answer is false. bindNavigator takes this
    // answer as grabberKept and then leaves the grabber's place and visibility alone.
    const bool kept =
        AWnd && !FGrabber->isHidden() && FGrabberWindow == AWnd && profile().UseGrabCtrl;
    if (!kept) {
        // The window it lay on is painted again without it (when that window still exists).
        const bool wasShown = !FGrabber->isHidden();
        FGrabber->hide();
        // FGrabberWindow may point to a window that has been closed. It is only compared with the
        // open windows, and dereferenced once it is found among them.
        const auto &windows = drawWindows();
        if (wasShown && FGrabberWindow &&
            std::find(windows.begin(), windows.end(), FGrabberWindow) != windows.end())
            FGrabberWindow->invalidate(false);
        FGrabberWindow = nullptr;
    }
    // The picture draws only while a window is bound.
    FPreview->SetWindow(AWnd ? this : nullptr);
    clearInformationView();
    return kept;
}

// Loads the palette from a window that has a paper. Everything is sent as vsToolForm, which
// updates the picture, the fields and the grabber but does not zoom, turn or move the window,
// since the values have just come from it.
void TToolForm::bindNavigator(TDrawWindow &AWnd, bool grabberKept)
{
    TPaper &p = *AWnd.paper;
    int32_t cw = 0, ch = 0;
    AWnd.getTrueClientSize(cw, ch);
    SetClientSize(VS::vsToolForm, cw, ch);
    SetDisplaySize(VS::vsToolForm, p.m_paperSize.x, p.m_paperSize.y);
    const sPos c = viewPointOf(AWnd);
    SetDisplayCenter(VS::vsToolForm, c.x, c.y);
    SetDisplayScale(VS::vsToolForm, p.GetZoomScale());
    // The window keeps its angle with the opposite sign to the palette's.
    SetDisplayRotation(VS::vsToolForm, -p.m_vr);

    if (!grabberKept) {
        // The grabber is moved just outside the top left corner while its mirroring and visibility
        // change, and is centred afterwards.
        const int gw = FGrabber->width(), gh = FGrabber->height();
        FGrabber->move(-gw, -gh);
        FGrabberWindow = &AWnd;
        const bool show = profile().UseGrabCtrl &&
                          FState.FToolSubMode == TToolSubKind::tskGrabberPosition &&
                          !AWnd.m_eventPlaying;
        FGrabber->SetReverse(p.bVisReverse);
        FGrabber->setVisible(show);
        // The grabber and the brush ghost are not shown together: a visible grabber erases the
        // ghost, and otherwise the ghost is drawn again if the pen size is being changed and the
        // profile wants one.
        if (show)
            AWnd.EraseBrushGhost();
        else if (FState.FToolSubMode == TToolSubKind::tskChangePenSize && profile().BrushGhost)
            AWnd.DrawBrushGhost(AWnd.cursorPos.x, AWnd.cursorPos.y, false);
        // Half the space left over goes on each side: a client 800 wide and a grabber 200 wide
        // give x = 300.
        FGrabber->move((AWnd.clnSize.x - gw) / 2, (AWnd.clnSize.y - gh) / 2);
        // The window paints the grabber itself, so making it visible shows nothing until the
        // window is repainted.
        if (show)
            AWnd.invalidate(false);
    }
    // The canvas colour has precedence: with both flags set the loupe shows the canvas colour, not
    // the pattern.
    FLoupe->SetBackground(p.bVisCanvasCol ? lbCanvas : p.bVisBGPat ? lbTransparent : lbNone);
}

// ---- the view calls

void TToolForm::SetClientSize(TViewSender Sender, int32_t X, int32_t Y)
{
    // The picture is the only receiver, and it is not sent a value that it reported itself.
    if (Sender != VS::vsPreview)
        FPreview->SetClientSize({X, Y});
}

void TToolForm::SetDisplaySize(TViewSender Sender, int32_t X, int32_t Y)
{
    if (Sender != VS::vsPreview)
        FPreview->SetDisplaySize({X, Y});
}

// A drag in the picture moves the window; any other sender only moves the picture's marker.
void TToolForm::SetDisplayCenter(TViewSender Sender, int32_t X, int32_t Y)
{
    // Moving the window makes it report its new centre through the overload below. That report
    // arrives while the bit is set and is dropped, otherwise the two would keep answering each
    // other.
    if (FState.FPalStat.has(TPaletteState::psDisplayCenterUpdate))
        return;
    CPaletteGuard guard(FState.FPalStat, TPaletteState::psDisplayCenterUpdate);
    if (Sender != VS::vsPreview) {
        FPreview->SetDisplayCenter({X, Y});
        return;
    }
    if (!FWindow || !FWindow->paper)
        return;
    // The position is asked for again instead of passing X and Y on, so the picture shows the
    // place reached rather than the one wished for.
    FWindow->SetDisplayCenter(X, Y);
    // Where the window really went: it keeps its view inside the document.
    FPreview->SetDisplayCenter(viewPointOf(*FWindow));
}

// AValue is a factor, 1.0 for 100 %. It is clamped once at the start so that all receivers get the
// same value, then goes to everyone except the sender. The picture, FAspRot and the ghost size are
// updated whoever sent it, even with no window bound.
void TToolForm::SetDisplayScale(TViewSender Sender, float AValue)
{
    // Setting the number or the grabber below calls their change handlers, which come back here.
    // The guard bit ends that at once; psOptionUpdate blocks the call in the same way.
    if (FState.FPalStat.has(TPaletteState::psOptionUpdate) ||
        FState.FPalStat.has(TPaletteState::psDisplayScaleUpdate))
        return;
    CPaletteGuard guard(FState.FPalStat, TPaletteState::psDisplayScaleUpdate);
    const float s = clampDisplayScale(AValue);
    // The field counts in percent: a factor of 1.5 is entered as 150. A field that sent the value
    // is left alone, so its number is not rewritten while it is being edited.
    if (Sender != VS::vsScaleField)
        NumDispScale->SetNumber(nullptr, s * 100.0f);
    if (Sender != VS::vsGrabber)
        FGrabber->SetScale(s);
    // vsToolForm and vsWindow bring the window's own scale, so only the other senders zoom it.
    if (Sender != VS::vsToolForm && Sender != VS::vsWindow && FWindow && FWindow->paper) {
        const TFraction f = scaleToZoomFraction(s);
        // The centre is read before the zoom changes the view and is handed over as the point to
        // zoom about.
        const sPos c = viewPointOf(*FWindow);
        FWindow->changeZoom(f.Numerator, f.Denominator, false, &c);
    }
    FPreview->SetDisplayScale(s);
    FAspRot->setDisplayScale(s);
    UpdateGhostSize();
}

// AValue is in radians with the palette's sign, while the window and the picture use the opposite
// one. A window report of 0.5 becomes -0.5, puts about -28.6 degrees in the field and sends 0.5 to
// the picture.
void TToolForm::SetDisplayRotation(TViewSender Sender, float AValue)
{
    if (FState.FPalStat.has(TPaletteState::psDisplayRotationUpdate))
        return;
    // Only reports sent as vsWindow are turned round here. bindNavigator has already negated the
    // angle it sends as vsToolForm, so a second negation would mirror the view's angle.
    if (Sender == VS::vsWindow)
        AValue = -AValue;
    const float d = AValue * kRadToDeg;
    CPaletteGuard guard(FState.FPalStat, TPaletteState::psDisplayRotationUpdate);
    if (Sender != VS::vsRotationField)
        NumDispRot->SetNumber(nullptr, d);
    // The grabber gets the number the field now holds, not d, so both show the same angle after
    // the field has applied its range of -180 to 180.
    if (Sender != VS::vsGrabber)
        FGrabber->SetRotation(NumDispRot->Value());
    // The angle came from the window, so the window is not turned again; only the picture still
    // has to follow.
    if (Sender == VS::vsToolForm || Sender == VS::vsWindow) {
        FPreview->SetDisplayRotation(-AValue);
        return;
    }
    if (!FWindow || !FWindow->paper)
        return;
    // Degrees go to the window with the sign reversed: 90 in the field sends -90. The second
    // argument is true only while the window is not in the stDirty state.
    FWindow->dispatchRotate(-d, !FWindow->drawState.has(BDrawStateBit::stDirty));
    FPreview->SetDisplayRotation(-AValue);
}

void TToolForm::NumDispScaleChange(QObject *)
{
    // The percentage becomes a factor again. Without a window the number changes but nothing
    // follows it, and this also holds for a number set by the zoom buttons.
    if (FWindow)
        SetDisplayScale(VS::vsScaleField, NumDispScale->Value() / 100.0f);
}

void TToolForm::NumDispRotChange(QObject *)
{
    SetDisplayRotation(VS::vsRotationField, NumDispRot->Value() * kDegToRad);
}

void TToolForm::FGrbCtrlChange(QObject *)
{
    // The two calls below can change the grabber's partner controls and lead back to its change
    // event; the bit lets only the outermost run through.
    if (FState.FPalStat.has(TPaletteState::psGrabberControlUpdate))
        return;
    CPaletteGuard guard(FState.FPalStat, TPaletteState::psGrabberControlUpdate);
    // The grabber reports scale and angle in one event. Comparing each with its field sends on
    // only what changed, so a pure turn does not also zoom the window. The scale is compared in
    // percent and the angle in degrees.
    if (NumDispScale->Value() != FGrabber->Scale() * 100.0f)
        SetDisplayScale(VS::vsGrabber, FGrabber->Scale());
    if (NumDispRot->Value() != FGrabber->Rotation())
        SetDisplayRotation(VS::vsGrabber, FGrabber->Rotation() * kDegToRad);
}

void TToolForm::FBtnZoomClick(QObject *Sender)
{
    // The step starts from the percentage in the field, so it follows what the user sees there.
    const TFraction f = zoomButtonFraction(NumDispScale->Value(), Sender == FBtnZoomIn);
    // The field's change handler zooms the window.
    NumDispScale->SetNumber(nullptr, fractionValue(f) * 100.0f);
}

void TToolForm::DispScaleInFilter(QObject *, float &APosition)
{
    APosition = dispScaleInFilter(APosition);
}

void TToolForm::DispScaleOutFilter(QObject *, float &APosition)
{
    APosition = dispScaleOutFilter(APosition, snapHeld());
}

void TToolForm::EdtDispRotOutFilter(QObject *, float &APosition)
{
    APosition = dispRotOutFilter(APosition, snapHeld());
}

// ---- the navigator picture

void TToolForm::UpdateNavigatorView()
{
    // Without a window, or while its view may not change, the fields, labels and buttons are
    // disabled. TGraphicControl keeps an enabled state of its own and is asked first.
    const bool on = FWindow && FWindow->canChangeView();
    for (QWidget *w :
         std::initializer_list<QWidget *>{FLblDispScale, EdtDispScale, StaticDispScale, FBtnZoomIn,
                                          FBtnZoomOut, FLblDispRot, EdtDispRot, StaticDispRot}) {
        if (auto *g = dynamic_cast<TGraphicControl *>(w))
            g->SetEnabled(on);
        else
            w->setEnabled(on);
    }
    // Redraws the picture from the image that exists; making a new one is left to
    // FPreviewMakeImage.
    FPreview->UpdatePreview({psModifyImage, psModifyBorder});
    refreshPointerViews();
}

void TToolForm::FPreviewMakeImage()
{
    if (!FWindow || !FWindow->paper)
        return;
    TPaper &p = *FWindow->paper;
    // Resize comes last in the condition, so it is not called with an empty size. It must succeed
    // before makePreviewImage, which fills the resized image.
    const int w = FPreview->InnerWidth(), h = FPreview->InnerHeight();
    // A picture that cannot be resized keeps the old one; a hidden navigator makes none. The
    // loupe and the colour read-out follow the picture either way.
    if (w > 0 && h > 0 && p.preview().Resize(w, h)) {
        makePreviewImage(p);
        FPreview->UpdatePreview({psModifyImage, psModifyBorder});
    }
    refreshPointerViews();
}

void TToolForm::FPreviewDrawImage(QObject *, TMTC &AImage, int W, int H)
{
    if (!FWindow || !FWindow->paper || !AImage.isEnable())
        return;
    const TMTC &src = FWindow->paper->preview();
    if (!src.isEnable())
        return;
    // The image can differ from the control when a resize failed, so the copy is limited to the
    // smaller of the two: 300 x 200 asked of an image of 256 x 180 copies 256 x 180.
    AImage.copyArea(src, sPos{0, 0},
                    sBox{0, 0, std::min(W, src.width()), std::min(H, src.height())});
}

void TToolForm::PopNavigatorPopup()
{
    const bool force = FPreview->UseForce();
    const sSize size = FPreview->ForceSize();
    bool listed = false;
    for (QAction *a : PopNavigator->actions()) {
        // A separator carries no data, and toInt would give 0 for it, the number of
        // niCounterRotate.
        if (a->isSeparator())
            continue;
        const int i = a->data().toInt();
        bool on = false;
        if (i == niCounterRotate)
            on = FPreview->CounterRotate();
        else if (i == niNoForce)
            on = !force;
        else if (i >= niForce32 && i <= niForce128) {
            const int32_t side = kForceSides[i - niForce32];
            // Only a square of exactly the listed side matches: 64 x 64 marks its item, while 64 x
            // 48 marks none of the four.
            on = force && size.x == side && size.y == side;
            listed = listed || on;
        }
        a->setChecked(on);
    }
    // The custom item can be judged only after all listed sizes were compared: it is marked when a
    // size is forced and none of them matched.
    for (QAction *a : PopNavigator->actions())
        if (!a->isSeparator() && a->data().toInt() == niForceCustom)
            a->setChecked(force && !listed);
}

// ---- smoothing off while the view is being changed

void TToolForm::DisplayAntiOff(QObject *)
{
    if (FWindow)
        FWindow->disableSmoothZoom();
}

void TToolForm::DisplayAntiRestore(QObject *)
{
    // The window is repainted only when restoreSmoothZoom reports true; a release without that
    // causes no extra drawing.
    if (FWindow && FWindow->restoreSmoothZoom())
        FWindow->updateViewNow(FWindow->isNeedToUpdateRotVram(), nullptr);
}

// ---- the loupe

void TToolForm::UpdateLoupeView(TPaper *APaper, int32_t X, int32_t Y, bool AFix)
{
    // While a stroke runs the loupe may stay where the stroke began.
    if (!(AFix && profile().LoupeStroking != 0))
        FLoupeCenter = {X, Y};
    // The centre above is stored even without a paper, so a later redraw starts from the latest
    // point.
    if (!APaper)
        return;
    FLoupe->SetBGStatus(APaper->bVisCanvasCol, APaper->bVisBGPat);
    FLoupe->DrawImages(APaper->vram(), FLoupeCenter.x, FLoupeCenter.y, APaper->m_vr);
}

// The loupe and the colour read-out follow the pointer; a change of the picture without one
// (an undo, a filter, a replay step, another window bound) would otherwise leave them showing
// the pixels of before until the pointer moves. The picture's hooks redraw it where it stands; an empty loupe stays
// empty until the pointer places it.
void TToolForm::refreshPointerViews()
{
    // Showing() keeps an empty loupe empty, and passing the loupe's own centre makes this a redraw
    // in place. A hidden loupe is skipped to save the drawing.
    if (loupeVisible() && FLoupe->Showing() && FWindow && FWindow->paper)
        UpdateLoupeView(FWindow->paper.get(), FLoupeCenter.x, FLoupeCenter.y, true);
    // The colour under the pointer likewise, while the pointer is over the window.
    if (FWindow && FWindow->paper && FWindow->cursorInside && FInfColValid)
        UpdateInfomationView(FWindow, float(FWindow->clientPos.x), float(FWindow->clientPos.y),
                             TInfomationUpdateOption::iuoStandard);
}

bool TToolForm::loupeVisible() const
{
    // The view pointer is tested as well, so the question can be asked before the views are
    // created.
    return FLoupeView && FLoupeView->isVisible();
}

void TToolForm::NavigatorViewResize(int W, int H)
{
    // The two rows of fields are 22 pixels each under the picture, 2 from the view's edges.
    constexpr int kRows = 46;
    // The fields hang from the bottom edge and the picture takes the rest. A view of 208 x 200
    // gives the picture 2..206 by 2..152 and starts the rows at 156 and 178. The floor of 7 leaves
    // at least 5 pixels each way, so a tiny view gives no negative size.
    place(FPreview, 2, 2, std::max(W - 2, 7), std::max(H - kRows - 2, 7));
    const int scaleTop = H - 44, rotTop = H - 22;
    place(FLblDispScale, 2, scaleTop, 22, scaleTop + 20);
    place(EdtDispScale, 24, scaleTop + 2, 90, scaleTop + 18);
    place(StaticDispScale, 92, scaleTop + 3, 104, scaleTop + 18);
    place(FBtnZoomOut, 156, scaleTop, 180, scaleTop + 20);
    place(FBtnZoomIn, 180, scaleTop, 204, scaleTop + 20);
    place(FLblDispRot, 2, rotTop, 22, rotTop + 20);
    place(EdtDispRot, 24, rotTop + 2, 90, rotTop + 18);
    place(StaticDispRot, 92, rotTop + 3, 104, rotTop + 18);
}

void TToolForm::LoupeViewResize(int W, int H)
{
    // loupeControlRect returns edges, while SetBounds wants a width and a height.
    const sRect r = loupeControlRect(W, H);
    FLoupe->SetBounds(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
}

void TToolForm::PopLoupePopup()
{
    const QList<QAction *> items = PopLoupe->actions();
    // The magnifications behave as a choice of one: the index k is worked out once and the first
    // four items are compared with it.
    const int k = loupeMenuIndex(FLoupe->Magnification());
    int index = 0;
    for (QAction *a : items) {
        if (a->isSeparator())
            continue;
        if (index < 4)
            a->setChecked(index == k);
        else if (index == kLoupeGrid)
            a->setChecked(FLoupe->Grid());
        else if (index == kLoupeFix)
            a->setChecked(profile().LoupeStroking == 1);
        // Separators are not counted, so the index matches kLoupeGrid and kLoupeFix: 0 to 3 are
        // the magnifications, 4 the centre lines, 5 the fixed position.
        ++index;
    }
}

// ---- IToolForm: the document window's reports

void TToolForm::SetDisplaySize(const sSize &size)
{
    // This and the following overloads pass the window's reports on as vsWindow, so that a report
    // updates the palette without driving the window that sent it.
    SetDisplaySize(VS::vsWindow, size.x, size.y);
}

void TToolForm::SetClientSize(const sSize &size)
{
    SetClientSize(VS::vsWindow, size.x, size.y);
}

void TToolForm::SetDisplayCenter(int32_t x, int32_t y)
{
    SetDisplayCenter(VS::vsWindow, x, y);
}

void TToolForm::SetDisplayScale(float scale)
{
    SetDisplayScale(VS::vsWindow, scale);
}

void TToolForm::SetDisplayRotation(float rad, bool reversed)
{
    // The mirroring is set first, so the grabber already has it when the new angle arrives. The
    // angle keeps the window's sign here; the call below reverses it.
    FGrabber->SetReverse(reversed);
    SetDisplayRotation(VS::vsWindow, rad);
}
