/*
 * Joins a shortcut list to a set of actions in both directions. Binding walks the list once per
 * action and matches entries on the action's Tag; a key press goes from key to command through the
 * list, then from command to the first action with that Tag. Both directions ask canUseAsShortCut,
 * so a key refused as a shortcut word when binding runs nothing when pressed.
 */
#include "app/actions/action_binding.h"

#include "app/actions/action_list.h"
#include "app/shortcuts/shortcut_manager.h"

namespace {

constexpr uint32_t kVkBack = 8, kVkReturn = 13, kVkInsert = 45, kVkDelete = 46;

// The caption with the key text of its first entry; the U+0000 ends what a menu shows.
QString captionWithKey(const TMainAction &a, const QString &keyText)
{
    return a.baseCaption() + QLatin1Char('\t') + keyText + QChar(0);
}

void bindAction(TMainAction &a, const CShortCutMngr &mngr)
{
    QStringList secondary;
    bool matched = false;
    bool first = true;
    for (int i = 0; i < mngr.count(); ++i) {
        const CShortCutObj &e = *mngr.getObj(i);
        // An entry of command 0 names no action: it would bind the actions without an id.
        if (e.FCommand == 0 || e.FCommand != a.Tag)
            continue;
        if (first) {
            // The caption shows the key text even when the key is refused here, as Delete without
            // a modifier is.
            if (canUseAsShortCut(e.FKey, e.FShift, e.FCtrl, e.FAlt))
                a.ShortCut = shortCutWord(e.FKey, e.FShift, e.FCtrl, e.FAlt);
            a.setCaption(captionWithKey(a, mngr.getKeyString(i)));
            first = false;
        } else {
            secondary << mngr.getKeyString(i);
        }
        matched = true;
    }
    if (!secondary.isEmpty())
        a.SecondaryShortCuts = secondary;
    if (!matched) {
        // Clearing the word drops the key of an earlier binding.
        a.ShortCut = 0;
        a.setCaption(captionWithKey(a, QString()));
    }
}

} // namespace

bool canUseAsShortCut(uint32_t key, bool shift, bool ctrl, bool alt)
{
    if (key > 0xFFFF)
        return false;
    if (key == kVkBack || key == kVkReturn || key == kVkInsert || key == kVkDelete)
        return shift || ctrl || alt;
    return true;
}

uint16_t shortCutWord(uint16_t key, bool shift, bool ctrl, bool alt)
{
    if (key > 0xFF)
        return 0;
    // Ctrl+Shift+S gives 0x53 | 0x2000 | 0x4000 = 0x6053.
    return uint16_t(key | (shift ? 0x2000 : 0) | (ctrl ? 0x4000 : 0) | (alt ? 0x8000 : 0));
}

void bindShortCutKeys(std::span<TMainAction *const> actions, const CShortCutMngr &mngr)
{
    // Without this return every action would count as unmatched and lose its key.
    if (mngr.count() == 0)
        return;
    for (TMainAction *a : actions)
        bindAction(*a, mngr);
}

TMainAction *actionForKey(std::span<TMainAction *const> actions, const CShortCutMngr &mngr,
                          uint32_t key, bool shift, bool ctrl, bool alt)
{
    // The range check inside must come before the cast below, which would turn key 0x10041 into
    // 0x41.
    if (mngr.count() == 0 || !canUseAsShortCut(key, shift, ctrl, alt))
        return nullptr;
    uint16_t command = 0;
    if (!mngr.getCommandFromKey(uint16_t(key), shift, ctrl, alt, command) || command == 0)
        return nullptr;
    // Enter alone was refused above, so the test in this loop stops Enter with modifiers.
    for (TMainAction *a : actions)
        if (a->Tag == command)
            return key == kVkReturn ? nullptr : a;
    return nullptr;
}
