/*
 * Decides, through injected callbacks, whether closing may go on while preset sets hold changes.
 * True means "carry on", not "saved": it is also the answer when saving is declined or switched
 * off.
 */
#include "windows/toolform/preset_close.h"

#include "platform/desktop/messages.h"

QString presetSetName(TPresetKind kind)
{
    switch (kind) {
    case TPresetKind::PenMethod:
        return QStringLiteral("ブラシ集");
    case TPresetKind::PenNib:
        return QStringLiteral("ペン先集");
    case TPresetKind::Swatch:
        return QStringLiteral("色見本");
    case TPresetKind::Gradient:
        return QStringLiteral("グラデーション集");
    case TPresetKind::Tone:
        return QStringLiteral("トーン集");
    case TPresetKind::Other:
        break;
    }
    return {};
}

QString presetModifiedQuestion(const QString &name)
{
    return QStringLiteral("\"%1\" は変更されています。\r保存しますか？").arg(name);
}

bool decidePresetSave(const SPresetSaveSteps &steps, bool overWrite, bool confirm)
{
    if (overWrite) {
        // An empty callback counts as failure instead of throwing when called. If the overwrite
        // itself fails, the result is False, with no fallback to the question.
        if (steps.lastFileExists && steps.lastFileExists())
            return steps.saveToLast && steps.saveToLast();
        // Nothing to overwrite: the user chooses where it goes.
        confirm = true;
    }
    if (confirm) {
        // With no way to ask, the answer is taken as Cancel, so changes are not dropped silently.
        const int answer =
            steps.ask ? steps.ask(presetModifiedQuestion(steps.name)) : kavrin::mrCancel;
        if (answer == kavrin::mrNo)
            return true;
        if (answer != kavrin::mrYes)
            return false;
    }
    return steps.saveAs && steps.saveAs();
}

bool decidePresetClose(int32_t presetSaveAsQuit, const std::function<bool(TPresetKind)> &modified,
                       const std::function<bool(TPresetKind, bool, bool)> &savePreset)
{
    if (presetSaveAsQuit == psqNever)
        return true;
    const bool overWrite = presetSaveAsQuit == psqOverwrite;
    // Sets saved before a False stay saved: Cancel at Swatch leaves Gradient and Tone unvisited.
    for (TPresetKind kind : kPresetCloseOrder)
        if (modified(kind) && !savePreset(kind, overWrite, !overWrite))
            return false;
    return true;
}
