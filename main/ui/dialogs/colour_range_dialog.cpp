/*
 * Lets the user pick colours from a layer or from the composed picture and previews the mask they
 * select. SetParams binds the paper and builds a reduced source; each pick goes into m_picks, m_cm
 * renders the entries into m_alphaCh, and makeColorRangePreview combines mask and source into
 * m_PreTC for painting. m_update and m_updateAll tell UpdatePreview whether to render at all and
 * whether to start from an empty mask. selectColorRangeCmd runs the dialog and, after OK, passes
 * the picks to applyColorRange for the real selection.
 */
#include "ui/dialogs/colour_range_dialog.h"

#include "core/image/display_canvas.h"
#include "core/pixel/blend_modes.h"
#include "core/tiles/block_layer_image.h"
#include "document/edit/edit_ops.h"
#include "document/paper/flow_image.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "document/selection/effect_rect.h"
#include "document/view/composition.h"
#include "paint/stroke/stroke.h"
#include "platform/desktop/messages.h"
#include "platform/system/clock.h"
#include "ui/dialogs/paint_box.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/trackbar.h"
#include "ui/preview/preview_layer.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <new>

namespace {

constexpr int kPreviewEdge = 192;
// Milliseconds without a further tolerance change before the mask is rendered again.
constexpr uint32_t kToleranceDelay = 500;
constexpr int32_t kDefaultTolerance = 50;

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

QString pickModeText(ePicMode mode)
{
    switch (mode) {
    case ePicMode::modePlus:
        return u8("追加");
    case ePicMode::modeMinus:
        return u8("削除");
    case ePicMode::modeNomal:
        break;
    }
    return u8("新規");
}

QImage viewOf(const TMTC &tc)
{
    return tc.imageView();
}

} // namespace

TFormColorMask::TFormColorMask(QWidget *owner) : TDialogBaseForm(owner)
{
    setWindowTitle(u8("色域選択"));
    setClientSize(520, 312);

    PreviewLayer1 = new TPreviewLayer(this);
    PreviewLayer1->SetBounds(8, 8, kPreviewEdge, 244);
    // Mouse events of both previews are taken in eventFilter, which routes them to picking or, in
    // move mode, to the preview's own scrolling code.
    PreviewLayer1->PaintBox1->installEventFilter(this);
    PreviewLayer1->PaintBox1->setMouseTracking(true);
    connect(PreviewLayer1->ComboBox1, &QComboBox::currentIndexChanged, this,
            [this] { PreviewLayer1ComboBox1Change(); });

    PreviewS = new TPaintBox(this);
    PreviewS->setGeometry(208, 34, kPreviewEdge, kPreviewEdge);
    PreviewS->OnPaint = [this](QPainter &p) { FormPaintS(p); };
    PreviewS->installEventFilter(this);

    LabelS = new QLabel(u8("表示(&D)"), this);
    LabelS->setGeometry(208, 236, 60, 16);
    ComboBoxS = new QComboBox(this);
    ComboBoxS->addItems({u8("グレースケール"), u8("カラー(背景白)"), u8("カラー(背景黒)")});
    ComboBoxS->setCurrentIndex(0);
    ComboBoxS->setGeometry(270, 232, 130, 22);
    LabelS->setBuddy(ComboBoxS);
    connect(ComboBoxS, &QComboBox::currentIndexChanged, this, [this] { ComboBoxSChange(); });

    RadioGroupM = new QGroupBox(u8("モード"), this);
    RadioGroupM->setGeometry(408, 72, 104, 100);
    RadioGroupMButtons = new QButtonGroup(this);
    const char *items[] = {"新規(&N)", "追加(&A)", "削除(&S)", "移動(&H)"};
    for (int i = 0; i < 4; ++i) {
        auto *r = new QRadioButton(u8(items[i]), RadioGroupM);
        r->setGeometry(8, 18 + i * 19, 90, 18);
        // The id matters: RadioGroupMClick casts it to ePicMode unless it is the move item.
        RadioGroupMButtons->addButton(r, i);
    }
    RadioGroupMButtons->button(0)->setChecked(true);
    connect(RadioGroupMButtons, &QButtonGroup::idClicked, this,
            [this](int id) { RadioGroupMClick(id); });

    ButtonReset = new QPushButton(u8("初期値(&R)"), this);
    ButtonReset->setGeometry(416, 182, 88, 22);
    connect(ButtonReset, &QPushButton::clicked, this, [this] { ButtonResetClick(); });

    LabelR = new QLabel(u8("適用範囲(&G)"), this);
    LabelR->setGeometry(8, 262, 80, 16);
    NumR = new TNumMngr(this);
    NumR->beginLoading();
    NumR->setValueMin(1);
    NumR->setValueMax(255);
    NumR->setValueDefault(kDefaultTolerance);
    NumR->setValue(kDefaultTolerance);
    NumR->endLoading();
    NumR->Amount = 1;
    EditR = new TNumEdit(this);
    EditR->setFormatString(QStringLiteral("%1.0f"));
    EditR->setAlignment(taRightJustify);
    EditR->setGeometry(92, 260, 48, 20);
    EditR->setAssociate(NumR);
    LabelR->setBuddy(EditR);
    TrackR = new TGraphicTrackbar(this);
    TrackR->SetBounds(8, 286, kPreviewEdge, 14);
    // Set before the OnChange handlers below are attached, so this first synchronisation does not
    // reach ValueChange.
    TrackR->setPosition(NumR->Position());
    NumR->OnChange = [this](QObject *s) { ValueChange(s); };
    TrackR->OnChange = [this](QObject *s) { ValueChange(s); };

    GroupBoxC = new QGroupBox(this);
    GroupBoxC->setGeometry(208, 258, 192, 44);
    LabelC = new QLabel(u8("選択中の色"), GroupBoxC);
    LabelC->setGeometry(8, 16, 70, 16);
    PreviewC = new TPaintBox(GroupBoxC);
    PreviewC->setGeometry(80, 14, 20, 20);
    PreviewC->OnPaint = [this](QPainter &p) { FormPaintC(p); };
    LabelM = new QLabel(u8("モード"), GroupBoxC);
    LabelM->setGeometry(108, 16, 36, 16);
    LabelV = new QLabel(pickModeText(ePicMode::modeNomal), GroupBoxC);
    LabelV->setGeometry(148, 16, 40, 16);

    Timer1 = new QTimer(this);
    Timer1->setInterval(int(kToleranceDelay));
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    m_alphaCh.Resize(kPreviewEdge, kPreviewEdge);
    m_alphaCh.PixelFill(0);
    m_PreTC.Resize(kPreviewEdge, kPreviewEdge);
    m_PreTC.PixelFill(0);
    m_SrcTC.Resize(kPreviewEdge, kPreviewEdge);
    m_SrcTC.PixelFill(0);
    // Needs its size before setCurColor, which paints the swatch into it.
    m_PicTC.Resize(20, 20);
    setCurColor(0xFF000000u);
    updateCursors();
}

TFormColorMask::~TFormColorMask() = default;

// ---- binding

bool TFormColorMask::SetParams(IPaperOwner *dw, TFlowImage *flow, int32_t idx)
{
    m_dw = dw;
    m_flow = flow;
    m_paper = flow ? flow->paper() : nullptr;
    m_index = idx;
    if (!m_paper || !m_paper->getLayerData(idx))
        return false;
    const SColorRangeSettings remembered = colorRangeSettings();
    {
        // Blocked because the change handler would rebuild the source before its area and size are
        // known.
        const QSignalBlocker quiet(PreviewLayer1->ComboBox1);
        PreviewLayer1->setFDisp(remembered.source);
    }
    if (!PreviewLayer1->Attach(dw, flow, idx))
        return false;
    // The area stays the one of the source chosen now, whatever source is picked later.
    m_copybox = colorRangeSourceArea(*m_paper, idx, CurTarget() == 1);
    m_pre = colorRangePreviewSize({m_copybox.w, m_copybox.h});
    if (!m_alphaCh.Resize(m_pre.x, m_pre.y) || !m_PreTC.Resize(m_pre.x, m_pre.y) ||
        !m_SrcTC.Resize(m_pre.x, m_pre.y) || !buildReducedSource()) {
        // The layer is there: the previews could not be had, and the dialog does not open.
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        return false;
    }
    // Centres the reduced picture in the square: 192 x 96 lands at (0, 48). PreviewSMouseDown
    // subtracts the same offset.
    m_box = {(kPreviewEdge - m_pre.x) / 2, (kPreviewEdge - m_pre.y) / 2, m_pre.x, m_pre.y};
    m_cm.setParam(m_picks.param(CurTarget() == 1), m_SrcVMTC.get(), &m_alphaCh, nullptr, {0, 0});
    const TStroke *stroke = m_paper->getActiveStroke();
    // Without an active stroke the list starts from opaque black.
    const uint32_t drawColor = stroke ? stroke->strokeDrawColor() : 0xFF000000u;
    m_picks.reset(drawColor, CurRange());
    setCurColor(drawColor);
    {
        const QSignalBlocker quiet(ComboBoxS);
        ComboBoxS->setCurrentIndex(std::clamp(remembered.display, 0, 2));
    }
    // The list was reset with the tolerance shown before this call, so the remembered one is
    // handed to it on the next line.
    setCurRange(remembered.tolerance);
    m_picks.setLastTolerance(CurRange());
    renderPreview(true);
    rebuildPreviewPicture();
    // Setting the tolerance may have started the timer through ValueChange; the full render just
    // made already covers it.
    Timer1->stop();
    LastTime = timeGetTime();
    return true;
}

// Copies a backup back into the layer's image; false when the layer has no image or the copy
// fails.
bool TFormColorMask::Recovery(CLayerData &ld, const CBlockVMTC &bkup)
{
    return ld.imageTC && ld.imageTC->copyArea(bkup);
}

// pcol is a view of the entries held by m_picks, so use it only while the dialog lives and its
// picks stay unchanged.
void TFormColorMask::GetParameter(SColorMask &param, std::span<const SPicCol> &pcol) const
{
    param = m_picks.param(CurTarget() == 1);
    pcol = m_picks.entries();
}

// Copies m_copybox at full size from the chosen source, then shrinks it to m_pre. Returns false
// when the layer has no image or memory runs out; the callers show the warning. Run it again
// whenever the source choice changes.
bool TFormColorMask::buildReducedSource()
{
    const CLayerData *ld = m_paper ? m_paper->getLayerData(m_index) : nullptr;
    if (!ld || !ld->imageTC)
        return false;
    try {
        const int32_t w = std::max(m_copybox.w, 1), h = std::max(m_copybox.h, 1);
        CBlockVMTC area(w, h);
        auto reduced = std::make_unique<CBlockVMTC>(m_pre.x, m_pre.y);
        if (!area.isEnable() || !reduced->isEnable())
            return false;
        if (CurTarget() == 1) {
            // Brings the composed picture up to date before its pixels are read.
            UpdateVRAM(*m_paper, false, true);
            const TTC &vram = m_paper->vram();
            for (int32_t y = 0; y < m_copybox.h; ++y)
                for (int32_t x = 0; x < m_copybox.w; ++x) {
                    // The area may reach beyond the composed picture; such pixels are skipped. The
                    // ones copied are made opaque, so alpha plays no part in picking from this
                    // source.
                    const int32_t sx = m_copybox.x + x, sy = m_copybox.y + y;
                    if (sx >= 0 && sy >= 0 && sx < vram.width() && sy < vram.height() &&
                        !area.setPixel(x, y, vram.getColor(sx, sy) | 0xFF000000u))
                        return false;
                }
            if (m_paper->isVramDirty())
                m_paper->drawOptionalImage();
        } else {
            area.copyArea(*ld->imageTC, {0, 0}, m_copybox);
        }
        if (!area.FilterSmallenHQ(*reduced))
            return false;
        // Replaced only once the new picture is complete: after an earlier failure the old source
        // is still there for picking and rendering.
        m_SrcVMTC = std::move(reduced);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // m_SrcTC is the copy used for display, while m_SrcVMTC serves picking and rendering. Clearing
    // first keeps the previous source from showing through transparent pixels.
    m_SrcTC.PixelFill(0);
    for (int32_t y = 0; y < m_SrcTC.height(); ++y)
        for (int32_t x = 0; x < m_SrcTC.width(); ++x)
            pixelPutOver(m_SrcTC.seek32(x, y), m_SrcVMTC->getColor(x, y), 255);
    // m_cm works from the pointer given here, and the move above has just freed the old picture,
    // so it must be set again before the next Rendering.
    m_cm.setParam(m_picks.param(CurTarget() == 1), m_SrcVMTC.get(), &m_alphaCh, nullptr, {0, 0});
    return true;
}

// ---- properties

int32_t TFormColorMask::CurRange() const
{
    // Falls back to the default as long as NumR has not been created.
    return NumR ? int32_t(NumR->Value()) : kDefaultTolerance;
}

void TFormColorMask::setCurRange(int32_t v)
{
    // The number is the master: the trackbar takes its position from it, so both agree after NumR
    // has applied its 1..255 range.
    NumR->setValue(float(v));
    TrackR->setPosition(NumR->Position());
}

void TFormColorMask::setCurColor(uint32_t col)
{
    FCurColor = col;
    // A black one-pixel frame around the colour, shown opaque.
    m_PicTC.PixelFill(0xFF000000u);
    for (int32_t y = 1; y < m_PicTC.height() - 1; ++y)
        for (int32_t x = 1; x < m_PicTC.width() - 1; ++x)
            m_PicTC.seek32(x, y)->all = col | 0xFF000000u;
    if (PreviewC)
        PreviewC->update();
}

int32_t TFormColorMask::CurTarget() const
{
    // 1 means the composed picture; buildReducedSource reads the layer's own image for anything
    // else.
    return PreviewLayer1->FDisp();
}

int32_t TFormColorMask::CurDisplay() const
{
    return ComboBoxS->currentIndex();
}

void TFormColorMask::setCurPicMode(ePicMode mode)
{
    m_PicMode = mode;
    // While moving, the label keeps the last picking mode. Callers therefore update m_moveMode
    // before calling this.
    if (!m_moveMode)
        LabelV->setText(pickModeText(mode));
}

Qt::CursorShape TFormColorMask::pickCursor() const
{
    // Move mode comes first because m_PicMode keeps its picking value underneath.
    if (m_moveMode)
        return Qt::OpenHandCursor;
    switch (m_PicMode) {
    case ePicMode::modePlus:
        return Qt::DragCopyCursor;
    case ePicMode::modeMinus:
        return Qt::ForbiddenCursor;
    case ePicMode::modeNomal:
        break;
    }
    return Qt::CrossCursor;
}

void TFormColorMask::updateCursors()
{
    PreviewLayer1->PaintBox1->setCursor(pickCursor());
    PreviewS->setCursor(pickCursor());
}

// ---- picking

void TFormColorMask::pickColor(uint32_t col)
{
    // The list decides how much must be redrawn: nothing, just its last entry, or everything.
    const CColorPickList::eUpdate upd = m_picks.pick(col, m_PicMode, CurRange());
    if (upd == CColorPickList::eUpdate::none)
        return;
    setCurColor(col);
    m_update = true;
    // Or-ed, so that a full render already asked for is not reduced to a partial one.
    m_updateAll = m_updateAll || upd == CColorPickList::eUpdate::full;
    UpdatePreview();
}

void TFormColorMask::PreviewSMouseDown(int x, int y)
{
    // Clicks on the margin around the picture are ignored. With m_box at (0, 48), y = 40 does
    // nothing and y = 50 reads row 2.
    if (!m_SrcVMTC || x < m_box.x || y < m_box.y || x >= m_box.x + m_box.w ||
        y >= m_box.y + m_box.h)
        return;
    pickColor(m_SrcVMTC->getColor(x - m_box.x, y - m_box.y));
}

void TFormColorMask::PreviewLayer1PaintBox1MouseDown(Qt::MouseButton button, int x, int y)
{
    if (m_moveMode) {
        PreviewLayer1->PaintBox1MouseDown(button, x, y);
        return;
    }
    if (button != Qt::LeftButton || !PreviewLayer1->Attached())
        return;
    const TPreviewFrame &f = *PreviewLayer1;
    // Negative offsets must be refused before scaling: integer division rounds toward zero, so -1
    // * 100 / 200 would become column 0.
    const int32_t dx = x - f.DstLeft(), dy = y - f.DstTop();
    if (dx < 0 || dy < 0 || f.DstWidth() <= 0 || f.DstHeight() <= 0)
        return;
    // From view to source pixels: with 400 source pixels shown across 200, dx = 50 reads column
    // 100. Multiplying first keeps the precision.
    const int32_t sx = dx * f.SrcAdjWidth() / f.DstWidth();
    const int32_t sy = dy * f.SrcAdjHeight() / f.DstHeight();
    if (sx >= f.SrcTC().width() || sy >= f.SrcTC().height())
        return;
    pickColor(f.SrcTC().getColor(sx, sy));
}

void TFormColorMask::PreviewLayer1PaintBox1MouseMove(Qt::MouseButtons buttons, int x, int y)
{
    if (m_moveMode)
        PreviewLayer1->PaintBox1MouseMove(buttons, x, y);
}

void TFormColorMask::PreviewLayer1PaintBox1MouseUp()
{
    // Drag is tested too, so a drag begun with Shift+Ctrl still ends when the keys are released
    // before the button.
    if (m_moveMode || PreviewLayer1->Drag)
        PreviewLayer1->PaintBox1MouseUp();
}

void TFormColorMask::RadioGroupMClick(int item)
{
    if (item < 0 || item > kColorMaskMoveItem)
        return;
    // Needed for ButtonResetClick, which calls this without a click. setChecked does not emit
    // idClicked, so there is no recursion.
    if (QAbstractButton *b = RadioGroupMButtons->button(item))
        b->setChecked(true);
    m_moveMode = item == kColorMaskMoveItem;
    if (!m_moveMode)
        setCurPicMode(ePicMode(item));
    updateCursors();
}

// Maps held keys to a temporary mode: Shift adds, Ctrl removes, both together move, none starts
// anew. It works only while the first radio button is checked; any other choice there wins over
// the keys.
void TFormColorMask::modifiersChanged(Qt::KeyboardModifiers mods)
{
    if (RadioGroupMButtons->checkedId() != 0)
        return;
    const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
    m_moveMode = shift && ctrl;
    if (!m_moveMode)
        setCurPicMode(shift  ? ePicMode::modePlus
                      : ctrl ? ePicMode::modeMinus
                             : ePicMode::modeNomal);
    updateCursors();
}

namespace {
// The modifiers after a key event: a modifier key's own press or release is not always in them.
Qt::KeyboardModifiers modifiersAfter(const QKeyEvent *ev, bool down)
{
    Qt::KeyboardModifiers mods = ev->modifiers();
    const Qt::KeyboardModifier own = ev->key() == Qt::Key_Shift     ? Qt::ShiftModifier
                                     : ev->key() == Qt::Key_Control ? Qt::ControlModifier
                                                                    : Qt::NoModifier;
    // If Ctrl goes down while Shift is held and the event reports only Shift, adding Ctrl here
    // gives both, and modifiersChanged enters move mode.
    if (own != Qt::NoModifier)
        mods.setFlag(own, down);
    return mods;
}
} // namespace

void TFormColorMask::keyPressEvent(QKeyEvent *ev)
{
    // The mode follows the key first; the base class still gets every key afterwards.
    modifiersChanged(modifiersAfter(ev, true));
    TDialogBaseForm::keyPressEvent(ev);
}

void TFormColorMask::keyReleaseEvent(QKeyEvent *ev)
{
    modifiersChanged(modifiersAfter(ev, false));
    TDialogBaseForm::keyReleaseEvent(ev);
}

bool TFormColorMask::eventFilter(QObject *watched, QEvent *ev)
{
    const bool onSource = watched == PreviewLayer1->PaintBox1;
    if (!onSource && watched != PreviewS)
        return TDialogBaseForm::eventFilter(watched, ev);
    // Only read in the mouse cases below; for other event types the pointer is not what the cast
    // says.
    auto *me = static_cast<QMouseEvent *>(ev);
    switch (ev->type()) {
    case QEvent::MouseButtonPress: {
        const QPoint pt = me->position().toPoint();
        if (onSource)
            PreviewLayer1PaintBox1MouseDown(me->button(), pt.x(), pt.y());
        else if (me->button() == Qt::LeftButton)
            PreviewSMouseDown(pt.x(), pt.y());
        // True ends the event here, so the paint box does not handle the same press a second time.
        return true;
    }
    case QEvent::MouseMove:
        if (onSource) {
            const QPoint pt = me->position().toPoint();
            PreviewLayer1PaintBox1MouseMove(me->buttons(), pt.x(), pt.y());
        }
        return true;
    case QEvent::MouseButtonRelease:
        if (onSource)
            PreviewLayer1PaintBox1MouseUp();
        return true;
    default:
        return TDialogBaseForm::eventFilter(watched, ev);
    }
}

// ---- tolerance, display and source

void TFormColorMask::ValueChange(QObject *Sender)
{
    // Setting one control fires the other's OnChange; the flag stops them from calling each other
    // back.
    if (UpdateValue)
        return;
    UpdateValue = true;
    if (Sender == TrackR)
        NumR->setPosition(TrackR->Position());
    else
        TrackR->setPosition(NumR->Position());
    UpdateValue = false;
    // Rendering waits until the value settles: each real change notes the time and restarts the
    // timer, so a trackbar drag does not render at every step.
    if (m_picks.setLastTolerance(CurRange())) {
        LastTime = timeGetTime();
        Timer1->start();
    }
}

void TFormColorMask::Timer1Timer()
{
    // A coarse QTimer may fire up to 5% early, here after about 475 ms. The timer is repeating and
    // not yet stopped, so the next tick does the work.
    if (timeGetTime() - LastTime < kToleranceDelay)
        return;
    Timer1->stop();
    m_update = m_updateAll = true;
    UpdatePreview();
}

void TFormColorMask::ComboBoxSChange()
{
    // The display choice only changes how the mask is shown; the mask itself is not rendered
    // again.
    rebuildPreviewPicture();
    PreviewS->update();
}

void TFormColorMask::PreviewLayer1ComboBox1Change()
{
    // Nothing is bound before SetParams, so there is no source to rebuild.
    if (!m_paper)
        return;
    if (!buildReducedSource()) {
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        return;
    }
    // The picks are kept, but their mask belongs to the old source and must be rendered from the
    // first entry on.
    m_update = m_updateAll = true;
    UpdatePreview();
}

// Returns mode, tolerance and picks to their starting state; the chosen source and display stay.
// The tolerance is set before the list is reset because reset takes it from CurRange.
void TFormColorMask::ButtonResetClick()
{
    RadioGroupMClick(0);
    setCurRange(kDefaultTolerance);
    const TStroke *stroke = m_paper ? m_paper->getActiveStroke() : nullptr;
    const uint32_t drawColor = stroke ? stroke->strokeDrawColor() : 0xFF000000u;
    m_picks.reset(drawColor, CurRange());
    setCurColor(drawColor);
    m_update = m_updateAll = true;
    UpdatePreview();
}

// ---- the preview

void TFormColorMask::renderPreview(bool full)
{
    // Entries are rendered in order onto m_alphaCh. A full pass clears the mask and replays them
    // all; a partial pass puts only the last one on top of what is there.
    const std::span<const SPicCol> all = m_picks.entries();
    if (full)
        m_alphaCh.PixelFill(0);
    // Leaving here on an empty list also protects last(1), which needs at least one entry.
    if (!m_SrcVMTC || all.empty())
        return;
    m_cm.Rendering(full ? all : all.last(1));
}

void TFormColorMask::UpdatePreview()
{
    if (!m_update)
        return;
    if (m_updateAll) {
        renderPreview(true);
    } else {
        // A pick in the new mode replaces the selection, so the old mask is cleared before its
        // single entry is rendered. Add and remove build on the existing mask.
        if (m_PicMode == ePicMode::modeNomal)
            m_alphaCh.PixelFill(0);
        renderPreview(false);
    }
    // Both flags are cleared together, so the next pick can again be a partial render.
    m_update = m_updateAll = false;
    rebuildPreviewPicture();
    PreviewS->update();
}

void TFormColorMask::rebuildPreviewPicture()
{
    makeColorRangePreview(m_SrcTC, m_alphaCh, CurDisplay(), m_PreTC);
}

void TFormColorMask::FormPaintS(QPainter &p)
{
    p.drawImage(m_box.x, m_box.y, viewOf(m_PreTC));
}

void TFormColorMask::FormPaintC(QPainter &p)
{
    p.drawImage(0, 0, viewOf(m_PicTC));
}

void TFormColorMask::ButtonOKClick()
{
    TDialogBaseForm::ButtonOKClick();
    // Stored on OK for the next SetParams, which restores source, display and tolerance from it.
    colorRangeSettings() = {CurRange(), CurDisplay(), CurTarget()};
}

// ---- the command

bool selectColorRangeCmd(TPaper &paper, TFlowImage *flow, int32_t idx)
{
    // A paper without an owner skips this test and goes on.
    IPaperOwner *dw = paper.owner();
    if (dw && !dw->canAcceptEditCmd(true, false, true))
        return false;
    const CLayerData *ld = paper.getLayerData(idx);
    sRect eff;
    // eff is only a by-product here; what counts is whether the layer and the active mask leave
    // any area to work on. This is settled before a dialog is built.
    if (!ld || !ld->imageTC ||
        !getEffectRect(ld->imageTC.get(), ld->viewPos, paper.getActiveMaskData(), eff)) {
        showWarning(u8("有効な選択範囲がありません"));
        return false;
    }
    return runReportingErrors([&] {
        TFormColorMask dialog;
        // SetParams has shown its own memory warning where that was the cause, so this just gives
        // up.
        if (!dialog.SetParams(dw, flow, idx))
            return false;
        dialog.FilterBegin();
        if (doShowModal(dialog) != kavrin::mrOk)
            return false;
        SColorMask param;
        std::span<const SPicCol> pcol;
        // pcol points into the dialog, which stays in scope until applyColorRange has returned.
        dialog.GetParameter(param, pcol);
        return applyColorRange(paper, flow, idx, -1, param, pcol, true);
    });
}
