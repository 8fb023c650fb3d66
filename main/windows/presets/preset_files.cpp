/*
 * Reduces the five manager types to one record of kind, last path and load and save functions, so
 * that loading and saving are written once. setAccess makes the record from the variant,
 * kindAccess empties it when its kind is not the one asked for and looks up the dialog types, and
 * the public functions then use a path or run the dialog. An empty load or save function means
 * that there is no usable set. A successful load into one of the tool window's own sets is
 * reported to the tool window.
 */
#include "windows/presets/preset_files.h"

#include "document/files/file_types.h"
#include "paint/gradient/gradient_manager.h"
#include "paint/palette/swatches.h"
#include "paint/presets/pen_preset_managers.h"
#include "paint/tone/tone_manager.h"
#include "ui/dialogs/file_dialogs.h"
#include "ui/lists/gradient_list_view.h"
#include "ui/lists/pen_method_list_view.h"
#include "ui/lists/pen_nib_list_view.h"
#include "ui/lists/swatch_list_view.h"
#include "ui/lists/tone_list_view.h"
#include "windows/shell_host.h"

#include <QFileInfo>

#include <functional>
#include <iterator>

namespace {

// What reading and writing one set takes; empty functions for none.
struct SSetAccess
{
    TPresetKind kind = TPresetKind::Other;
    QString lastPath;
    std::function<bool(const QString &, bool)> load;
    std::function<bool(const QString &)> save;
};

// The functions keep the bare pointer, so the record must not outlive the manager. Its lastPath is
// a copy taken now and does not follow a later load or save.
template <class M>
SSetAccess accessOf(TPresetKind kind, M *m)
{
    if (!m)
        return {};
    return {kind, m->LastPath(), [m](const QString &p, bool a) { return m->load(p, a); },
            [m](const QString &p) { return m->save(p); }};
}

SSetAccess setAccess(const TPresetSetRef &manager)
{
    // There is one overload for each alternative of TPresetSetRef; a manager type added to the
    // variant does not compile until it is handled here as well.
    struct Visitor
    {
        SSetAccess operator()(std::monostate) const { return {}; }
        SSetAccess operator()(CPenMethodMngr *m) const { return accessOf(TPresetKind::PenMethod, m); }
        SSetAccess operator()(CPenShapeMngr *m) const { return accessOf(TPresetKind::PenNib, m); }
        SSetAccess operator()(CGradMngr *m) const { return accessOf(TPresetKind::Gradient, m); }
        SSetAccess operator()(CToneMngr *m) const { return accessOf(TPresetKind::Tone, m); }
        // The swatch set spells its reading and writing in capitals.
        SSetAccess operator()(TSwatchMngr *m) const
        {
            if (!m)
                return {};
            return {TPresetKind::Swatch, m->LastPath(),
                    [m](const QString &p, bool a) { return m->Load(p, a); },
                    [m](const QString &p) { return m->Save(p); }};
        }
    };
    return std::visit(Visitor{}, manager);
}

// The open and save dialogs' file types, by kind up to Tone (Other has none).
struct SFileTypes
{
    TOpenFilterType open, save;
};
// The rows follow TPresetKind from PenMethod to Tone. The assertion below checks only their
// number, so two swapped rows would still compile and offer the wrong file types.
constexpr SFileTypes kFileTypes[] = {
    {ofPenMethodsR, ofPenMethodsW},       {ofPenShapesR, ofPenShapesW},
    {ofColorPalettesR, ofColorPalettesW}, {ofGradientsR, ofGradientsW},
    {ofScreenTonesR, ofScreenTonesW},
};
static_assert(std::size(kFileTypes) == size_t(TPresetKind::Other));

bool fileTypes(TPresetKind kind, TOpenFilterType &open, TOpenFilterType &save)
{
    // Other has the value 5, which equals the number of rows, and so fails this test; open and
    // save are then left as they were.
    if (size_t(kind) >= std::size(kFileTypes))
        return false;
    open = kFileTypes[size_t(kind)].open;
    save = kFileTypes[size_t(kind)].save;
    return true;
}

// The manager's access when it is one of the kind, else none.
SSetAccess kindAccess(TPresetKind kind, const TPresetSetRef &manager, TOpenFilterType &open,
                      TOpenFilterType &save)
{
    SSetAccess a = setAccess(manager);
    // A mismatch, such as Tone asked for with a gradient set, is stopped here, before a dialog can
    // open.
    if (!a.load || a.kind != kind || !fileTypes(kind, open, save))
        return {};
    return a;
}

// The manager is the tool window's own set of its kind (the lists the tool window shows).
bool isToolWindowSet(const TPresetSetRef &manager)
{
    // The sets are compared by address, not by content. The null tests below keep a missing
    // manager from matching a tool window set that is null as well.
    const IToolForm &tool = mainForm().toolForm();
    struct Visitor
    {
        const IToolForm &tool;
        bool operator()(std::monostate) const { return false; }
        bool operator()(CPenMethodMngr *m) const { return m && m == tool.penMethodSet(); }
        bool operator()(CPenShapeMngr *m) const { return m && m == tool.penNibSet(); }
        bool operator()(TSwatchMngr *m) const { return m && m == tool.swatchSet(); }
        bool operator()(CGradMngr *m) const { return m && m == tool.gradientSet(); }
        bool operator()(CToneMngr *m) const { return m && m == tool.toneSet(); }
    };
    return std::visit(Visitor{tool}, manager);
}

} // namespace

TPresetSetRef presetSetOf(const TqZListView &list)
{
    // A list without a manager gives a null pointer of its own manager type rather than monostate;
    // setAccess treats both as no set.
    if (auto *v = dynamic_cast<const TPenMethodListView *>(&list))
        return v->Manager();
    if (auto *v = dynamic_cast<const TPenNibListView *>(&list))
        return v->Manager();
    if (auto *v = dynamic_cast<const TSwatchListView *>(&list))
        return v->Manager();
    if (auto *v = dynamic_cast<const TGradientListView *>(&list))
        return v->Manager();
    if (auto *v = dynamic_cast<const TToneListView *>(&list))
        return v->Manager();
    return {};
}

QString presetSetPath(const TPresetSetRef &manager)
{
    return setAccess(manager).lastPath;
}

bool presetSetFileExists(const TPresetSetRef &manager)
{
    const QString p = presetSetPath(manager);
    // A path that now names a directory does not count as a set file.
    return !p.isEmpty() && QFileInfo(p).isFile();
}

bool loadPresetSet(TPresetKind kind, const TPresetSetRef &manager, const QString &path,
                   bool append)
{
    TOpenFilterType open{}, save{};
    const SSetAccess a = kindAccess(kind, manager, open, save);
    if (!a.load)
        return false;
    QString file = path;
    if (file.isEmpty() && !execFileDialog(file, open, presetSetDialogPath(open, a.lastPath)))
        return false;
    // A failed read returns here, so the tool window hears only of loads that succeeded.
    if (!a.load(file, append))
        return false;
    // Only the tool window's own sets are its business: a set of another owner (the preset file
    // editor's) must not move the tool window's current item.
    if (isToolWindowSet(manager))
        mainForm().toolForm().presetSetLoaded(kind, append);
    return true;
}

bool loadPresetSetFromMenu(TPresetKind kind, const TPresetSetRef &manager, TqZListView *list,
                           TSetMenuLoad how)
{
    bool loaded = false;
    if (how == TSetMenuLoad::Revert) {
        const QString path = presetSetPath(manager);
        // The empty path has to be stopped here: loadPresetSet takes it as a request for the open
        // dialog, so reverting a set that has no file would ask for one.
        loaded = !path.isEmpty() && loadPresetSet(kind, manager, path, false);
    } else {
        loaded = loadPresetSet(kind, manager, QString(), how == TSetMenuLoad::Append);
    }
    // The list may be null; the set is then loaded all the same and only the move to the new
    // position is left out.
    if (loaded && list) {
        if (how == TSetMenuLoad::Append)
            list->UpdateDisplayPosition(true);
        else
            list->SelectItem(0, true);
    }
    return loaded;
}

bool savePresetSet(TPresetKind kind, const TPresetSetRef &manager)
{
    TOpenFilterType open{}, save{};
    const SSetAccess a = kindAccess(kind, manager, open, save);
    QString file;
    // The save function is tested first, so no dialog opens without a set. False covers a missing
    // set, a cancelled dialog and a failed write alike.
    if (!a.save || !execFileDialog(file, save, presetSetDialogPath(save, a.lastPath)))
        return false;
    return a.save(file);
}
