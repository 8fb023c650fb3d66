/*
 * Builds the new document form by hand and keeps its controls in step with a CNewDocumentModel. A
 * user's change goes from a control's signal, or from the number a field shares with the model,
 * into the model; the model works out what follows and calls OnChanged, and showModel writes the
 * whole state back with the controls' signals blocked. The controls have to exist before OnChanged
 * is set and the model is started. The clipboard's picture size may arrive during construction or
 * later and takes a different path in each case.
 */
#include "app/dialogs/new_document_dialog.h"

#include "core/base/geometry.h"
#include "document/edit/edit_ops.h"
#include "document/files/clipboard.h"
#include "platform/desktop/messages.h"
#include "ui/base/system_colours.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/num_mngr.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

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

QColor sysColor(int index)
{
    const uint32_t c = getSysColor(index); // 0x00BBGGRR
    // The lowest byte is red: 0x00FF8040 becomes red 0x40, green 0x80, blue 0xFF.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

QLabel *label(QWidget *parent, const char *text, int x, int y, int w = 80)
{
    auto *l = new QLabel(u8(text), parent);
    l->setGeometry(x, y, w, 16);
    return l;
}

// The list's items: a separator is a grey line across the middle, 4 pixels in from both ends; a
// size type shows its name on the left and its size on the right.
class CSizeTypeDelegate : public QStyledItemDelegate
{
  public:
    CSizeTypeDelegate(const CNewDocumentModel &model, QObject *parent)
        : QStyledItemDelegate(parent), m_model(model)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The row is the model's item number, and a separator has no type, so it comes back as -1.
        const int type = documentSizeTypeOfItem(index.row());
        const QRect r = option.rect;
        if (type < 0) {
            painter->fillRect(r, sysColor(COLOR_WINDOW));
            painter->setPen(sysColor(COLOR_GRAYTEXT));
            const int y = r.top() + r.height() / 2;
            painter->drawLine(r.left() + 4, y, r.right() - 4, y);
            return;
        }
        // The base class draws the background, the selection and the name; the size then goes on
        // top, in the text colour that suits the selection.
        QStyledItemDelegate::paint(painter, option, index);
        const QString size = documentSizeText(type, m_model.userSizes());
        if (size.isEmpty())
            return;
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(r.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, size);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Separators get 8 pixels instead of a text line's height; paint draws its line in the
        // middle of them.
        if (documentSizeTypeOfItem(index.row()) < 0)
            s.setHeight(8);
        return s;
    }

  private:
    // A reference and not a copy of the sizes: the user sizes change while the dialog is open, and
    // each paint has to read the current ones.
    const CNewDocumentModel &m_model;
};

// A list of the four length units by their names.
QComboBox *unitList(QWidget *parent, const QRect &r)
{
    auto *list = new QComboBox(parent);
    list->setGeometry(r);
    // The order has to follow TUnitType, because the form casts a list index straight to a unit
    // and sets the index from one.
    for (const char *name : {"pixel", "inch", "cm", "mm"})
        list->addItem(QString::fromLatin1(name));
    return list;
}

TNumEdit *sizeEdit(QWidget *parent, TNumMngr *num, const QRect &r, const QString &format)
{
    auto *e = new TNumEdit(parent);
    e->setGeometry(r);
    e->setAlignment(taRightJustify);
    e->setFormatString(format);
    // The number lives in num, which the model reads and changes. The form itself copies no number
    // between field and model; showModel touches only the field's format.
    e->setAssociate(num);
    return e;
}

} // namespace

QString documentSizeText(int type, const CNewDocumentModel::TUserSizes &user)
{
    // The custom type has no size of its own to show, and a type outside the table gives the same
    // empty text.
    if (type <= kCustomSizeType || type >= kDocumentSizeTypeCount)
        return {};
    SDocumentSizeType size = documentSizeType(type);
    if (isUserSizeType(type)) {
        const sPaperPreset &slot = user[size_t(type - kFirstUserSizeType)];
        // For a user type the table row is only a placeholder, so the slot replaces it entirely.
        // The low byte of the slot's unit is the unit, as the model reads it too.
        size = SDocumentSizeType{TUnitType(slot.unit & 0xFF), slot.dpi, slot.w, slot.h};
    }
    // Keeps the index inside kUnitShortNames: a unit beyond the last one is named as the last.
    const int unit = std::min<int>(size.unit, kUnitTypeCount - 1);
    // Five significant digits without trailing zeros: 297 stays "297" and 8.5 stays "8.5".
    // QString::asprintf reads %s as UTF-8, so the sign between the numbers has to be UTF-8 in the
    // source.
    return QString::asprintf("%0.5g %s %0.5g %s", double(size.w), "×", double(size.h),
                             kUnitShortNames[size_t(unit)]);
}

// ---- CFileNameEdit

CFileNameEdit::CFileNameEdit(QWidget *parent) : QLineEdit(parent)
{
    // Text that arrives in one piece (a paste, a drop) passes no key filter.
    connect(this, &QLineEdit::textEdited, this, [this] { removeRefused(); });
}

void CFileNameEdit::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    if (text.size() == 1 && isRefusedFileNameChar(text[0])) {
        // Accepted although nothing is done with it, so that the key does not travel on to the
        // parent widget.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CFileNameEdit::removeRefused()
{
    const QString clean = withoutRefusedFileNameChars(text());
    // Leaves the text alone when there is nothing to remove, since setText would move the cursor
    // and drop the undo history on every keystroke.
    if (clean == text())
        return;
    const int cursor = cursorPosition();
    // Counts the characters lost to the left of the cursor. In "a:b?c" with the cursor at 4,
    // "a:b?" shrinks to "ab", so 2 were lost and the cursor lands at 2 in "abc", still after the
    // b.
    const int removedBefore = cursor - int(withoutRefusedFileNameChars(text().left(cursor)).size());
    // setText emits textChanged but not textEdited, so this does not call itself again.
    setText(clean);
    setCursorPosition(cursor - removedBefore);
}

// ---- TFormNew

TFormNew::TFormNew(QWidget *owner) : TDialogBaseForm(owner), FModel(this)
{
    setWindowTitle(u8("新規作成"));
    setClientSize(kClientWidth, kClientHeight);
    StaticFileName = label(this, "ファイル名(&N)", 12, 14);
    EdtFileName = new CFileNameEdit(this);
    EdtFileName->setGeometry(96, 10, 172, 20);
    StaticFileName->setBuddy(EdtFileName);
    createTypeList();
    createSizeBox();
    createBackgroundBox();

    // Set only now that the three create functions have made the controls showModel writes to.
    FModel.OnChanged = [this] { showModel(); };
    // Without a profile the slots stay as initialised here; start checks each one and replaces an
    // unusable one by 512 x 512 pixels at 72 dpi.
    CNewDocumentModel::TUserSizes stored{};
    if (gAppProfile)
        std::copy_n(gAppProfile->paperSizeTbl.begin(), kUserSizeCount, stored.begin());
    // The size of the clipboard's picture: the program's own at once, another program's from
    // the first bytes of its data, which come while the dialog shows (the dialog never waits for
    // another program).
    FClipSize = std::make_unique<CClipboardPictureSize>([this](sSize size) {
        // An answer that comes while the object is still being constructed is only noted, and
        // start takes it below. A later one is proposed to the model, which ignores it once the
        // user has changed something.
        if (FStarting)
            FStartClipSize = size;
        else
            FModel.proposeClipSize(size);
    });
    // Has to come after the construction above and before start: from here on the callback goes to
    // the model directly.
    FStarting = false;
    FModel.start(stored, FStartClipSize);
    showModel();

    // Each call puts its second widget right after its first, so the calls form a chain; a new
    // field in the middle needs the link on both sides of it.
    setTabOrder(EdtFileName, CmbType);
    setTabOrder(CmbType, RadHorizontal);
    setTabOrder(RadHorizontal, RadVertical);
    setTabOrder(RadVertical, EdtWidth);
    setTabOrder(EdtWidth, CmbWidth);
    setTabOrder(CmbWidth, EdtHeight);
    setTabOrder(EdtHeight, CmbHeight);
    setTabOrder(CmbHeight, EdtResolution);
    setTabOrder(EdtResolution, RadWhite);
    setTabOrder(RadWhite, RadTransparent);
    setTabOrder(RadTransparent, ButtonOK);
}

bool TFormNew::clipboardSizeKnown() const
{
    return FClipSize && FClipSize->answered();
}

TFormNew::~TFormNew()
{
    // Kept on Cancel too: the user sizes always hold what the dialog last showed.
    if (gAppProfile)
        std::copy(FModel.userSizes().begin(), FModel.userSizes().end(),
                  gAppProfile->paperSizeTbl.begin());
}

void TFormNew::createTypeList()
{
    StaticType = label(this, "種類(&P)", 12, 42);
    CmbType = new QComboBox(this);
    CmbType->setGeometry(96, 38, 172, 22);
    StaticType->setBuddy(CmbType);
    CmbType->setMaxVisibleItems(16);
    // Separators take up rows as well, so a row number equals the model's item number: custom is
    // 0, a separator 1, the user sizes 2 to 6, a separator 7 and QVGA 8.
    for (int item = 0; item < kDocumentSizeItemCount; ++item) {
        const int type = documentSizeTypeOfItem(item);
        if (type < 0)
            CmbType->insertSeparator(item); // not selectable
        else
            CmbType->addItem(documentSizeName(type));
    }
    // The list box is given as parent because setItemDelegate does not take ownership.
    CmbType->setItemDelegate(new CSizeTypeDelegate(FModel, CmbType));
    // The popup is wider than the closed box, to hold the name and the size side by side.
    CmbType->view()->setMinimumWidth(260);
    // Connected after filling, because adding the first item already changes the current index and
    // would reach the model as a choice.
    connect(CmbType, &QComboBox::currentIndexChanged, this,
            [this](int item) { FModel.selectItem(item); });

    RadHorizontal = new QRadioButton(u8("横位置(&L)"), this);
    RadHorizontal->setGeometry(96, 66, 84, 18);
    RadVertical = new QRadioButton(u8("縦位置(&O)"), this);
    RadVertical->setGeometry(184, 66, 84, 18);
    FOrientation = new QButtonGroup(this);
    FOrientation->addButton(RadHorizontal);
    FOrientation->addButton(RadVertical);
    RadHorizontal->setChecked(true);
    // One connection serves both directions: the group is exclusive, so choosing either button
    // toggles this one.
    connect(RadVertical, &QRadioButton::toggled, this, [this](bool on) { FModel.setVertical(on); });
}

void TFormNew::createSizeBox()
{
    GrpImage = new QGroupBox(this);
    GrpImage->setGeometry(8, 90, 268, 104);
    QWidget *g = GrpImage;
    // Whole numbers to begin with. showModel changes the format of width and height with their
    // units, while the resolution keeps this one.
    const QString pixelFormat = CNewDocumentModel::formatOf(utpixel);
    StaticWidth = label(g, "幅(&W)", 10, 24);
    EdtWidth = sizeEdit(g, FModel.NumWidth, QRect(96, 20, 80, 20), pixelFormat);
    StaticWidth->setBuddy(EdtWidth);
    CmbWidth = unitList(g, QRect(180, 20, 76, 22));
    StaticHeight = label(g, "高さ(&H)", 10, 50);
    EdtHeight = sizeEdit(g, FModel.NumHeight, QRect(96, 46, 80, 20), pixelFormat);
    StaticHeight->setBuddy(EdtHeight);
    CmbHeight = unitList(g, QRect(180, 46, 76, 22));
    StaticResolution = label(g, "解像度(&R)", 10, 76);
    EdtResolution = sizeEdit(g, FModel.NumResolution, QRect(96, 72, 80, 20), pixelFormat);
    StaticResolution->setBuddy(EdtResolution);
    StaticResolutionUnit = label(g, "pixels/inch", 180, 76, 80);
    connect(CmbWidth, &QComboBox::currentIndexChanged, this,
            [this](int i) { FModel.setWidthUnit(TUnitType(i)); });
    connect(CmbHeight, &QComboBox::currentIndexChanged, this,
            [this](int i) { FModel.setHeightUnit(TUnitType(i)); });
}

void TFormNew::createBackgroundBox()
{
    GrpBackground = new QGroupBox(u8("背景"), this);
    GrpBackground->setGeometry(8, 200, 268, 48);
    RadWhite = new QRadioButton(u8("白(&I)"), GrpBackground);
    RadWhite->setGeometry(12, 20, 100, 18);
    // showModel takes this pointer as the sign that the form is built, so it has to remain the
    // last of the controls showModel uses to be created.
    RadTransparent = new QRadioButton(u8("透明(&T)"), GrpBackground);
    RadTransparent->setGeometry(120, 20, 100, 18);
    FBackground = new QButtonGroup(this);
    FBackground->addButton(RadWhite);
    FBackground->addButton(RadTransparent);
    RadWhite->setChecked(true);
    connect(RadTransparent, &QRadioButton::toggled, this,
            [this](bool on) { FModel.setTransparent(on); });
}

void TFormNew::showModel()
{
    if (!RadTransparent)
        return; // still being built
    // Without these, setting a control would report back to the model as a user's change, and the
    // model, already finished with its own, would act on it. They have names so that they last to
    // the end of the function.
    const QSignalBlocker b1(CmbType), b2(RadHorizontal), b3(RadVertical), b4(CmbWidth),
        b5(CmbHeight), b6(RadWhite), b7(RadTransparent);
    CmbType->setCurrentIndex(FModel.typeItem());
    (FModel.vertical() ? RadVertical : RadHorizontal)->setChecked(true);
    // Orientation applies to the fixed sizes only; for the custom type and the user sizes the
    // model turns both buttons off.
    RadHorizontal->setEnabled(FModel.orientationEnabled());
    RadVertical->setEnabled(FModel.orientationEnabled());
    CmbWidth->setCurrentIndex(FModel.widthUnit());
    CmbHeight->setCurrentIndex(FModel.heightUnit());
    // Only a change of unit rewrites a field's text: the field being typed into keeps its text.
    const QString wf = CNewDocumentModel::formatOf(FModel.widthUnit());
    // Going from pixel to inch, 1024 at 72 dpi becomes 14.2222 in the model, and the new format is
    // what lets the field show the decimals.
    if (EdtWidth->FormatString() != wf)
        EdtWidth->setFormatString(wf);
    const QString hf = CNewDocumentModel::formatOf(FModel.heightUnit());
    if (EdtHeight->FormatString() != hf)
        EdtHeight->setFormatString(hf);
    GrpImage->setTitle(FModel.imageCaption());
    (FModel.transparent() ? RadTransparent : RadWhite)->setChecked(true);
    // The popup's size texts come from the model through the delegate and not from the items, so
    // the view does not notice a changed user size and has to be told to repaint.
    CmbType->view()->viewport()->update();
}

bool showNewDocumentDialog(TNewDocumentValue &value)
{
    return runReportingErrors([&] {
        auto form = std::make_unique<TFormNew>();
        // The name takes the focus, selected: a name typed at once replaces the proposed one.
        form->EdtFileName->setText(value.Name);
        form->EdtFileName->selectAll();
        form->EdtFileName->setFocus();
        // On any answer but OK the caller's value stays as it was.
        if (doShowModal(*form) != kavrin::mrOk)
            return false;
        // Read while the form still exists. The form goes at the end of the lambda, and its
        // destructor puts the user sizes into the profile before the caller continues.
        value = form->model().result(form->EdtFileName->text());
        return true;
    });
}
