/*
 * Builds the layer forms by hand from fixed coordinates and moves values between their fields and
 * the callers' records. Each numeric field is a TNumMngr shown by an edit and, for percentages,
 * mirrored by a track bar, so the code reads and writes the number model and not the widgets. The
 * runners at the end go through runDialog: build the form, fill it, show it, and read it back
 * after OK. Filling also draws the preview for the property forms, and its result decides whether
 * the form is shown at all.
 */
#include "app/dialogs/layer_dialogs.h"

#include "core/tiles/block_channel.h"
#include "core/tiles/block_layer_image.h"
#include "document/edit/edit_ops.h"
#include "document/paper/layer_blend_table.h"
#include "paint/brush/user_blend_modes.h"
#include "platform/desktop/messages.h"
#include "ui/dialogs/paint_box.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/trackbar.h"
#include "ui/graphics/appearance.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <memory>
#include <new>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// The colour list's plain names, in TNewLayerColorItem order.
const char *const kColorNames[kNewLayerColorCount] = {"白", "黒", "グレー"};

QLabel *label(QWidget *parent, const char *text, int x, int y, int w = 80)
{
    auto *l = new QLabel(u8(text), parent);
    l->setGeometry(x, y, w, 16);
    return l;
}

// The number is a child of owner, so it lives as long as the form and not just as long as the edit
// that shows it. It starts at 100, the full percentage.
TNumMngr *percentModel(QObject *owner)
{
    auto *num = new TNumMngr(owner);
    num->loadRange(0, 100, 100);
    return num;
}

// The edit only displays and edits num; several helpers here keep num as the value to read, so it
// has to exist before the edit is made.
TNumEdit *numEdit(QWidget *parent, TNumMngr *num, const QRect &r, const char *format)
{
    auto *e = new TNumEdit(parent);
    e->setGeometry(r);
    e->setAlignment(taRightJustify);
    e->setFormatString(QString::fromLatin1(format));
    e->setAssociate(num);
    return e;
}

// A track bar in box's place that mirrors num (0..100) as its position (0..1) both ways.
TGraphicTrackbar *percentTrack(TPaintBox *box, TNumMngr *num)
{
    // The paint box only marks the place. The bar goes into the same parent, so the box's geometry
    // can be used unchanged, and the box is then hidden beneath it.
    auto *track = new TGraphicTrackbar(box->parentWidget());
    const QRect r = box->geometry();
    track->SetBounds(r.x(), r.y(), r.width(), r.height());
    box->hide();
    // Set before the handlers exist, to match the 100 that percentModel starts with, so nothing is
    // raised back into num.
    track->setPosition(1.0f);
    // Both handlers share this flag, and shared ownership keeps it alive after this function
    // returns. Without it a move of the bar would set the number, which would set the bar again,
    // with rounding able to shift the place the user chose.
    auto syncing = std::make_shared<bool>(false);
    track->OnChange = [track, num, syncing](QObject *) {
        if (*syncing)
            return;
        *syncing = true;
        // A place of 0.25 becomes 25 per cent; the other handler divides by 100 to get back.
        num->setValue(track->Position() * 100);
        *syncing = false;
    };
    // This takes the number's OnChange slot, so assigning another handler to num later would cut
    // the bar off from typed values.
    num->OnChange = [track, num, syncing](QObject *) {
        if (*syncing)
            return;
        *syncing = true;
        track->setPosition(num->Value() / 100);
        *syncing = false;
    };
    return track;
}

// The wide range is a starting point: setUpPosition or setUpMask replaces it once the position is
// known.
TNumMngr *positionModel(QObject *owner)
{
    auto *num = new TNumMngr(owner);
    num->beginLoading();
    num->setValueMin(-10000);
    num->setValueMax(10000);
    num->endLoading();
    return num;
}

// The edits are bound to the numbers while the form is built, before any record arrives, so they
// are told to show the newly loaded value.
void setRange(TNumMngr &num, float lo, float hi, float value)
{
    num.loadRange(lo, hi, value);
    num.UpdateAssociates(nullptr);
}

} // namespace

// Items are added in enum order with no gaps, so an item's index is its TBlendMode. The forms cast
// currentIndex straight back, which sorting or filtering the list would break.
void fillBlendModeList(QComboBox &list)
{
    list.clear();
    for (int i = 0; i < kBlendModeCount; ++i) {
        QString name;
        getBlendModeName(TBlendMode(i), name);
        list.addItem(name);
    }
}

void CModeOpacityRows::createModeOpacityRows(QWidget *parent, QObject *owner, int labelX,
                                             int fieldX, int y, int listWidth, int trackWidth)
{
    StaticDrawMode = label(parent, "描画モード(&M)", labelX, y + 4);
    CmbDrawMode = new QComboBox(parent);
    CmbDrawMode->setGeometry(fieldX, y, listWidth, 22);
    StaticDrawMode->setBuddy(CmbDrawMode);
    fillBlendModeList(*CmbDrawMode);
    CmbDrawMode->setCurrentIndex(0);

    // The edit starts 4 pixels after the bar and sits 4 pixels above the row line, so its text
    // lines up with the caption. In the new layer form y = 38 and fieldX = 100 with a bar of 100
    // give row 70 and an edit at x = 204.
    const int row = y + 32, editX = fieldX + trackWidth + 4;
    StaticOpaque = label(parent, "不透明度(&O)", labelX, row);
    NumOpaque = percentModel(owner);
    BoxOpaque = new TPaintBox(parent);
    BoxOpaque->setGeometry(fieldX, row, trackWidth, 14);
    EdtOpaque = numEdit(parent, NumOpaque, QRect(editX, row - 4, 36, 20), "%1.0f");
    StaticOpaque->setBuddy(EdtOpaque);
    StaticOpaqueUnit = label(parent, "%", editX + 40, row, 16);
    // Comes last because it needs both the number and the box with its geometry already set.
    TrackOpaque = percentTrack(BoxOpaque, NumOpaque);
}

// ---- new layer

TFormNewLayer::TFormNewLayer(QWidget *owner) : TDialogBaseForm(owner)
{
    setWindowTitle(u8("新規レイヤ"));
    setClientSize(368, 150);
    StaticLayerName = label(this, "名前(&N)", 12, 14);
    EdtLayerName = new QLineEdit(this);
    EdtLayerName->setGeometry(100, 10, 148, 20);
    StaticLayerName->setBuddy(EdtLayerName);

    createModeOpacityRows(this, this, 12, 100, 38, 148, 100);

    StaticColor = label(this, "初期色(&C)", 12, 98);
    CmbColor = new QComboBox(this);
    CmbColor->setGeometry(100, 94, 148, 22);
    StaticColor->setBuddy(CmbColor);
    for (const char *name : kColorNames)
        CmbColor->addItem(u8(name));
    CmbColor->setCurrentIndex(0);
    ChkTransparent = new QCheckBox(u8("透明(&T)"), this);
    ChkTransparent->setGeometry(100, 122, 148, 18);
    ChkTransparent->setChecked(true);

    // CmbDrawModeChange compares against this row, so it is set before the signal is connected.
    // The list's first selection was also made earlier and therefore does not run the handler.
    FLayerParam = getLayerParam(TLayerMode::LM_STD);
    connect(CmbDrawMode, &QComboBox::currentIndexChanged, this, [this] { CmbDrawModeChange(); });
    setTabOrder(EdtLayerName, CmbDrawMode);
    setTabOrder(CmbDrawMode, EdtOpaque);
    setTabOrder(EdtOpaque, CmbColor);
    setTabOrder(CmbColor, ChkTransparent);
    setTabOrder(ChkTransparent, ButtonOK);
}

// Only the texts change; the items and the selection stay, so the indices keep matching
// TNewLayerColorItem.
void TFormNewLayer::restoreColorNames()
{
    for (int i = 0; i < kNewLayerColorCount; ++i)
        CmbColor->setItemText(i, u8(kColorNames[i]));
}

void TFormNewLayer::CmbDrawModeChange()
{
    const TLayerMode mode = blendModeToLayerMode(TBlendMode(CmbDrawMode->currentIndex()));
    const SLayerParam *row = getLayerParam(mode);
    // Modes that share a parameter row need no change, and leaving here keeps the colour the user
    // has picked.
    if (row == FLayerParam)
        return;
    FLayerParam = row;
    // Clears the mark of the previous mode first, so that no more than one item is marked as
    // neutral.
    restoreColorNames();
    const int item = neutralColorItem(mode);
    if (item < 0) {
        CmbColor->setCurrentIndex(nlcWhite);
        return;
    }
    // For the black item this reads "黒( 中性色 )". The text is built from the plain name, so marks do
    // not pile up when modes are changed repeatedly.
    CmbColor->setItemText(item, u8("%1( %2 )").arg(u8(kColorNames[item]), u8("中性色")));
    CmbColor->setCurrentIndex(item);
}

TNewLayerValue TFormNewLayer::value() const
{
    TNewLayerValue v;
    v.Name = EdtLayerName->text();
    v.LayerMode = blendModeToLayerMode(TBlendMode(CmbDrawMode->currentIndex()));
    v.Opaque = percentToByte(NumOpaque->Value());
    // The list index and the transparency switch are passed together, so the colour chosen in the
    // list stays selected while the switch is on.
    v.Color = newLayerColor(CmbColor->currentIndex(), ChkTransparent->isChecked());
    return v;
}

// ---- rotation

TFormRotation::TFormRotation(QWidget *owner)
    : TFormValue(owner, [](TFormValue &f) {
          f.setWindowTitle(u8("回転"));
          f.StaticValue->setText(u8("角度(&A)"));
          f.StaticValue->setGeometry(16, 26, 52, 16);
          f.EdtValue->setGeometry(72, 22, 48, 20);
          f.EdtValue->setFormatString(QStringLiteral("%1.4g"));
          f.StaticValueUnit->setText(u8("°"));
          f.StaticValueUnit->setGeometry(124, 26, 12, 16);
          f.BoxValue->setGeometry(140, 12, 44, 44);
          TNumMngr &num = *f.NumValue;
          num.beginLoading();
          num.setValueMin(-999);
          num.setValueMax(999);
          num.setValueDefault(0);
          num.setValueCenter(0);
          num.setValue(0);
          num.endLoading();
          // The wrap limits are one full turn apart, so an angle such as 270 stands for the same
          // direction as -90.
          num.SetWraps(nullptr, true, -180, 180);
      })
{
    TrackValue->setOrientation(gtCounterClockWise);
    // Brings the dial to the place of the number's starting value, since that value was loaded
    // without going through the dial.
    TrackValue->setPosition(NumValue->Position());
}

// ---- layer and mask properties

TFormLayerOption::TFormLayerOption(QWidget *owner)
    : TDialogBaseForm(owner), FImage(kLayerPreviewBox, kLayerPreviewBox, clBtnFace32())
{
    setWindowTitle(u8("レイヤのプロパティ"));
    setClientSize(kClientWidth, kClientHeight);
    createPositionBox();
    createGeneralBox();
    // The tab order links fields of both group boxes, so it can be set only after both have been
    // created.
    setTabOrder(EdtX, EdtY);
    setTabOrder(EdtY, ChkCrop);
    setTabOrder(ChkCrop, EdtName);
    setTabOrder(EdtName, CmbDrawMode);
    setTabOrder(CmbDrawMode, EdtOpaque);
    setTabOrder(EdtOpaque, ChkDither);
    setTabOrder(ChkDither, EdtDither);
    setTabOrder(EdtDither, ButtonOK);
}

void TFormLayerOption::createPositionBox()
{
    GrpPosition = new QGroupBox(u8("位置とサイズ"), this);
    GrpPosition->setGeometry(8, 4, 272, 154);
    QWidget *g = GrpPosition;
    BoxPreview = new TPaintBox(g);
    BoxPreview->setGeometry(10, 20, kLayerPreviewBox, kLayerPreviewBox);
    // Painting just copies FImage, so the thumbnail has to be drawn by setUpLayer or setUpMask
    // before the form is shown. It is not redrawn when X or Y is edited.
    BoxPreview->OnPaint = [this](QPainter &p) {
        if (BoxPreview->isVisible())
            FImage.Draw(p, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
    };
    StaticX = label(g, "X(&X)", 132, 24, 40);
    // Owned by the form, although its edit lies in the group box.
    NumX = positionModel(this);
    EdtX = numEdit(g, NumX, QRect(176, 20, 60, 20), "%1.0f");
    StaticX->setBuddy(EdtX);
    StaticXUnit = label(g, "px", 240, 24, 24);
    StaticY = label(g, "Y(&Y)", 132, 50, 40);
    NumY = positionModel(this);
    EdtY = numEdit(g, NumY, QRect(176, 46, 60, 20), "%1.0f");
    StaticY->setBuddy(EdtY);
    StaticYUnit = label(g, "px", 240, 50, 24);
    StaticWidth = label(g, "幅", 132, 80, 40);
    LblWidth = label(g, "", 176, 80, 60); // empty until an image gives its size
    LblWidth->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StaticWidthUnit = label(g, "px", 240, 80, 24);
    StaticHeight = label(g, "高さ", 132, 102, 40);
    LblHeight = label(g, "", 176, 102, 60);
    LblHeight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StaticHeightUnit = label(g, "px", 240, 102, 24);
    ChkCrop = new QCheckBox(u8("表示範囲外を削除(&R)"), g);
    ChkCrop->setGeometry(10, 134, 250, 18);
}

void TFormLayerOption::createGeneralBox()
{
    BoxGeneral = new QGroupBox(u8("全般"), this);
    BoxGeneral->setGeometry(8, 162, 272, 176);
    QWidget *g = BoxGeneral;
    StaticName = label(g, "名前(&N)", 10, 26);
    EdtName = new QLineEdit(g);
    EdtName->setGeometry(96, 22, 164, 20);
    StaticName->setBuddy(EdtName);
    createModeOpacityRows(g, this, 10, 96, 50, 164, 110);

    ChkDither = new QCheckBox(u8("ディザ合成(&D)"), g);
    ChkDither->setGeometry(10, 106, 200, 18);
    // The density controls are children of this box, so their coordinates count from its corner
    // and hiding the box hides them too.
    GrpDither = new QGroupBox(g);
    GrpDither->setGeometry(10, 126, 252, 40);
    QWidget *d = GrpDither;
    StaticDither = label(d, "密度(&E)", 8, 14, 76);
    NumDither = percentModel(this);
    BoxDither = new TPaintBox(d);
    BoxDither->setGeometry(86, 14, 110, 14);
    EdtDither = numEdit(d, NumDither, QRect(200, 10, 36, 20), "%1.0f");
    StaticDither->setBuddy(EdtDither);
    StaticDitherUnit = label(d, "%", 238, 14, 12);
    TrackDither = percentTrack(BoxDither, NumDither);
    connect(ChkDither, &QCheckBox::toggled, this, [this] { ChkDitherClick(); });
    // The check box starts unchecked and raises no toggled signal for that, so the density
    // controls are disabled by a direct call.
    ChkDitherClick();
}

// Only the enabled state changes. The density keeps its number while dithering is off, and
// getLayerValue still hands it back.
void TFormLayerOption::ChkDitherClick()
{
    const bool on = ChkDither->isChecked();
    StaticDither->setEnabled(on);
    TrackDither->SetEnabled(on);
    EdtDither->setEnabled(on);
    StaticDitherUnit->setEnabled(on);
}

void TFormLayerOption::setUpPosition(sPos pos, sSize image, sSize canvas)
{
    // One pair serves both axes: setRange uses the limits for X before the second call fills in
    // those for Y.
    float lo = 0, hi = 0;
    layerPositionRange(image.x, pos.x, lo, hi);
    setRange(*NumX, lo, hi, float(pos.x));
    layerPositionRange(image.y, pos.y, lo, hi);
    setRange(*NumY, lo, hi, float(pos.y));
    LblWidth->setText(QString::number(image.x));
    LblHeight->setText(QString::number(image.y));
    // Compares sizes alone, not the position, and one larger side is enough. On an 800 x 600
    // canvas an 800 x 700 image enables the box, while a 400 x 400 one leaves it disabled wherever
    // it lies.
    ChkCrop->setEnabled(canvas.x < image.x || canvas.y < image.y);
}

bool TFormLayerOption::setUpLayer(const TLayerOptionValue &value, const CBlockVMTC &image,
                                  sSize canvas)
{
    setUpPosition(sPos{value.X, value.Y}, sSize{image.width(), image.height()}, canvas);
    EdtName->setText(value.Name);
    CmbDrawMode->setCurrentIndex(int(layerModeToBlendMode(value.LayerMode)));
    // Setting the numbers is enough for the sliders too, through the handlers percentTrack
    // attached.
    NumOpaque->setValue(byteToPercent(value.Opaque));
    NumDither->setValue(byteToPercent(value.DitherDensity));
    ChkDither->setChecked(value.Dither);
    // QCheckBox raises toggled only when its state changes, so a record with the same state as the
    // box would not reach the handler.
    ChkDitherClick();
    // The preview uses the record's position as given, and its result becomes the answer on
    // whether the form may be shown.
    return drawLayerPreview(FImage, image, sPos{value.X, value.Y}, canvas);
}

bool TFormLayerOption::setUpMask(const TMaskOptionValue &value, const CBlockVCH *image,
                                 sSize canvas)
{
    setWindowTitle(u8("%1のプロパティ").arg(u8("マスク")));
    if (image) {
        setUpPosition(sPos{value.X, value.Y}, sSize{image->width(), image->height()}, canvas);
    } else {
        // Without an image there is no size to limit or show a position by, so the whole position
        // group is greyed out except the preview.
        for (QWidget *w : std::initializer_list<QWidget *>{
                 StaticX, EdtX, StaticXUnit, StaticY, EdtY, StaticYUnit, StaticWidth, LblWidth,
                 StaticWidthUnit, StaticHeight, LblHeight, StaticHeightUnit, ChkCrop})
            w->setEnabled(false);
        // The fields keep the record's position, so OK hands back what came in.
        setRange(*NumX, std::min(-10000.0f, float(value.X)), std::max(10000.0f, float(value.X)),
                 float(value.X));
        setRange(*NumY, std::min(-10000.0f, float(value.Y)), std::max(10000.0f, float(value.Y)),
                 float(value.Y));
    }
    EdtName->setText(value.Name);
    // BoxOpaque is not listed because percentTrack has already hidden it. The hidden fields keep
    // their starting values, which getMaskValue does not read.
    for (QWidget *w :
         std::initializer_list<QWidget *>{StaticDrawMode, CmbDrawMode, StaticOpaque, TrackOpaque,
                                          EdtOpaque, StaticOpaqueUnit, ChkDither, GrpDither})
        w->hide();
    // The box starts at y = 162, so a height of 60 ends at 222 and leaves 8 pixels to the mask
    // form's height of 230, the same margin as in the layer form (338 of 346).
    BoxGeneral->resize(BoxGeneral->width(), 60);
    setClientSize(kClientWidth, kMaskClientHeight);
    return drawMaskPreview(FImage, image, sPos{value.X, value.Y}, canvas);
}

void TFormLayerOption::getLayerValue(TLayerOptionValue &value) const
{
    // Half values move outwards, so 2.5 becomes 3 and -2.5 becomes -3.
    value.X = roundAwayFromZero(NumX->Value());
    value.Y = roundAwayFromZero(NumY->Value());
    value.Crop = ChkCrop->isChecked();
    value.Name = EdtName->text();
    value.LayerMode = blendModeToLayerMode(TBlendMode(CmbDrawMode->currentIndex()));
    value.Opaque = percentToByte(NumOpaque->Value());
    value.DitherDensity = percentToByte(NumDither->Value());
    value.Dither = ChkDither->isChecked();
}

// Writes just what the mask form shows: position, crop and name.
void TFormLayerOption::getMaskValue(TMaskOptionValue &value) const
{
    value.X = roundAwayFromZero(NumX->Value());
    value.Y = roundAwayFromZero(NumY->Value());
    value.Crop = ChkCrop->isChecked();
    value.Name = EdtName->text();
}

// ---- runners

namespace {

// Runs make (which builds the form and answers whether it may be shown) and, on OK, take. A form
// that cannot be built answers false like a cancelled one; the form goes with the scope.
template <class Form, class Make, class Take> bool runDialog(Make make, Take take)
{
    return runReportingErrors([&] {
        std::unique_ptr<Form> form = std::make_unique<Form>();
        // The order matters: if make answers false, the form is never shown. Anything other than
        // OK also ends here, before take can touch the caller's record.
        if (!make(*form) || doShowModal(*form) != kavrin::mrOk)
            return false;
        // The form is still alive here, so take can read its fields; it is destroyed when the
        // lambda returns.
        take(*form);
        return true;
    });
}

} // namespace

// Only the name is read from value. Mode, opacity and colour start from the form's own defaults,
// and OK replaces the whole record with what the fields give.
bool showNewLayerDialog(TNewLayerValue &value)
{
    return runDialog<TFormNewLayer>(
        [&](TFormNewLayer &f) {
            // The name takes the focus, selected: a name typed at once replaces the proposed one.
            f.EdtLayerName->setText(value.Name);
            // Has to follow setText, which would otherwise drop the selection.
            f.EdtLayerName->selectAll();
            f.EdtLayerName->setFocus();
            return true;
        },
        [&](TFormNewLayer &f) { value = f.value(); });
}

bool showRotationDialog(float &angle)
{
    // There is nothing to fill in, so the first function just lets the form be shown.
    return runDialog<TFormRotation>([](TFormRotation &) { return true; },
                                    [&](TFormRotation &f) { angle = f.NumValue->Value(); });
}

namespace {

// The name takes the focus, selected: a name typed at once replaces the present one.
bool focusName(TFormLayerOption &f, bool shown)
{
    f.EdtName->selectAll();
    f.EdtName->setFocus();
    return shown;
}

} // namespace

// The same record is read while the form is filled and written after OK; on Cancel or a failed
// preview it keeps its contents.
bool showLayerOptionDialog(TLayerOptionValue &value, const CBlockVMTC &image, sSize canvasSize)
{
    return runDialog<TFormLayerOption>(
        [&](TFormLayerOption &f) { return focusName(f, f.setUpLayer(value, image, canvasSize)); },
        [&](TFormLayerOption &f) { f.getLayerValue(value); });
}

// image may be null, and setUpMask handles that case; the form is the layer property form turned
// into the mask one.
bool showMaskOptionDialog(TMaskOptionValue &value, const CBlockVCH *image, sSize canvasSize)
{
    return runDialog<TFormLayerOption>(
        [&](TFormLayerOption &f) { return focusName(f, f.setUpMask(value, image, canvasSize)); },
        [&](TFormLayerOption &f) { f.getMaskValue(value); });
}
