// The information view (the cursor's canvas position, the colour under it, the selection being
// drawn, two spare read-outs) and the colour view (a mirror of the tool colour cell, one of four
// colour pickers in one of nine spaces, three numeric fields). The tool colour cell is the one
// source of the two colours; every change ends in UpdateColorView, which brings the views, the
// gradient colours, the stroke and the profile after it.
#include "windows/toolform/tool_form.h"

#include "core/profile/app_profile.h"
#include "paint/stroke/stroke.h"
#include "platform/desktop/keys.h"
#include "ui/base/system_colours.h"
#include "ui/colour/colour_cells.h"
#include "ui/colour/colour_pickers.h"
#include "ui/controls/item_picker.h"
#include "ui/dialogs/paint_box.h"
#include "ui/fields/label_fields.h"
#include "ui/fields/num_mngr.h"
#include "ui/graphics/glyph_manager.h"
#include "ui/lists/gradient_list_view.h"
#include "windows/dock/dock_view.h"
#include "windows/docwin/draw_window.h"
#include "windows/text/font_window.h"
#include "windows/toolform/colour_view_model.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>

#include <cmath>
#include <optional>

namespace {

using G = TqZGlyphType;

// Gives the profile as a reference, so gAppProfile must be set before the first colour update;
// UpdateColorView writes to it every time.
CAppProfile &profile()
{
    return *gAppProfile;
}

// Takes the right and bottom edges, not a width and height: 4, 4, 44, 44 makes a control 40 pixels
// square. A TGraphicControl is moved through its own SetBounds.
void place(QWidget *w, int l, int t, int r, int b)
{
    if (auto *g = dynamic_cast<TGraphicControl *>(w))
        g->SetBounds(l, t, r - l, b - t);
    else
        w->setGeometry(l, t, r - l, b - t);
}

// The label belongs to its parent, which deletes it; callers keep the pointer only to change the
// text.
QLabel *makeText(QWidget *parent, const QString &text, int l, int t, int r, int b)
{
    auto *label = new QLabel(text, parent);
    label->setFont(QFont(QStringLiteral("MS UI Gothic"), 9));
    place(label, l, t, r, b);
    return label;
}

// The system colour has red in its lowest byte, so 0x0000FF is pure red. That is the reverse of
// FInfCol, where red is in bits 16 to 23.
QColor sysColour(int index)
{
    const uint32_t c = getSysColor(index);
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The cast is unchecked: the widget must be a QLabel, as everything made by makeText is. The
// members are declared as plain QWidget pointers.
void setText(QWidget *label, const QString &text)
{
    static_cast<QLabel *>(label)->setText(text);
}

// One decimal with a point whatever the locale: 12.34 reads "12.3".
QString number1(float v)
{
    return QString::asprintf("%0.1f", double(v));
}

// The kind buttons' glyphs by picker kind.
constexpr G kKindGlyphs[4] = {G::qgColSampAreaS, G::qgColSampSlider, G::qgColSampCircleA,
                              G::qgColSampCircleS};
// Indexed by picker kind like kKindGlyphs, so the two tables must keep the same order.
constexpr const char *kKindHints[4] = {"エリアとスライダ", "スライダ", "色相環とエリア",
                                       "色相環とスライダ"};

// The colour view menu's kind items, in menu order, with their kinds.
struct SKindItem
{
    const char *caption;
    // Also the index into FBtnColSamp and FColSpaces. The menu lists the kinds in the order 0, 2,
    // 3, 1, so an item's position cannot stand in for its kind.
    int kind;
};
constexpr SKindItem kKindItems[] = {{"エリアとスライダ(&A)", 0},
                                    {"色相環とエリア(&H)", 2},
                                    {"色相環とスライダ(&C)", 3},
                                    {"スライダ(&S)", 1}};

// What an item of the two menus stands for (its data).
constexpr int kItemSpace = 0x100, kItemKind = 0x200, kItemSliderColour = 0x300;
// These are compared as whole values. Masked with 0xF00 they give 0x400, which matches none of the
// item groups above, so a separator is never taken for an item.
constexpr int kItemSepHSV = 0x401, kItemSepHSL = 0x402;

// Adds the nine space items with their two separators.
void addSpaceItems(QMenu *menu, const std::function<void(QAction *)> &onClick)
{
    // Counts the items added so that a separator follows the third and the sixth, making three
    // groups of three.
    int n = 0;
    for (const SColourSpaceItem &item : colourSpaceMenuItems()) {
        QAction *a = menu->addAction(QString());
        a->setCheckable(true);
        // The group sits in bits 8 to 11 and the space in the low byte: space 5 is stored as
        // 0x105, and masking with 0xFF gives 5 back.
        a->setData(kItemSpace | int(item.space));
        // onClick is captured by value because the connection outlives this call; with the menu as
        // context, the connection ends when the menu goes.
        QObject::connect(a, &QAction::triggered, menu, [a, onClick] { onClick(a); });
        if (++n == 3 || n == 6)
            menu->addSeparator()->setData(n == 3 ? kItemSepHSV : kItemSepHSL);
    }
}

} // namespace

// Builds both views and ends with UpdateColorView, which gives the fields their captions, ranges
// and first values. FToolCell, FStroke and the profile must exist by then, as they are used
// without a test.
void TToolForm::createInfoColourViews()
{
    // ---- information
    FInfomationView = FViews[vwInfomation];
    QWidget *iv = FInfomationView;
    iv->resize(200, 100);
    // The etched divider, under every read-out.
    auto *divider = new TPaintBox(iv);
    divider->setGeometry(0, 0, 200, 100);
    divider->OnPaint = [](QPainter &p) {
        // The second pass draws the same lines in the highlight colour one pixel right and down,
        // which gives the shadow line its engraved edge.
        for (int pass = 0; pass < 2; ++pass) {
            p.setPen(sysColour(pass == 0 ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT));
            p.drawLine(104 + pass, 4 + pass, 104 + pass, 92 + pass);
            p.drawLine(4 + pass, 55 + pass, 100 + pass, 55 + pass);
        }
    };
    divider->lower();
    struct SReadOut
    {
        const char *caption;
        int left, top;
        // Address of the form's member that receives the value label, so one loop can fill nine
        // members.
        QWidget **value;
    };
    const SReadOut readOuts[] = {
        {"X", 8, 8, &LblInfX},      {"Y", 8, 28, &LblInfY},     {"R", 40, 60, &LblInfCol1},
        {"G", 40, 73, &LblInfCol2}, {"B", 40, 86, &LblInfCol3}, {"X", 112, 6, &LblSelX},
        {"Y", 112, 20, &LblSelY},   {"W", 112, 34, &LblSelW},   {"H", 112, 48, &LblSelH},
    };
    // The caption takes 12 pixels and the value 48 after a gap of 2: a row at left 8 has its
    // caption from 8 to 20 and its value from 22 to 70.
    for (const SReadOut &r : readOuts) {
        makeText(iv, QString::fromLatin1(r.caption), r.left, r.top, r.left + 12, r.top + 12);
        QLabel *v = makeText(iv, QString(), r.left + 14, r.top, r.left + 62, r.top + 12);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        *r.value = v;
    }
    // Made without text; UpdateInfomationView writes U and V here for iuoOffsetUV and empties them
    // for the options that fall to its default case.
    StaticOpt1 = makeText(iv, QString(), 112, 66, 124, 78);
    LblOpt1 = makeText(iv, QString(), 126, 66, 174, 78);
    StaticOpt2 = makeText(iv, QString(), 112, 80, 124, 92);
    LblOpt2 = makeText(iv, QString(), 126, 80, 174, 92);
    for (QWidget *w : {LblOpt1, LblOpt2})
        static_cast<QLabel *>(w)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PBoxInfCol = new TPaintBox(iv);
    place(PBoxInfCol, 8, 62, 34, 88);
    PBoxInfCol->OnPaint = [this](QPainter &p) {
        // Qt draws a rectangle's outline one pixel beyond its width and height, so the rectangle
        // is shrunk by one to keep the right and bottom edges inside the box.
        const QRect r = PBoxInfCol->rect().adjusted(0, 0, -1, -1);
        p.setPen(sysColour(FInfColValid ? COLOR_WINDOWFRAME : COLOR_GRAYTEXT));
        p.setBrush(FInfColValid ? QColor(int((FInfCol >> 16) & 0xFF), int((FInfCol >> 8) & 0xFF),
                                         int(FInfCol & 0xFF))
                                : sysColour(COLOR_BTNFACE));
        p.drawRect(r);
    };

    // ---- colour
    FColorView = FViews[vwColor];
    QWidget *cv = FColorView;
    cv->resize(208, 190);
    PopColSamp = new QMenu(this);
    addSpaceItems(PopColSamp, [this](QAction *a) { ColSpaceChange(a); });
    connect(PopColSamp, &QMenu::aboutToShow, this, [this] { PopColSampPopup(); });

    FColorCell = new TTwinColorCell(cv);
    place(FColorCell, 4, 4, 44, 44);
    // A mere change of the active part goes to ChangeColor too, which is how a click on the
    // background reaches the exchange rule there.
    for (TTwinColorCell *cell : {FToolCell, FColorCell})
        cell->OnChange = cell->OnActivePartChange = [this](QObject *s) { ChangeColor(s); };

    FColSamp = new TColorPicker(cv);
    place(FColSamp, 52, 4, 204, 156);
    FColSamp->setColorSpace(FColSpaces[0]);
    FColSamp->PopupMenu = PopColSamp;
    FColSamp->OnChange = [this](QObject *s) { ChangeColor(s); };

    {
        // SetColSampKind returns at once while this flag is set, so pressing the first button in
        // below cannot start a change of kind in the middle of the build.
        CPaletteGuard g(FState.FPalStat, TPaletteState::psColorUpdate);
        for (int k = 0; k < kColorPickerKindCount; ++k) {
            TqZGlyphButton *b =
                makeToggle(cv, kKindGlyphs[k], 400, false, QString::fromUtf8(kKindHints[k]));
            b->setPickerType(ipIconDrop);
            b->PopupMenu = PopColSamp;
            // Lays the four buttons out two by two in steps of 22 pixels: k = 3 runs from 26, 74
            // to 48, 96.
            place(b, 4 + (k % 2) * 22, 52 + (k / 2) * 22, 26 + (k % 2) * 22, 74 + (k / 2) * 22);
            b->OnDown = [this, k](QObject *s) { SetColSampKind(s, k); };
            FBtnColSamp[size_t(k)] = b;
        }
        FBtnColSamp[0]->setDown(true);
    }

    struct SField
    {
        TNumMngr **model;
        TNumLabelEdit **edit;
        QWidget **caption;
        int left;
    };
    const SField fields[] = {{&NumCol1, &EdtCol1, &LblCol1, 8},
                             {&NumCol2, &EdtCol2, &LblCol2, 76},
                             {&NumCol3, &EdtCol3, &LblCol3, 144}};
    for (const SField &f : fields) {
        // The range is provisional; UpdateColorView sets the real limits for the picker's space at
        // the end of this method and after each change.
        TNumMngr *m = makeNum(0, 255, 0);
        m->OnChange = [this](QObject *s) { ChangeColor(s); };
        auto *edit = new TNumLabelEdit(cv);
        edit->setFormatString(QStringLiteral("%1.0f"));
        edit->setAssociate(m);
        place(edit, f.left + 14, 166, f.left + 60, 182);
        *f.model = m;
        *f.edit = edit;
        *f.caption = makeText(cv, QString(), f.left, 168, f.left + 12, 180);
    }

    PopColor = new QMenu(this);
    for (const SKindItem &k : kKindItems) {
        QAction *a = PopColor->addAction(QString::fromUtf8(k.caption));
        a->setCheckable(true);
        a->setData(kItemKind | k.kind);
        // The sender is the menu action and not a button, which tells SetColSampKind that it still
        // has to press the matching button in.
        connect(a, &QAction::triggered, this,
                [this, a, kind = k.kind] { SetColSampKind(a, kind); });
    }
    PopColor->addSeparator();
    // This menu gets its own set of space actions. The two sets share a handler and are brought up
    // to date separately, each when its menu opens.
    addSpaceItems(PopColor, [this](QAction *a) { ColSpaceChange(a); });
    PopColor->addSeparator();
    QAction *sliderColour = PopColor->addAction(QStringLiteral("スライダの色を変更する(&D)"));
    sliderColour->setCheckable(true);
    sliderColour->setData(kItemSliderColour);
    connect(sliderColour, &QAction::triggered, this, [this] { ToggleColSampChgS(); });
    connect(PopColor, &QMenu::aboutToShow, this, [this] { PopColorPopup(); });
    FColorView->SetPopupMenu(PopColor);

    UpdateColorView();
}

// ---- information

void TToolForm::clearInformationView()
{
    UpdateInfomationView(nullptr, 0, 0, TInfomationUpdateOption::iuoNone);
}

// X and Y mean something different for each option: a position, a size or an offset. Each case
// must leave in them the position to show, because the two lines after the switch write them to
// the cursor read-out.
void TToolForm::UpdateInfomationView(TDrawWindow *AWindow, float X, float Y,
                                     TInfomationUpdateOption AOption)
{
    using O = TInfomationUpdateOption;
    if (!AWindow || AOption == O::iuoNone) {
        for (QWidget *w : {LblInfX, LblInfY, LblInfCol1, LblInfCol2, LblInfCol3, LblSelX, LblSelY,
                           LblSelW, LblSelH, LblOpt1, LblOpt2, StaticOpt1, StaticOpt2})
            setText(w, QString());
        FInfColValid = false;
        // Goes up with each repaint asked of the colour box, here and when a new colour is found.
        ++FInfColRepaints;
        PBoxInfCol->update();
        return;
    }
    switch (AOption) {
    case O::iuoStandard: {
        uint32_t colour = 0;
        // Adding a half before cutting picks the nearest pixel for positions from zero up: 3.4
        // gives 3 and 3.5 gives 4.
        const sPos at{int32_t(std::trunc(X + 0.5f)), int32_t(std::trunc(Y + 0.5f))};
        // When no colour can be picked, the box and its three numbers keep the last colour.
        if (AWindow->pickUpColor(at, TShiftState{}, colour)) {
            // The top byte is dropped before the comparison, so two picks that differ only there
            // count as the same colour.
            colour &= 0xFFFFFF;
            // The same colour again: no repaint of the box.
            if (!FInfColValid || colour != FInfCol) {
                setText(LblInfCol1, QString::number((colour >> 16) & 0xFF));
                setText(LblInfCol2, QString::number((colour >> 8) & 0xFF));
                setText(LblInfCol3, QString::number(colour & 0xFF));
                FInfColValid = true;
                FInfCol = colour;
                ++FInfColRepaints;
                PBoxInfCol->update();
            }
        }
        // The position passed in served only to pick the colour; the read-out shows the window's
        // own vramPos.
        X = AWindow->vramPos.x;
        Y = AWindow->vramPos.y;
        break;
    }
    case O::iuoSelectStart:
        setText(LblSelX, number1(X));
        setText(LblSelY, number1(Y));
        break;
    case O::iuoSelectEnd:
        // Here X and Y are the width and height. Adding vramPos turns them into the position for
        // the cursor read-out: a size of 30 by 20 with vramPos at 100, 50 shows 130 and 70.
        setText(LblSelW, number1(X));
        setText(LblSelH, number1(Y));
        X += AWindow->vramPos.x;
        Y += AWindow->vramPos.y;
        break;
    // X and Y are an offset. It is shown as it is under U and V, then added to vramPos for the
    // cursor read-out.
    case O::iuoOffsetUV:
        setText(StaticOpt1, QStringLiteral("U"));
        setText(StaticOpt2, QStringLiteral("V"));
        setText(LblOpt1, number1(X));
        setText(LblOpt2, number1(Y));
        X += AWindow->vramPos.x;
        Y += AWindow->vramPos.y;
        break;
    default:
        for (QWidget *w : {StaticOpt1, StaticOpt2, LblOpt1, LblOpt2})
            setText(w, QString());
        break;
    }
    setText(LblInfX, number1(X));
    setText(LblInfY, number1(Y));
}

// ---- colour

int TToolForm::colSampKind() const
{
    return GetPickerKind(FColSamp);
}

// Every control that can change a colour reports here. The change is first carried into FToolCell,
// and UpdateColorView then copies it from there to all the others, the sender included.
void TToolForm::ChangeColor(QObject *Sender)
{
    // UpdateColorView writes to the very controls that report here; without this test each of
    // those writes would start another round.
    if (FState.FPalStat.has(TPaletteState::psColorUpdate))
        return;
    {
        // The guard lasts to the end of this inner block, so the flag is released before the text
        // window is told.
        CPaletteGuard guard(FState.FPalStat, TPaletteState::psColorUpdate);
        // With CellExchange a click on the background swaps the colours instead.
        auto exchangeRule = [](TTwinColorCell &cell) {
            // With red in front and blue behind, choosing the background gives blue in front and
            // red behind, with the foreground active again.
            if (profile().CellExchange && cell.ActivePart() == tccBackgroundColor) {
                cell.ExchangeColors();
                cell.setActivePart(tccForegroundColor);
            }
        };
        if (Sender == FToolCell)
            exchangeRule(*FToolCell);
        else if (Sender == FColorCell) {
            // The rule runs on the mirror first, so the tool cell receives the colours already
            // swapped and the active part already put back.
            exchangeRule(*FColorCell);
            FToolCell->setActivePart(FColorCell->ActivePart());
            FToolCell->setForegroundColor(FColorCell->ForegroundColor());
            FToolCell->setBackgroundColor(FColorCell->BackgroundColor());
        } else if (Sender == FColSamp)
            FToolCell->setSelectColor(FColSamp->Colors());
        else if (Sender == NumCol1 || Sender == NumCol2 || Sender == NumCol3) {
            // The fields are read in the picker's current space, the one UpdateColorView used for
            // their captions and limits.
            const TColorPickerSpace space = FColSamp->ColorSpace();
            const auto c =
                componentsFromFields(space, NumCol1->Value(), NumCol2->Value(), NumCol3->Value());
            FToolCell->SetSelectColors(c[0], c[1], c[2], space);
        }
        UpdateColorView();
    }
    // The text window's preview is drawn in the colour: it places its text again.
    if (TFontWindow *font = mainForm().hookedFontWindow())
        font->setDstPos(font->dstPosition());
}

// Takes both colours over from a stroke. UpdateColorView then writes them on to FStroke and the
// profile as well; the text window is not told here.
void TToolForm::ChangeColor(const TStroke &AStroke)
{
    if (FState.FPalStat.has(TPaletteState::psColorUpdate))
        return;
    CPaletteGuard guard(FState.FPalStat, TPaletteState::psColorUpdate);
    // Stroke colours are kept without alpha, so it is filled in before the conversion: 0x00112233
    // becomes 0xFF112233.
    auto opaque = [](uint32_t bgra) {
        TColor32 c;
        c.bgra = bgra | 0xFF000000u;
        TColorPickerValue v;
        color32ToColorPickerValue(c, v);
        return v;
    };
    FToolCell->setForegroundColor(opaque(AStroke.strokeDrawColor()));
    FToolCell->setBackgroundColor(opaque(AStroke.strokeBgColor()));
    UpdateColorView();
}

void TToolForm::UpdateColorView()
{
    // The colour can change before the colour view is built; there is nothing to bring up to date
    // until both controls exist.
    if (!FColorCell || !FColSamp)
        return;
    // Taken only if no caller holds the flag already. Otherwise the caller's guard stays in
    // charge, and leaving this method does not end it early.
    std::optional<CPaletteGuard> guard;
    if (!FState.FPalStat.has(TPaletteState::psColorUpdate))
        guard.emplace(FState.FPalStat, TPaletteState::psColorUpdate);

    const TColorPickerValue active = FToolCell->SelectColor();
    const TColor32 fg = colorPickerValueToColor32(FToolCell->ForegroundColor(), 255);
    const TColor32 bg = colorPickerValueToColor32(FToolCell->BackgroundColor(), 255);

    FColorCell->setActivePart(FToolCell->ActivePart());
    FColorCell->setForegroundColor(FToolCell->ForegroundColor());
    FColorCell->setBackgroundColor(FToolCell->BackgroundColor());
    // Only the space of the copy is changed, to the one the picker works in; the tool cell's own
    // value is left alone.
    TColorPickerValue shown = active;
    shown.space = FColSamp->ColorSpace();
    FColSamp->setColors(shown);

    const SColourFields f = colourFieldsFor(active, FColSamp->ColorSpace());
    setText(LblCol1, f.captions[0]);
    setText(LblCol2, f.captions[1]);
    setText(LblCol3, f.captions[2]);
    // Both limits change between beginLoading and endLoading, as one step. The values follow after
    // all the ranges, so that each new number meets its new limits and not those of the former
    // space.
    NumCol1->beginLoading();
    NumCol1->setValueMin(f.min1);
    NumCol1->setValueMax(f.max1);
    NumCol1->endLoading();
    // Only the first field can wrap round and have a lower limit other than 0; the other two share
    // one upper limit and start at 0.
    NumCol1->SetWraps(nullptr, f.wrap1, f.wrapMin1, f.wrapMax1);
    NumCol1->setWrapAround(f.wrap1);
    NumCol1->Amount = f.amount1;
    for (TNumMngr *m : {NumCol2, NumCol3}) {
        m->beginLoading();
        m->setValueMin(0);
        m->setValueMax(f.max23);
        m->endLoading();
    }
    NumCol1->SetNumber(nullptr, f.values[0]);
    NumCol2->SetNumber(nullptr, f.values[1]);
    NumCol3->SetNumber(nullptr, f.values[2]);

    // The gradient list may not be there yet, so it is tested; the stroke and the profile below
    // are not.
    if (FChkGrad)
        FChkGrad->SetColor(fg, bg);
    // The stroke takes the colours without alpha; the profile keeps them opaque.
    FStroke->SetDrawColor(fg.bgra & 0x00FFFFFFu);
    FStroke->setBgCol(bg.bgra & 0x00FFFFFFu);
    profile().colorFG.all = fg.bgra;
    profile().colorBG.all = bg.bgra;
}

// Serves the kind buttons and the menu. A new kind switches the picker; a click with Alt held on
// the button of the current kind moves to the next colour space instead, unless that button's menu
// is up.
void TToolForm::SetColSampKind(QObject *Sender, int AKind)
{
    if (FState.FPalStat.has(TPaletteState::psColorUpdate) || AKind < 0 ||
        AKind >= kColorPickerKindCount)
        return;
    CPaletteGuard guard(FState.FPalStat, TPaletteState::psColorUpdate);
    const int current = colSampKind();
    TqZGlyphButton *button = FBtnColSamp[size_t(AKind)];
    if (current != AKind) {
        // Each kind remembers its own space. Going from kind 0 to 2 stores the present space in
        // slot 0 and opens the picker with the one in slot 2, so returning to kind 0 finds its
        // space again.
        FColSpaces[size_t(current)] = FColSamp->ColorSpace();
        // The second test also accepts a picker that is already of the wanted kind although the
        // switch reported false. The button is pressed in only for another sender, since a clicked
        // button is down by itself.
        if (switchColorPickerKind(FColSamp, uint8_t(AKind), FColSpaces[size_t(AKind)]) ||
            colSampKind() == AKind) {
            if (Sender != button)
                button->setDown(true);
        }
    } else if (Sender == button && isKeyDown(VK_MENU) && !button->Popup())
        FColSamp->setColorSpace(nextColourSpace(AKind, FColSamp->ColorSpace()));
    UpdateColorView();
}

void TToolForm::ColSpaceChange(QAction *Item)
{
    if (FState.FPalStat.has(TPaletteState::psColorUpdate) || !Item)
        return;
    const int data = Item->data().toInt();
    // Only space items pass; the low byte used below would mean something else in a kind item.
    if ((data & 0xF00) != kItemSpace)
        return;
    CPaletteGuard guard(FState.FPalStat, TPaletteState::psColorUpdate);
    // FColSpaces is not written here. SetColSampKind stores the space when the kind is next
    // changed.
    FColSamp->setColorSpace(TColorPickerSpace(data & 0xFF));
    UpdateColorView();
}

// Needs no guard of its own, as UpdateColorView takes one when none is held.
void TToolForm::ToggleColSampChgS()
{
    FColSamp->setSliderColorChange(!FColSamp->SliderColorChange());
    UpdateColorView();
}

namespace {

// The space items of a menu for the picker: caption of the kind, shown when supported, checked
// when current; the two separators by kind.
void prepareSpaceItems(QMenu *menu, const TCustomColorPicker &picker, int kind, bool accelerators)
{
    // Goes through the whole menu, which for PopColor also holds kind items and plain separators.
    // A plain separator has no data, which reads as 0 and is passed over.
    for (QAction *a : menu->actions()) {
        const int data = a->data().toInt();
        if (data == kItemSepHSV)
            a->setVisible(hsvSeparatorVisible(kind));
        else if (data == kItemSepHSL)
            a->setVisible(hslSeparatorVisible(kind));
        if ((data & 0xF00) != kItemSpace)
            continue;
        const auto space = TColorPickerSpace(data & 0xFF);
        // Items are created without text. The caption depends on the picker's kind as well as the
        // space, so it is set anew at each opening.
        QString caption = colourSpaceCaption(kind, space);
        if (accelerators)
            for (const SColourSpaceItem &item : colourSpaceMenuItems())
                if (item.space == space)
                    caption += QString::fromLatin1(item.accelerator);
        a->setText(caption);
        // Spaces the picker does not support are hidden and not removed, so the same actions serve
        // every kind.
        a->setVisible(spaceIn(space, picker.SupportSpaces()));
        a->setChecked(space == picker.ColorSpace());
    }
}

} // namespace

void TToolForm::PopColSampPopup()
{
    prepareSpaceItems(PopColSamp, *FColSamp, colSampKind(), false);
}

// Sets every mark from the picker's real state, which also undoes the flip Qt makes when an item
// is clicked. The space items are done by prepareSpaceItems; the loop here adds the kind items and
// the slider colour.
void TToolForm::PopColorPopup()
{
    const int kind = colSampKind();
    prepareSpaceItems(PopColor, *FColSamp, kind, true);
    for (QAction *a : PopColor->actions()) {
        a->setEnabled(true);
        const int data = a->data().toInt();
        if ((data & 0xF00) == kItemKind)
            a->setChecked((data & 0xFF) == kind);
        else if (data == kItemSliderColour)
            a->setChecked(FColSamp->SliderColorChange());
    }
}
