/*
 * Runs the text tool's dialog: it turns the controls into a font, renders the memo's text into the
 * active flow's alpha as coverage, and either shows that coverage in colour over a copy of the
 * canvas or commits it as a stroke. Control changes lead to refresh, except that switching the
 * preview off restores the view. The preview lives in previewTC, while dirty and dirtyRect
 * remember where the view shows it, so that it can be erased later. The flow alpha and the zoom
 * caches belong to the document, so they are cleared or rebuilt when the window goes. FormCreate
 * has to succeed before the rest is used.
 */
#include "windows/text/font_window.h"

#include "core/image/canvas.h"
#include "core/image/channel.h"
#include "core/mask/mask_manager.h"
#include "core/pixel/pixel.h"
#include "core/profile/app_profile.h"
#include "document/edit/edit_ops.h"
#include "document/events/event_manager.h"
#include "document/events/event_record_guard.h"
#include "document/paper/flow_image.h"
#include "document/paper/paper.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "document/view/view_geometry.h"
#include "document/view/view_present.h"
#include "document/view/zoom_cache.h"
#include "paint/render/legacy_dabs.h"
#include "paint/render/stroke_context.h"
#include "paint/stroke/stroke.h"
#include "paint/text/text_glyphs.h"
#include "platform/desktop/messages.h"
#include "platform/desktop/window_message.h"
#include "platform/widgets/window_fit.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/num_mngr.h"
#include "ui/graphics/appearance.h"
#include "windows/docwin/draw_window.h"
#include "windows/shell_host.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <new>

namespace {

constexpr int kClientW = 376, kClientH = 253;
constexpr int kMinClientW = 384, kMinClientH = 256;

CAppProfile *profile()
{
    return gAppProfile.get();
}

// Runs the preview's colour through the plain puts, whatever the stroke pipeline installed,
// and puts the pipeline's puts back however the scope is left. A text painted while a
// selection exists is committed through the selection's mask, so its preview is clipped
// by it too.
class CPlainPuts
{
  public:
    explicit CPlainPuts(bool masked) : m_canvasPut(gCanvasPutAt), m_colourPut(pixelPutAlpha)
    {
        // Comes before the choice below, which depends on gCurrentMask.
        refreshMaskGlobals();
        gCanvasPutAt = masked && CMaskData::hasMask(gCurrentMask) ? pixelPutMasked : pixelPutPlain;
    }
    // Only the canvas put is restored by hand; the colour put is left to the destructor of
    // m_colourPut.
    ~CPlainPuts() { gCanvasPutAt = m_canvasPut; }
    // A copy would write the saved put back a second time, possibly over one installed since.
    CPlainPuts(const CPlainPuts &) = delete;
    CPlainPuts &operator=(const CPlainPuts &) = delete;

  private:
    fptrStrokePutTC m_canvasPut;
    StrokeColorPutSwap m_colourPut;
};

// The interface font's face and size in points, for a profile that holds none.
void interfaceFontDefaults(QString &face, int32_t &points)
{
    QFont f;
    // On failure the arguments stay as they were, so the caller has to fill in its fallbacks
    // first.
    if (!pickInterfaceFont(f, SHIFTJIS_CHARSET))
        return;
    face = f.family();
    // Qt reports a pixel size of -1 for a font that was set in points; 12 stands in then.
    const int px = f.pixelSize() > 0 ? f.pixelSize() : 12;
    // Converts at 96 pixels and 72 points to the inch, and the added 48 rounds to the nearest
    // point: 13 pixels give (936 + 48) / 96 = 10, where plain division would give 9.
    points = std::max(1, (px * 72 + 48) / 96);
}

} // namespace

intptr_t textPosParam(const sPos &pos)
{
    // Each coordinate has to fit a signed 16-bit value. The step through uint16_t keeps a negative
    // x from spreading its sign bits into y: x = -1, y = 2 gives 0x0002FFFF, which event() takes
    // apart again.
    return intptr_t((uint32_t(uint16_t(int16_t(pos.y))) << 16) | uint16_t(int16_t(pos.x)));
}

sPos textPositionAt(const TDrawWindow &window, const sPos &client)
{
    sPos canvas;
    window.convToCanvasPos(canvas, client);
    return canvas;
}

std::unique_ptr<TFontWindow> TFontWindow::create(TDrawWindow *target, QWidget *owner)
{
    TDrawWindow *dw = mainForm().activeWindow();
    if (!dw)
        dw = target;
    if (!dw || !dw->paper)
        return nullptr;
    std::unique_ptr<TFontWindow> w(new TFontWindow(dw, owner));
    // A window that fails here is destroyed at once. Its dirty flag is still false, so the
    // destructor's restoreView returns without painting.
    if (!w->FormCreate())
        return nullptr;
    return w;
}

// The preview canvas is not made here but in FormCreate, which can answer false when there is no
// memory for it.
TFontWindow::TFontWindow(TDrawWindow *target, QWidget *owner)
    : TDialogBaseForm(owner), targetDW(target)
{
    setWindowTitle(QString::fromUtf8("文字入力"));
    setSizeGripEnabled(true);
    buildControls();
}

TFontWindow::~TFontWindow()
{
    // Goes before previewTC is released, since restoreView paints through it. After done() has
    // restored the view this does nothing, because dirty is already false; it matters when the
    // window is destroyed without having been closed.
    if (result() != kavrin::mrOk)
        restoreView();
    if (targetDW && targetDW->paper && m_cachesFromPreview) {
        // The zoom caches still hold the preview's pixels (a text made a selection, or it was
        // committed elsewhere than it was previewed): they follow the display image again.
        updateZoomCache(*targetDW->paper);
        targetDW->invalidate(false);
    }
    previewTC.reset();
    // The flow outlives this window, so the text's coverage is not left behind in it, whatever the
    // result was.
    if (targetDW && targetDW->flow())
        targetDW->flow()->alpha().PixelFill(0);
}

void TFontWindow::buildControls()
{
    auto label = [this](const char *text, QWidget *buddy) {
        auto *l = new QLabel(QString::fromUtf8(text), this);
        if (buddy)
            l->setBuddy(buddy);
        // layoutControls finds the labels by their position in this vector, so a label added
        // between others shifts the indexes used there.
        labels.push_back(l);
        return l;
    };
    auto numField = [this](TNumMngr *&model, TNumEdit *&edit, float lo, float hi, float def) {
        model = new TNumMngr(this);
        model->SetValues(nullptr, def, lo, hi);
        model->setValueDefault(def);
        model->Amount = 1;
        edit = new TNumEdit(this);
        edit->setFormatString(QStringLiteral("%1.0f"));
        edit->setAlignment(taRightJustify);
        edit->setAssociate(model);
        // Attached after the range and default are set, so that building the field does not
        // already run EditChange.
        model->OnChange = [this](QObject *) {
            if (!m_updating)
                EditChange();
        };
    };
    ComboBox1 = new QComboBox(this);
    ComboBox2 = new QComboBox(this);
    numField(NumSize, EdtSize, 1, 999, 12);
    numField(NumSpacing, EdtSpacing, -999, 999, 0);
    numField(NumLeading, EdtLeading, -999, 999, 0);
    NumOpaque = new TNumMngr(this);
    NumOpaque->SetValues(nullptr, 100, 1, 100);
    NumOpaque->setValueDefault(100);
    label("フォント(&F)", ComboBox1);
    label("サイズ(&S)", EdtSize);
    label("pt", nullptr);
    label("字間(&T)", EdtSpacing);
    label("px", nullptr);
    label("行間(&L)", EdtLeading);
    label("px", nullptr);
    chkBoxItalic = new QCheckBox(QString::fromUtf8("斜体(&I)"), this);
    chkBoxBold = new QCheckBox(QString::fromUtf8("太字(&B)"), this);
    ChkVert = new QCheckBox(QString::fromUtf8("縦書き(&V)"), this);
    memoText = new QPlainTextEdit(this);
    memoText->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoText->setTabChangesFocus(true);
    chkBoxUseFont =
        new QCheckBox(QString::fromUtf8("選択されているフォントを使用して表示する(&D)"), this);
    chkBoxPreview = new QCheckBox(QString::fromUtf8("プレビュー(&P)"), this);
    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, EdtSize);
    setTabOrder(EdtSize, EdtSpacing);
    setTabOrder(EdtSpacing, EdtLeading);
    setTabOrder(EdtLeading, chkBoxItalic);
    setTabOrder(chkBoxItalic, chkBoxBold);
    setTabOrder(chkBoxBold, ChkVert);
    setTabOrder(ChkVert, memoText);
    setTabOrder(memoText, chkBoxUseFont);
    setTabOrder(chkBoxUseFont, chkBoxPreview);
    setTabOrder(chkBoxPreview, ButtonOK);
    setTabOrder(ButtonOK, ButtonCancel);

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_updating)
            ComboBox1Change();
    });
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_updating)
            ComboBox2Change();
    });
    connect(ChkVert, &QCheckBox::toggled, this, [this] {
        if (!m_updating)
            ChkVertClick();
    });
    for (QCheckBox *b : {chkBoxItalic, chkBoxBold})
        connect(b, &QCheckBox::toggled, this, [this] {
            if (!m_updating)
                refresh();
        });
    connect(chkBoxUseFont, &QCheckBox::toggled, this, [this] {
        if (!m_updating)
            chkBoxUseFontClick();
    });
    connect(chkBoxPreview, &QCheckBox::toggled, this, [this] {
        if (!m_updating)
            chkBoxPreviewClick();
    });
    connect(memoText, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_updating)
            memoTextChange();
    });
    // Key preview: the form sees every key of its controls first.
    for (QWidget *c : findChildren<QWidget *>())
        c->installEventFilter(this);
    setMinimumSize(kMinClientW, kMinClientH);
    setClientSize(kClientW, kClientH);
    layoutControls();
}

void TFontWindow::layoutControls()
{
    const int w = width(), h = height();
    // Row one: the face and its character sets.
    labels[0]->setGeometry(8, 11, 64, 16);
    // The width is what remains after 72 on the left, a gap of 4 and 120 on the right: at a width
    // of 384 this box runs from 72 to 260 and the next one starts at 264.
    ComboBox1->setGeometry(72, 8, w - 196, 22);
    ComboBox2->setGeometry(w - 120, 8, 112, 22);
    // Row two: size, spacing, leading with their units.
    labels[1]->setGeometry(8, 39, 64, 16);
    EdtSize->setGeometry(72, 36, 48, 22);
    labels[2]->setGeometry(124, 39, 20, 16);
    labels[3]->setGeometry(148, 39, 44, 16);
    EdtSpacing->setGeometry(192, 36, 44, 22);
    labels[4]->setGeometry(240, 39, 20, 16);
    labels[5]->setGeometry(262, 39, 44, 16);
    EdtLeading->setGeometry(306, 36, 44, 22);
    labels[6]->setGeometry(354, 39, 20, 16);
    // Row three: the style.
    chkBoxItalic->setGeometry(8, 64, 96, 20);
    chkBoxBold->setGeometry(108, 64, 96, 20);
    ChkVert->setGeometry(208, 64, 120, 20);
    // The memo takes what the three bottom rows leave.
    memoText->setGeometry(8, 92, w - 16, std::max(0, h - 156));
    // The memo above ends at h - 64, which leaves a gap of 8 before this box: at a height of 256
    // it ends at 192 and the box starts at 200. A change to the bottom rows has to be carried into
    // the memo's h - 156 as well.
    chkBoxUseFont->setGeometry(8, h - 56, w - 16, 20);
    chkBoxPreview->setGeometry(8, h - 28, 120, 20);
    ButtonOK->setGeometry(w - 192, h - 28, 88, 22);
    ButtonCancel->setGeometry(w - 96, h - 28, 88, 22);
}

void TFontWindow::resizeEvent(QResizeEvent *ev)
{
    TDialogBaseForm::resizeEvent(ev);
    layoutControls();
}

bool TFontWindow::FormCreate()
{
    TPaper &paper = *targetDW->paper;
    if (paper.m_paperSize.x <= 0 || paper.m_paperSize.y <= 0)
        return false;
    try {
        previewTC = std::make_unique<TMTC>(paper.m_paperSize);
        // A canvas of another size is treated as a failed allocation, because the copies and blits
        // below count on the paper's full size.
        if (previewTC->width() != paper.m_paperSize.x || previewTC->height() != paper.m_paperSize.y)
            throw std::bad_alloc();
    } catch (const std::bad_alloc &) {
        // The window does not open without its preview, and the person is told why.
        previewTC.reset();
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        return false;
    }
    dirty = false;
    formFont = font();
    curFont.Name = formFont.family();
    loadSettings();
    fitFormToScreen(this);
    layoutControls();
    // Vertical writing is not among the stored settings, so the window opens with the horizontal
    // list.
    fillFaceList();
    ++m_updating;
    // MatchFixedString ignores case here, so a stored name that differs only in case is still
    // found. A face that is no longer installed gives -1, and the first entry is selected instead.
    const int i = ComboBox1->findText(faceName, Qt::MatchFixedString);
    ComboBox1->setCurrentIndex(i >= 0 ? i : 0);
    --m_updating;
    // The index was set with the handlers muted, so the steps that depend on the face are run by
    // hand. With the preview stored as on, this already draws, which is why previewTC has to exist
    // by now.
    ComboBox1Change();
    applyFont();
    memoText->setFocus();
    return true;
}

void TFontWindow::loadSettings()
{
    QString defFace = formFont.family();
    int32_t defPoints = 9;
    interfaceFontDefaults(defFace, defPoints);
    faceName = defFace;
    pointNum = defPoints;
    charSet = SHIFTJIS_CHARSET;
    const CAppProfile *p = profile();
    if (!p)
        return;
    if (p->fontDlgPos.x > 0 && p->fontDlgPos.y > 0)
        move(p->fontDlgPos.x, p->fontDlgPos.y);
    // Zero or less counts as nothing stored, and smaller sizes are raised to the minimum: 300 by
    // 400 becomes 384 by 400.
    if (p->fontDlgSize.x > 0 && p->fontDlgSize.y > 0)
        resize(std::max(p->fontDlgSize.x, kMinClientW), std::max(p->fontDlgSize.y, kMinClientH));
    if (!p->fontFace.isEmpty())
        faceName = p->fontFace;
    if (p->fontPoint > 0)
        pointNum = p->fontPoint;
    // Zero is a real code, the one for Latin, so only a negative value counts as unset, unlike the
    // point size above.
    if (p->fontCharset >= 0)
        charSet = uint8_t(p->fontCharset);
    spacing = p->fontSpacing;
    leading = p->fontLeading;
    enbPreview = p->fontPreview;
    // Without the guard, setting the memo's text would run refresh, which would overwrite
    // pointNum, spacing and leading with the number fields' old values before the three lines
    // below could store the loaded ones.
    ++m_updating;
    memoText->setPlainText(p->fontText);
    NumSize->setValue(float(pointNum));
    NumSpacing->setValue(float(spacing));
    NumLeading->setValue(float(leading));
    chkBoxItalic->setChecked(p->fontItalic);
    chkBoxBold->setChecked(p->fontBold);
    chkBoxUseFont->setChecked(p->fontUseFont);
    chkBoxPreview->setChecked(p->fontPreview);
    --m_updating;
}

// The face, character set and numbers come from the members that the handlers and refresh keep
// current, while the text and the check boxes are read directly from the controls.
void TFontWindow::saveSettings()
{
    CAppProfile *p = profile();
    if (!p)
        return;
    p->fontDlgPos = {x(), y()};
    p->fontDlgSize = {width(), height()};
    p->fontFace = faceName;
    p->fontPoint = pointNum;
    p->fontText = memoText->toPlainText();
    p->fontSpacing = spacing;
    p->fontLeading = leading;
    p->fontCharset = charSet;
    p->fontItalic = chkBoxItalic->isChecked();
    p->fontBold = chkBoxBold->isChecked();
    p->fontUseFont = chkBoxUseFont->isChecked();
    p->fontPreview = chkBoxPreview->isChecked();
}

// ---- lists

void TFontWindow::fillFaceList()
{
    // Clearing and filling move the combo box's current index, which would look like a choice of
    // face. The caller selects the right entry afterwards.
    ++m_updating;
    ComboBox1->clear();
    ComboBox1->addItems(fontFaceList(ChkVert->isChecked()));
    --m_updating;
}

void TFontWindow::fillCharsetList()
{
    ++m_updating;
    // This vector and ComboBox2 have to keep the same order, because selectedCharset looks up a
    // row by its index.
    charsets = fontCharsetList(faceName);
    ComboBox2->clear();
    for (const SFontCharset &c : charsets)
        ComboBox2->addItem(c.name, int(c.code));
    // The first row is Japanese when the face writes it. With no rows the index is -1, and charSet
    // becomes DEFAULT_CHARSET.
    ComboBox2->setCurrentIndex(charsets.empty() ? -1 : 0);
    charSet = selectedCharset(charsets, ComboBox2->currentIndex());
    --m_updating;
}

void TFontWindow::ComboBox1Change()
{
    faceName = ComboBox1->currentText();
    fillCharsetList();
    // Asked after fillCharsetList, because the test needs the character set that belongs to the
    // new face.
    const bool vertical = fontFamilyExists(QLatin1Char('@') + faceName, charSet);
    // Muted because unchecking the box would otherwise run ChkVertClick, which rebuilds the face
    // list in the middle of this change.
    ++m_updating;
    ChkVert->setEnabled(vertical);
    if (!vertical)
        ChkVert->setChecked(false);
    --m_updating;
    refresh();
}

void TFontWindow::ComboBox2Change()
{
    charSet = selectedCharset(charsets, ComboBox2->currentIndex());
    refresh();
}

void TFontWindow::ChkVertClick()
{
    const QString keep = faceName;
    fillFaceList();
    const int i = ComboBox1->findText(keep, Qt::MatchFixedString);
    ++m_updating;
    ComboBox1->setCurrentIndex(i >= 0 ? i : 0);
    --m_updating;
    // A face that is still listed needs only a refresh, which keeps the chosen character set;
    // ComboBox1Change would put it back to the first row.
    if (i < 0)
        ComboBox1Change(); // the face is gone: the first one takes its place
    else
        refresh();
}

void TFontWindow::EditChange()
{
    refresh();
}

void TFontWindow::memoTextChange()
{
    refresh();
}

void TFontWindow::chkBoxUseFontClick()
{
    refresh();
}

void TFontWindow::chkBoxPreviewClick()
{
    enbPreview = chkBoxPreview->isChecked();
    if (enbPreview)
        refresh();
    else {
        restoreView();
        applyFont();
    }
}

bool TFontWindow::DroppedDown() const
{
    return ComboBox1->view()->isVisible() || ComboBox2->view()->isVisible();
}

// ---- the font

void TFontWindow::applyFont()
{
    // The at sign goes only into the name given to the renderer. faceName stays plain, since it is
    // compared with the list entries and stored in the profile.
    curFont.Name = ChkVert->isChecked() ? QLatin1Char('@') + faceName : faceName;
    curFont.setSize(pointNum);
    curFont.Charset = charSet;
    curFont.Style = uint8_t((chkBoxItalic->isChecked() ? fsItalic : 0) |
                            (chkBoxBold->isChecked() ? fsBold : 0));
    // The memo gets the plain face name even for vertical writing, so the text stays horizontal
    // while it is edited. Italic and bold are carried over, spacing and leading are not.
    if (chkBoxUseFont->isChecked()) {
        QFont f(faceName);
        f.setPointSize(std::clamp(pointNum, 1, 999));
        f.setItalic(chkBoxItalic->isChecked());
        f.setBold(chkBoxBold->isChecked());
        memoText->setFont(f);
    } else {
        memoText->setFont(formFont);
    }
}

void TFontWindow::refresh()
{
    // The number fields are read again on each call, so the handlers need not pass on what
    // changed. This comes before the branch, as both ways use pointNum through applyFont.
    pointNum = int32_t(NumSize->Value());
    spacing = int32_t(NumSpacing->Value());
    leading = int32_t(NumLeading->Value());
    if (enbPreview)
        drawPreview();
    else
        applyFont();
}

QString TFontWindow::textForRender() const
{
    QString t = memoText->toPlainText();
    // Existing pairs are first reduced to a single LF; otherwise the next step would turn CR LF
    // into CR CR LF.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(u'\n', QLatin1String("\r\n"));
    return t;
}

int32_t TFontWindow::renderText(sBox &box, LOGFONTW &lf)
{
    TPaper &paper = *targetDW->paper;
    TFlowImage *flow = paper.getActiveFlow();
    // The callers treat a count of zero or less as nothing to draw. In this case box and lf are
    // left unfilled and must not be read.
    if (!flow)
        return -1;
    STextRenderParam prm;
    prm.window = targetDW;
    prm.font = curFont;
    prm.text = textForRender();
    prm.channel = &flow->alpha();
    // dstPos is a canvas position, but the coverage lies in the active layer's coordinates, so a
    // moved layer needs the conversion. The box goes back in layer coordinates too.
    const sPos lp = convVramPosToLayerPos(paper, paper.ActiveLayer(), dstPos);
    prm.startX = lp.x;
    prm.startY = lp.y;
    prm.letterSpacing = spacing;
    prm.lineSpacing = leading;
    const int32_t n = renderTextToChannel(prm);
    box = prm.box;
    lf = prm.logFont;
    return n;
}

// ---- the preview

void TFontWindow::setDstPos(const sPos &pos)
{
    dstPos = pos;
    if (enbPreview)
        drawPreview();
}

void TFontWindow::drawPreview()
{
    applyFont();
    // Deleting the last character ends up here, and the text shown before is erased.
    if (memoText->toPlainText().isEmpty()) {
        restoreView();
        return;
    }
    TPaper &paper = *targetDW->paper;
    TFlowImage *flow = paper.getActiveFlow();
    if (!flow || !previewTC)
        return;
    const sSize size = paper.m_paperSize;
    // Each preview starts from a new copy of the display image, so the text drawn last time does
    // not remain under the new one.
    previewTC->copyArea(paper.vram(), {0, 0}, {0, 0, size.x, size.y});
    sBox box;
    LOGFONTW lf;
    if (renderText(box, lf) <= 0) {
        restoreView();
        targetDW->invalidate(false);
        return;
    }
    const int32_t idx = paper.ActiveLayer();
    const sPos o = getLayerOfs(paper, idx);
    const TStroke *stroke = mainForm().Stroke();
    {
        // A text made a selection is not clipped by the selection it replaces.
        CPlainPuts plain(!trgtMask);
        // The layer offset picks where the coverage is read: with an offset of (10, 0), canvas
        // pixel (0, 0) takes the coverage at (10, 0) of the layer. The enclosing block ends right
        // after this, so the pipeline's puts are back before the caches and the view are updated.
        drawColorThroughChannel(*previewTC, flow->alpha(), {0, 0}, {o.x, o.y, size.x, size.y},
                                stroke ? stroke->m_drawColor : 0u,
                                stroke ? stroke->OpaqueDWORD() : 255u, false);
    }
    updateZoomCache(paper, {0, 0, size.x, size.y}, *previewTC);
    // Set as soon as the caches hold preview pixels, so that the destructor knows to rebuild them
    // if nothing else has.
    m_cachesFromPreview = true;
    const sPos c = convLayerPosToVramPos(paper, idx, box.pos());
    showPreview({c.x, c.y, box.w, box.h});
}

void TFontWindow::showPreview(const sBox &canvasBox)
{
    TPaper &paper = *targetDW->paper;
    sRect area = boxToRect(canvasBox);
    if (nowSmoothZoom(paper)) {
        // The smoothed view spreads the text past its box: the covered area is measured.
        sRect covered{};
        TFlowImage *flow = paper.getActiveFlow();
        // The measured rectangle is in layer coordinates and is moved back by the layer offset
        // below before it is joined with dirtyRect, which holds canvas pixels.
        const bool has = flow && flow->alpha().findRect(covered);
        if (!has && !dirty)
            return;
        if (has) {
            const sPos o = getLayerOfs(paper, paper.ActiveLayer());
            rectOffset(covered, -o.x, -o.y);
        }
        area = has ? covered : dirtyRect;
        if (has && dirty)
            rectUnion(area, dirtyRect);
        dirty = area.x1 > area.x0 && area.y1 > area.y0;
        dirtyRect = has ? covered : sRect{};
    } else {
        // The previous place of the text is painted too, so that a moved text leaves nothing.
        if (dirty)
            rectUnion(area, dirtyRect);
        // The joined area is painted, but only the new box is remembered: a text moved from x 10
        // to 50 over to x 30 to 90 repaints 10 to 90 and keeps 30 to 90.
        dirty = true;
        dirtyRect = boxToRect(canvasBox);
    }
    paintPreview(rectToBox(area));
}

void TFontWindow::paintPreview(const sBox &box)
{
    TMTC *dc = targetDW->viewSurface();
    if (!dc || !previewTC)
        return;
    // The order matters: the blit overwrites the surface, so the ants are drawn after it to stay
    // on top.
    targetDW->EraseBrushGhost();
    blitPreview(box);
    targetDW->showAnts(*dc);
}

void TFontWindow::repaintPreview(const TDrawWindow &window)
{
    // A result other than 0 means that the window has been closed, and its preview must not come
    // back over the view. blitPreview is called directly, so the brush ghost and the ants are not
    // touched here.
    if (&window == targetDW && dirty && result() == 0)
        blitPreview(rectToBox(dirtyRect));
}

void TFontWindow::blitPreview(const sBox &box)
{
    TPaper &paper = *targetDW->paper;
    TMTC *dc = targetDW->viewSurface();
    sBox b = box;
    // The clipping works on a copy of the box, and a box wholly outside the paper draws nothing.
    if (!dc || !previewTC || !boxClipToSize(b, paper.m_paperSize))
        return;
    // The first match decides: with bVisReverse set, updateViewREV is used even if the paper is
    // also turned. The last two cases are reached only for an unturned view at a simple zoom
    // without smoothing, and if prepareMixView answers false nothing is drawn.
    if (paper.bVisReverse)
        updateViewREV(paper, dc, *previewTC, b);
    else if (nowSmoothZoom(paper) || !isZoomSimple(paper) || paper.m_degree != 0)
        updateViewROT(paper, dc, *previewTC, b);
    else if (paper.bVisCanvasCol)
        updateViewSTD(paper, *dc, *previewTC, b);
    else if (prepareMixView(paper))
        updateViewMixSTD(paper, dc, paper.mixTC(), *previewTC, b);
}

void TFontWindow::restoreView(const sBox *box)
{
    if (!dirty || !previewTC || !targetDW || !targetDW->paper)
        return;
    TPaper &paper = *targetDW->paper;
    const sSize size = paper.m_paperSize;
    // With the display image copied over the preview, the same painting path that showed the text
    // now shows the canvas without it.
    previewTC->copyArea(paper.vram(), {0, 0}, {0, 0, size.x, size.y});
    if (TFlowImage *flow = paper.getActiveFlow())
        flow->alpha().PixelFill(0);
    const sBox b = box ? *box : sBox{0, 0, size.x, size.y};
    // The smoothed and reduced views read the zoom caches, which the preview drew into.
    updateZoomCache(paper, b);
    // After a partial restore the caches outside the box may still hold preview pixels, so the
    // flag stays set.
    if (!box)
        m_cachesFromPreview = false;
    paintPreview(b);
    dirty = false;
}

// ---- closing

void TFontWindow::ButtonOKClick()
{
    TDialogBaseForm::ButtonOKClick();
    TDrawWindow *dw = mainForm().activeWindow();
    if (!dw)
        dw = targetDW;
    TStroke *stroke = mainForm().Stroke();
    // The text is committed only into the document it was previewed on; if another one has become
    // active, nothing is drawn.
    if (!dw || dw != targetDW || !stroke)
        return;
    dw->syncObjects();
    TPaper &paper = *dw->paper;
    TFlowImage *flow = paper.getActiveFlow();
    if (!flow)
        return;
    const int32_t idx = paper.ActiveLayer();
    stroke->m_drawLayer = idx;
    prepareStrokeForPaper(*stroke, &paper);
    applyFont();
    sBox box;
    LOGFONTW lf;
    // The coverage is rendered again here and not taken from the preview, because with the preview
    // off nothing has been laid into the flow yet.
    if (renderText(box, lf) > 0) {
        CEventMngr &ev = paper.eventMngr();
        CEventRecordGuard guard(ev);
        const sPos lp = convVramPosToLayerPos(paper, idx, dstPos);
        // When nothing is being recorded this counts as success and the drawing goes ahead.
        // Otherwise the event is pushed before doFontDraw, and a failed push stops the drawing, so
        // that no text lands on the layer without its record. The casts to 16 bits fit, since both
        // fields are limited to -999 to 999.
        const bool recorded =
            !ev.isRecording() ||
            ev.pushEventAlphaFont(idx, paper.getActiveMaskIndex(), flow->alpha(), lp, 0,
                                  textForRender(), lf, int16_t(spacing), int16_t(leading),
                                  uint8_t(trgtMask ? 17 : 16));
        if (recorded && dw->doFontDraw(*stroke, box, trgtMask, true)) {
            guard.commit();
            dw->setModified(true);
        }
        paper.setFlow(*flow, idx, true);
    }
    saveSettings();
}

void TFontWindow::done(int r)
{
    // After OK the view is not restored here; the destructor rebuilds the zoom caches if they
    // still come from the preview.
    if (r != kavrin::mrOk) {
        if (targetDW && targetDW->paper && dirty)
            updateZoomCache(*targetDW->paper);
        restoreView();
    }
    saveSettings();
    TDialogBaseForm::done(r);
}

// ---- messages and keys

bool TFontWindow::event(QEvent *e)
{
    if (e->type() == TWindowMessageEvent::eventType()) {
        TMessage &m = static_cast<TWindowMessageEvent *>(e)->message();
        if (m.msg != kTextPosMessage)
            return TDialogBaseForm::event(e);
        const auto lp = uint32_t(m.lParam);
        // The casts to int16_t bring the sign back: 0x0002FFFF gives x = -1, y = 2.
        setDstPos({int16_t(lp & 0xFFFF), int16_t(lp >> 16)});
        return true;
    }
    return TDialogBaseForm::event(e);
}

bool TFontWindow::eventFilter(QObject *watched, QEvent *e)
{
    // A control other than the memo has its key presses shown to FormKeyDown first; an answer of
    // false lets the key go on to the control.
    if (e->type() == QEvent::KeyPress && watched != memoText)
        return FormKeyDown(static_cast<QKeyEvent *>(e)->key());
    // At this point a key press can only be the memo's. Esc alone is taken from it, so Enter still
    // reaches the text.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape)
        return FormKeyDown(Qt::Key_Escape);
    return TDialogBaseForm::eventFilter(watched, e);
}

bool TFontWindow::FormKeyDown(int key)
{
    // While a list is open, Enter and Esc belong to it, to pick an entry or close it, and must not
    // close the window.
    if (DroppedDown())
        return false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Goes through the button, so the key takes the same path as a mouse click.
        ButtonOK->click();
        return true;
    }
    if (key == Qt::Key_Escape) {
        ButtonCancel->click();
        return true;
    }
    return false;
}
