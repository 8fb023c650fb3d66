/*
 * Builds the pop-up menus of the status bar's panels and carries out their choices. Each menu has
 * a pair of handlers: one sets ticks and enabling as the menu opens, the other receives the
 * position of the clicked item. That position is the only link between a caption and its meaning,
 * so the captions must stay in the order of the presets or enum values they stand for. Choices act
 * on the active window, on FStatusType or on gAppProfile, and the tablet ones also reopen the
 * tablet.
 */
#include "app/mainform/status_popups.h"

#include "app/mainform/main_form.h"
#include "core/profile/app_profile.h"
#include "document/paper/paper.h"
#include "windows/docwin/draw_window.h"
#include "windows/tablet/wintab32.h"

#include <QAction>
#include <QMenu>

// The margin of 0.0001 on either side absorbs rounding in the stored scale: against a preset of
// 1/3, a scale of 0.3334 is about 0.00007 off and is ticked, while 0.335 is not.
bool zoomPresetTicked(float scale, const SZoomPreset &preset)
{
    const double fraction = double(preset.numerator) / double(preset.denominator);
    const double s = scale;
    return s + 0.0001 >= fraction && s <= fraction + 0.0001;
}

namespace {

// The items are checkable so that the opening handler can tick them. The owner is the menu's
// parent and deletes it.
QMenu *makeStatusPopup(QWidget *owner, std::initializer_list<const char *> items)
{
    auto *menu = new QMenu(owner);
    for (const char *item : items)
        menu->addAction(QString::fromUtf8(item))->setCheckable(true);
    return menu;
}

// Connects the pop-up's opening and each item's click to the main window's handlers.
void connectStatusPopup(TMainForm *form, QMenu *menu, void (TMainForm::*popup)(),
                        void (TMainForm::*click)(int))
{
    QObject::connect(menu, &QMenu::aboutToShow, form, [form, popup] { (form->*popup)(); });
    const QList<QAction *> items = menu->actions();
    // i is captured by value, so each item keeps its own position. The items must be in the menu
    // before this runs, since later ones would get no handler.
    for (int i = 0; i < items.size(); ++i)
        QObject::connect(items[i], &QAction::triggered, form,
                         [form, click, i] { (form->*click)(i); });
}

// Enables every item and ticks those the predicate names.
template <typename Ticked> void showItems(QMenu *menu, bool enabled, Ticked ticked)
{
    const QList<QAction *> items = menu->actions();
    for (int i = 0; i < items.size(); ++i) {
        items[i]->setEnabled(enabled);
        // setChecked does not emit triggered, so setting a tick here does not run the click
        // handler. It also overrides the toggle a click made by itself, so the ticks follow the
        // real state at each opening.
        items[i]->setChecked(ticked(i));
    }
}

// The tablet object exists, is enabled and has its context open.
bool tabletReady(TWinTab32 *tablet)
{
    return tablet && tablet->isEnable() && tablet->isOpened();
}

} // namespace

void TMainForm::buildStatusPopups()
{
    PopZoom = new QMenu(this);
    for (const SZoomPreset &z : kZoomPopupPresets)
        PopZoom->addAction(QString::fromUtf8(z.caption))->setCheckable(true);
    PopRotate = makeStatusPopup(this, {"0°", "90°", "180°", "270°"});
    // The order is that of TStatusType, because MenuStatusClick casts the position straight to it.
    PopReso = makeStatusPopup(this, {"画像サイズ", "全使用メモリ", "レイヤ使用メモリ", "アンドゥ使用メモリ"});
    PopTabletType = makeStatusPopup(this, {"タブレット 1 ( ワコム )", "タブレット 2 ( その他 )"});
    PopTabletMode = makeStatusPopup(this, {"OS 座標モード", "タブレット座標モード( 精細 )"});
    connectStatusPopup(this, PopZoom, &TMainForm::PopZoomPopup, &TMainForm::MenuZoomClick);
    connectStatusPopup(this, PopRotate, &TMainForm::PopRotatePopup, &TMainForm::MenuRotClick);
    connectStatusPopup(this, PopReso, &TMainForm::PopResoPopup, &TMainForm::MenuStatusClick);
    connectStatusPopup(this, PopTabletType, &TMainForm::PopTabletTypePopup,
                       &TMainForm::MenuTabletTypeClick);
    connectStatusPopup(this, PopTabletMode, &TMainForm::PopTabletModePopup,
                       &TMainForm::MenuTabletModeClick);
}

// ---- zoom

void TMainForm::PopZoomPopup()
{
    TDrawWindow *w = AC();
    // Without a window whose view may change, the items are greyed; MenuZoomClick tests the same
    // condition again before acting.
    const bool on = w && w->canChangeView();
    const float scale = w && w->paper ? w->paper->GetZoomScale() : 0.0f;
    showItems(PopZoom, on, [&](int i) {
        return w && w->paper && zoomPresetTicked(scale, kZoomPopupPresets[size_t(i)]);
    });
}

void TMainForm::MenuZoomClick(int item)
{
    TDrawWindow *w = AC();
    if (!w || !w->canChangeView() || !w->paper || item < 0 || item >= int(kZoomPopupPresets.size()))
        return;
    // One entry of the preset table stands for a reset, so it goes to ZoomReset and its fraction
    // is not applied.
    if (item == kZoomResetItem) {
        w->ZoomReset(true);
        return;
    }
    const SZoomPreset &z = kZoomPopupPresets[size_t(item)];
    // The zoom is given the middle of the page as its centre, not the middle of the view.
    const sPos centre{w->paper->m_paperSize.x / 2, w->paper->m_paperSize.y / 2};
    w->changeZoom(z.numerator, z.denominator, true, &centre);
}

// ---- rotation

void TMainForm::PopRotatePopup()
{
    TDrawWindow *w = AC();
    // The angle is compared exactly, so a page turned to an angle that is not a preset shows no
    // tick.
    showItems(PopRotate, true, [&](int i) {
        return w && w->paper && w->paper->m_degree == kRotatePresets[size_t(i)];
    });
}

void TMainForm::MenuRotClick(int item)
{
    TDrawWindow *w = AC();
    if (!w || item < 0 || item >= int(kRotatePresets.size()))
        return;
    w->dispatchRotate(kRotatePresets[size_t(item)], true);
}

// ---- what the size panel shows

void TMainForm::PopResoPopup()
{
    TDrawWindow *w = AC();
    showItems(PopReso, w && w->paper, [this](int i) { return i == int(FStatusType); });
}

void TMainForm::MenuStatusClick(int item)
{
    if (item < 0 || item > int(TStatusType::stUndo))
        return;
    FStatusType = TStatusType(item);
    // Refreshes the panel at once instead of leaving the old count until the next tick.
    outputStatus();
}

// ---- tablet type and coordinate mode

void TMainForm::PopTabletTypePopup()
{
    const int type = gAppProfile->tabletType;
    // Any type other than 0 ticks the second item, so a stored value of 2 still shows a choice.
    showItems(PopTabletType, tabletReady(Tablet()),
              [type](int i) { return i == 0 ? type == 0 : type != 0; });
}

void TMainForm::MenuTabletTypeClick(int item)
{
    if (!tabletReady(Tablet()) || item < 0 || item > 1)
        return;
    gAppProfile->tabletType = item;
    // The new type is stored in the profile and the tablet object before the tablet is reopened,
    // so it is in place when openTablet runs.
    Tablet()->m_type = gAppProfile->tabletType;
    closeTablet();
    openTablet();
    outputStatusTabletType(gAppProfile->tabletType);
}

void TMainForm::PopTabletModePopup()
{
    const bool mode = gAppProfile->DrawToolMode;
    showItems(PopTabletMode, tabletReady(Tablet()),
              [mode](int i) { return i == 0 ? !mode : mode; });
}

void TMainForm::MenuTabletModeClick(int item)
{
    if (!tabletReady(Tablet()) || item < 0 || item > 1)
        return;
    // Item 0 clears the flag and item 1 sets it, matching the ticks above; it is stored before the
    // reopening for the same reason as the type.
    gAppProfile->DrawToolMode = item == 1;
    closeTablet();
    openTablet();
    outputStatusTabletMode(gAppProfile->DrawToolMode);
}
