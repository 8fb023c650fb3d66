// The tool window's preset sets: default loads, loads and saves by path or dialog, the lists'
// refresh after a load, the shut-down question for modified sets and the legacy pen slots in the
// key store.
#include "windows/toolform/tool_form.h"

#include "core/profile/app_profile.h"
#include "paint/gradient/gradient_manager.h"
#include "paint/palette/swatches.h"
#include "paint/presets/pen_preset_managers.h"
#include "paint/presets/pen_slots.h"
#include "paint/tone/tone_manager.h"
#include "platform/desktop/messages.h"
#include "platform/system/registry.h"
#include "ui/lists/gradient_list_view.h"
#include "ui/lists/pen_method_list_view.h"
#include "ui/lists/pen_nib_list_view.h"
#include "ui/lists/swatch_list_view.h"
#include "ui/lists/tone_list_view.h"
#include "windows/presets/preset_files.h"
#include "windows/toolform/preset_close.h"

#include <iterator>
#include <optional>

namespace {

// The save-dialog kind of each set, in TPresetKind order up to Tone.
constexpr TOpenFilterType kSaveTypes[] = {ofPenMethodsW, ofPenShapesW, ofColorPalettesW,
                                          ofGradientsW, ofScreenTonesW};
static_assert(std::size(kSaveTypes) == size_t(TPresetKind::Other));

std::optional<TPresetKind> kindOfSaveType(TOpenFilterType type)
{
    for (size_t i = 0; i < std::size(kSaveTypes); ++i)
        if (kSaveTypes[i] == type)
            return TPresetKind(i);
    return std::nullopt;
}

// What the tool window needs of any one set beyond preset_files: writing to a path and the flag.
struct SSetVisitor
{
    const QString *path = nullptr;
    bool operator()(std::monostate) const { return false; }
    bool operator()(TSwatchMngr *m) const { return m && (path ? m->Save(*path) : m->Modified()); }
    template <class M> bool operator()(M *m) const
    {
        return m && (path ? m->save(*path) : m->Modified());
    }
};

bool saveSetTo(const TPresetSetRef &set, const QString &path)
{
    return std::visit(SSetVisitor{&path}, set);
}

bool isSetModified(const TPresetSetRef &set)
{
    return std::visit(SSetVisitor{}, set);
}

TPresetSetRef setOf(const TToolForm &f, TPresetKind kind)
{
    switch (kind) {
    case TPresetKind::PenMethod:
        return f.FPenMtdMngr.get();
    case TPresetKind::PenNib:
        return f.FPenNibMngr.get();
    case TPresetKind::Swatch:
        return f.FSwatchMngr.get();
    case TPresetKind::Gradient:
        return f.FGradMngr.get();
    case TPresetKind::Tone:
        return f.FToneMngr.get();
    case TPresetKind::Other:
        break;
    }
    return {};
}

// A default set with no file behind it is the built-in one, made afresh on every start; it
// holds nothing of the person's yet. Making it appends item by item and every append marks the
// set modified, which would offer sets nobody touched for saving at every exit. A set read from
// a file keeps its flag (a brush file that lacked modes was completed and may be worth saving).
template <class M> void keepBuiltInSetUnmodified(M &set)
{
    if (set.LastPath().isEmpty())
        set.setModified(false);
}

} // namespace

// ---- default sets

bool TToolForm::LoadDefaultPMT(bool Make)
{
    const bool ok = FPenMtdMngr && FPenMtdMngr->loadDefault(Make);
    if (ok) {
        keepBuiltInSetUnmodified(*FPenMtdMngr);
        refreshPenMethodLists();
    }
    return ok;
}

bool TToolForm::LoadDefaultPSH(bool Make)
{
    const bool ok = FPenNibMngr && FPenNibMngr->loadDefault(Make);
    if (ok) {
        keepBuiltInSetUnmodified(*FPenNibMngr);
        AfterLoadPSH(false);
    }
    return ok;
}

bool TToolForm::LoadDefaultQGS(bool Make)
{
    const bool ok = FGradMngr && FGradMngr->loadDefault(Make);
    if (ok) {
        keepBuiltInSetUnmodified(*FGradMngr);
        AfterLoadQGS(false);
    }
    return ok;
}

bool TToolForm::LoadDefaultQTS(bool Make)
{
    const bool ok = FToneMngr && FToneMngr->loadDefault(Make);
    if (ok) {
        keepBuiltInSetUnmodified(*FToneMngr);
        AfterLoadQTS(false);
    }
    return ok;
}

bool TToolForm::LoadDefaultQPL(bool Make)
{
    const bool ok = FSwatchMngr && FSwatchMngr->LoadDefault(Make);
    if (ok) {
        keepBuiltInSetUnmodified(*FSwatchMngr);
        AfterLoadQPL(false);
    }
    return ok;
}

// ---- loads

bool TToolForm::loadSet(TPresetKind kind, const QString &path, bool append)
{
    if (!loadPresetSet(kind, setOf(*this, kind), path, append))
        return false;
    // The shared load reports to the main window's tool window; when that is not this one (a
    // second window in a test, or before start-up installs it) the refresh is ours to run.
    if (&mainForm().toolForm() != static_cast<IToolForm *>(this))
        presetSetLoaded(kind, append);
    return true;
}

bool TToolForm::LoadPMT(const QString &Path, bool Append)
{
    return loadSet(TPresetKind::PenMethod, Path, Append);
}
bool TToolForm::LoadPSH(const QString &Path, bool Append)
{
    return loadSet(TPresetKind::PenNib, Path, Append);
}
bool TToolForm::LoadQGS(const QString &Path, bool Append)
{
    return loadSet(TPresetKind::Gradient, Path, Append);
}
bool TToolForm::LoadQTS(const QString &Path, bool Append)
{
    return loadSet(TPresetKind::Tone, Path, Append);
}
bool TToolForm::LoadQPL(const QString &Path, bool Append)
{
    return loadSet(TPresetKind::Swatch, Path, Append);
}
bool TToolForm::LoadPMT(bool Append)
{
    return LoadPMT(QString(), Append);
}
bool TToolForm::LoadPSH(bool Append)
{
    return LoadPSH(QString(), Append);
}
bool TToolForm::LoadQGS(bool Append)
{
    return LoadQGS(QString(), Append);
}
bool TToolForm::LoadQTS(bool Append)
{
    return LoadQTS(QString(), Append);
}
bool TToolForm::LoadQPL(bool Append)
{
    return LoadQPL(QString(), Append);
}

// ---- saves

bool TToolForm::SavePMT(const QString &Path)
{
    return saveSetTo(FPenMtdMngr.get(), Path);
}
bool TToolForm::SavePSH(const QString &Path)
{
    return saveSetTo(FPenNibMngr.get(), Path);
}
bool TToolForm::SaveQGS(const QString &Path)
{
    return saveSetTo(FGradMngr.get(), Path);
}
bool TToolForm::SaveQTS(const QString &Path)
{
    return saveSetTo(FToneMngr.get(), Path);
}
bool TToolForm::SaveQPL(const QString &Path)
{
    return saveSetTo(FSwatchMngr.get(), Path);
}
bool TToolForm::SavePMT()
{
    return savePresetSet(TPresetKind::PenMethod, FPenMtdMngr.get());
}
bool TToolForm::SavePSH()
{
    return savePresetSet(TPresetKind::PenNib, FPenNibMngr.get());
}
bool TToolForm::SaveQGS()
{
    return savePresetSet(TPresetKind::Gradient, FGradMngr.get());
}
bool TToolForm::SaveQTS()
{
    return savePresetSet(TPresetKind::Tone, FToneMngr.get());
}
bool TToolForm::SaveQPL()
{
    return savePresetSet(TPresetKind::Swatch, FSwatchMngr.get());
}

// ---- refreshing the lists after a load

void TToolForm::presetSetLoaded(TPresetKind kind, bool append)
{
    switch (kind) {
    case TPresetKind::PenMethod:
        refreshPenMethodLists();
        break;
    case TPresetKind::PenNib:
        AfterLoadPSH(append);
        break;
    case TPresetKind::Gradient:
        AfterLoadQGS(append);
        break;
    // A tone set always shows its first tone, appended or not.
    case TPresetKind::Tone:
        AfterLoadQTS(false);
        break;
    case TPresetKind::Swatch:
        AfterLoadQPL(append);
        break;
    case TPresetKind::Other:
        break;
    }
}

// The brush lists keep no watch on their set: they are told to show its current item again.
void TToolForm::refreshPenMethodLists()
{
    if (FDrpPenMtd)
        FDrpPenMtd->SelectItem(FDrpPenMtd->GetSelectIndex(), true);
    if (FLstPenMtd)
        FLstPenMtd->SelectItem(FLstPenMtd->GetSelectIndex(), true);
}

void TToolForm::AfterLoadPSH(bool)
{
    // The nib list shows the set's current nib again, so the brush takes the loaded nib.
    if (FLstPenNib)
        FLstPenNib->SelectItem(FLstPenNib->GetSelectIndex(), true);
}

void TToolForm::AfterLoadQGS(bool Append)
{
    if (!FChkGrad)
        return;
    if (Append) {
        FChkGrad->UpdateDisplayPosition(true);
        if (FDrpGrad)
            FDrpGrad->UpdateDisplayPosition(true);
        return;
    }
    FChkGrad->SelectItem(0, true);
    DispatchPaintParam();
}

void TToolForm::AfterLoadQTS(bool)
{
    if (FChkTone)
        FChkTone->SelectItem(0, true);
}

void TToolForm::AfterLoadQPL(bool Append)
{
    if (!FLstSwt)
        return;
    if (Append)
        FLstSwt->UpdateDisplayPosition(true);
    else
        FLstSwt->SelectItem(0, true);
}

// ---- saving at shut-down

bool TToolForm::SavePreset(TOpenFilterType AType, bool OverWrite, bool Confirm)
{
    const std::optional<TPresetKind> kind = kindOfSaveType(AType);
    if (!kind)
        return false;
    const TPresetSetRef set = setOf(*this, *kind);
    SPresetSaveSteps steps;
    steps.name = presetSetName(*kind);
    steps.lastFileExists = [&set] { return presetSetFileExists(set); };
    steps.saveToLast = [&set] { return saveSetTo(set, presetSetPath(set)); };
    steps.ask = [](const QString &text) { return showYesNoCancel(text); };
    steps.saveAs = [&set, k = *kind] { return savePresetSet(k, set); };
    return decidePresetSave(steps, OverWrite, Confirm);
}

bool TToolForm::CanClose()
{
    const int32_t mode = gAppProfile ? gAppProfile->PresetSaveAsQuit : psqAsk;
    return decidePresetClose(
        mode, [this](TPresetKind kind) { return isSetModified(setOf(*this, kind)); },
        [this](TPresetKind kind, bool overWrite, bool confirm) {
            return SavePreset(kSaveTypes[size_t(kind)], overWrite, confirm);
        });
}

// ---- the legacy pen slots

bool TToolForm::LoadPenParamQZ2()
{
    if (!FFormarPens)
        FFormarPens = std::make_unique<SFormarPens>();
    CRegistry store(registryFilePath());
    for (int t = 0; t < kPenParamQZ2TypeCount; ++t) {
        const TDrawMode dm = penParamTypeToDrawMode(TPenParamQZ2Type(t));
        for (int n = 0; n < kPenSlotQZ2Count; ++n) {
            SPenParamQZ2 &slot = FFormarPens->pens[t][n];
            initPenParamQZ2(slot, dm);
            QString path;
            if (!makePenSettingRegKey(dm, n + 1, path))
                continue;
            // A missing key keeps the defaults; a key missing a group keeps the groups after it.
            if (const std::optional<CRegKey> key = store.openKey(path, false))
                readPenParamQZ2(*key, slot);
        }
    }
    return true;
}

bool TToolForm::SavePenParamQZ2()
{
    if (!FFormarPens)
        return false;
    CRegistry store(registryFilePath());
    bool ok = true;
    for (int t = 0; t < kPenParamQZ2TypeCount; ++t) {
        const TDrawMode dm = penParamTypeToDrawMode(TPenParamQZ2Type(t));
        for (int n = 0; n < kPenSlotQZ2Count; ++n) {
            QString path;
            std::optional<CRegKey> key;
            if (makePenSettingRegKey(dm, n + 1, path))
                key = store.openKey(path, true);
            // A slot that cannot be stored is lost settings: the answer says so, the rest are
            // still written.
            if (!key || !writePenParamQZ2(*key, FFormarPens->pens[t][n]))
                ok = false;
        }
    }
    return store.flush() && ok;
}
