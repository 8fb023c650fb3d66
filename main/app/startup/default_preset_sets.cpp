/*
 * Fills a folder with the built-in preset sets, one file per manager class. writeDefaultPresetSets
 * makes the folder and passes each class through writeIfMissing, which leaves existing files
 * alone, so a repeated call only fills gaps. defaultPresetSetFolder reads the profile, which must
 * therefore be loaded first.
 */
#include "app/startup/default_preset_sets.h"

#include "core/profile/app_profile.h"
#include "paint/gradient/gradient_manager.h"
#include "paint/palette/swatches.h"
#include "paint/presets/pen_preset_managers.h"
#include "paint/tone/tone_manager.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Builds one built-in set with make and writes it with save, when path holds no file yet.
template <class M, class Make, class Save> bool writeIfMissing(const QString &path, Make make, Save save)
{
    if (QFileInfo::exists(path))
        return false;
    // A temporary set, built only when it is needed and dropped after saving; a failed save
    // answers false and adds 0 to the caller's count.
    M set;
    make(set);
    return save(set, path);
}

} // namespace

int writeDefaultPresetSets(const QString &folder)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return 0;
    const QDir dir(folder);
    int written = 0;
    // Each set is tried on its own, so one that cannot be written does not keep the later ones
    // from being written.
    written += writeIfMissing<CPenMethodMngr>(
        dir.filePath(QStringLiteral("default.pmt")), [](CPenMethodMngr &m) { m.makeDefault(); },
        [](CPenMethodMngr &m, const QString &p) { return m.save(p); });
    written += writeIfMissing<CPenShapeMngr>(
        dir.filePath(QStringLiteral("default.psh")), [](CPenShapeMngr &m) { m.makeDefault(); },
        [](CPenShapeMngr &m, const QString &p) { return m.save(p); });
    // The lambdas let one template serve classes that spell their methods differently, as
    // MakeDefault and Save here.
    written += writeIfMissing<TSwatchMngr>(
        dir.filePath(QStringLiteral("default.qpl")), [](TSwatchMngr &m) { m.MakeDefault(); },
        [](TSwatchMngr &m, const QString &p) { return m.Save(p); });
    written += writeIfMissing<CGradMngr>(
        dir.filePath(QStringLiteral("default.qgs")), [](CGradMngr &m) { m.makeDefault(); },
        [](CGradMngr &m, const QString &p) { return m.save(p); });
    written += writeIfMissing<CToneMngr>(
        dir.filePath(QStringLiteral("default.qts")), [](CToneMngr &m) { m.makeDefault(); },
        [](CToneMngr &m, const QString &p) { return m.save(p); });
    return written;
}

QString defaultPresetSetFolder()
{
    // The empty answer makes writeDefaultPresetSets return 0 without touching the disk.
    if (!gAppProfile || gAppProfile->presetPath.isEmpty())
        return {};
    return QDir(gAppProfile->presetPath).filePath(QStringLiteral("preset"));
}
