/*
 * Fills, edits, loads and saves two preset lists, the pen nibs and the brush methods. Insertion
 * and removal go through the shared list base, which calls back into the method list so that its
 * shortcut slots follow the items. File reading, writing and dialogs are reached through a
 * replaceable set of procedures, which must be installed before a file can be loaded or saved. The
 * default loaders first search the profile's file and folders and fall back on built-in entries
 * when asked to. A method list counts as complete only when it covers each engine mode, and
 * loading adds what is lacking.
 */
#include "paint/presets/pen_preset_managers.h"

#include "core/profile/app_profile.h"
#include "paint/brush/paint_param.h"
#include "platform/desktop/messages.h"
#include "platform/system/file_stream.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <set>

namespace {

// The set lives in a function-local static, so it is constructed on first use and can be installed
// from any start-up code, whatever the order in which globals are initialised.
SPenPresetFileProcs &fileProcs()
{
    static SPenPresetFileProcs procs;
    return procs;
}

// These two codes are reported when no writer or reader is installed, so that case ends in the
// same warning as a file error, with err=5 for saving and err=6 for loading.
constexpr int kCannotCreate = 5;
constexpr int kCannotOpen = 6;

void warnLoadFailed(const QString &setName, int code)
{
    showWarning(QStringLiteral("%1の読み込みに失敗しました! (err=%2)").arg(setName).arg(code));
}

void warnSaveFailed(const QString &setName, int code)
{
    showWarning(withSaveFailureReason(
        QStringLiteral("%1の保存に失敗しました! (err=%2)").arg(setName).arg(code)));
}

// The built-in nibs: curve, map flat, map add, radius (1/100 px), flat rate, angle, minimum.
struct BuiltInNib
{
    // The table rows are filled by position, so the field order matters. appendDefaultShapes()
    // puts the first three values into the map and the other four into the parameters: the second
    // row gives a linear map of 1000 and 0, and parameters 1600, 1000, 0 and 333.
    eGradeMap curve;
    int32_t mapFlat, mapAdd, radius, flatRate, degree, radiusMin;
};

constexpr std::array<BuiltInNib, 7> kBuiltInNibs = {{
    {eGradeMap::GMAP_LINEAR, 1000, 0, 100, 1000, 0, 750},
    {eGradeMap::GMAP_LINEAR, 1000, 0, 1600, 1000, 0, 333},
    {eGradeMap::GMAP_LINEAR, 1000, 0, 1200, 1000, 0, 1000},
    {eGradeMap::GMAP_LINEAR, 0, 0, 1200, 1000, 0, 1000},
    {eGradeMap::GMAP_LINEAR, 0, 0, 3000, 1000, 0, 600},
    {eGradeMap::GMAP_LINEAR, 0, 0, 1500, 1000, 0, 600},
    {eGradeMap::GMAP_CIRCLE, 0, 0, 2500, 1000, 0, 600},
}};

// The default-set search: the profile's file, then fileName in the pen folder, then in the
// preset folder's and the application folder's "preset" folder. The profile's pen folder and
// file follow the search, so that they name where it ended. Returns whether the file exists.
bool findDefaultSet(QString CAppProfile::*file, const QString &fileName)
{
    // The profile is used without a test, so callers must make sure that gAppProfile is set.
    CAppProfile &profile = *gAppProfile;
    if (!(profile.*file).isEmpty() && QFileInfo(profile.*file).isFile())
        return true;
    // The folders are copied before the loop because the loop overwrites penPath. Both the nib and
    // the brush search move that one folder, so the search that runs first affects where the
    // second one starts.
    const QString folders[] = {profile.penPath,
                               QDir(profile.presetPath).filePath(QStringLiteral("preset")),
                               QDir(profile.appPath).filePath(QStringLiteral("preset"))};
    for (const QString &folder : folders) {
        profile.penPath = folder;
        profile.*file = QDir(folder).filePath(fileName);
        if (QFileInfo(profile.*file).isFile())
            return true;
    }
    return false;
}

} // namespace

// Hands back the former set, so a caller can put its own in place for a while and then restore the
// old one.
SPenPresetFileProcs installPenPresetFileProcs(SPenPresetFileProcs procs)
{
    SPenPresetFileProcs previous = std::move(fileProcs());
    fileProcs() = std::move(procs);
    return previous;
}

// ---- CPenShapeMngr

const QString &CPenShapeMngr::setName()
{
    static const QString name = QStringLiteral("ペン先集");
    return name;
}

int32_t CPenShapeMngr::insertShape(int32_t idx, std::unique_ptr<CPenShapeObj> obj)
{
    return insertItem(idx, std::move(obj));
}

int32_t CPenShapeMngr::appendShape(std::unique_ptr<CPenShapeObj> obj)
{
    return insertItem(count(), std::move(obj));
}

int32_t CPenShapeMngr::appendShape(const SPenShapeData &data)
{
    return appendShape(std::make_unique<CPenShapeObj>(data));
}

// A failed copy gives -1 and leaves the list alone, because the new object is appended only once
// it is complete.
int32_t CPenShapeMngr::appendShapeDup(const CPenShapeObj &src)
{
    auto copy = std::make_unique<CPenShapeObj>();
    if (!copy->copy(src))
        return -1;
    return appendShape(std::move(copy));
}

bool CPenShapeMngr::deleteShape(int32_t idx)
{
    return deleteItem(idx);
}

bool CPenShapeMngr::getCurData(SPenShapeData &data) const
{
    return getData(m_curIndex, data);
}

// Copies the nib's values out, so later changes to the data do not touch the list. With no nib at
// the index it returns false and the data stays as it was.
bool CPenShapeMngr::getData(int32_t idx, SPenShapeData &data) const
{
    const CPenShapeObj *nib = getObj(idx);
    if (!nib)
        return false;
    data.map = nib->gradMap;
    data.param = nib->penParam;
    data.attr = nib->penAttr;
    return true;
}

int32_t CPenShapeMngr::appendDefaultShapes()
{
    int32_t added = 0;
    for (const BuiltInNib &n : kBuiltInNibs) {
        SPenShapeData data;
        data.map = {n.curve, n.mapFlat, n.mapAdd};
        data.param = {n.radius, n.flatRate, n.degree, n.radiusMin};
        penAttrClear(data.attr);
        if (appendShape(data) >= 0)
            ++added;
    }
    setCurIndex(0);
    return added;
}

bool CPenShapeMngr::makeDefault()
{
    const int32_t added = appendDefaultShapes();
    if (added > 0 && !isValid(m_curIndex))
        setCurIndex(0);
    return added > 0;
}

bool CPenShapeMngr::load(const QString &path, bool append)
{
    const auto &read = fileProcs().readNibSet;
    // Cleared before each read, because the reader receives this object and the flag must tell
    // only about the current file. With the flag set, load succeeds despite an error code, though
    // the user has still been warned.
    m_keptFromDamagedFile = false;
    const int code = read ? read(path, *this, append) : kCannotOpen;
    if (code != 0)
        warnLoadFailed(setName(), code);
    return code == 0 || m_keptFromDamagedFile;
}

bool CPenShapeMngr::load(bool append)
{
    QString path = FLastPath;
    const auto &dialog = fileProcs().openDialog;
    if (!dialog || !dialog(kFileDialogOpenNibSet, path))
        return false;
    return load(path, append);
}

bool CPenShapeMngr::save(const QString &path)
{
    // Done before writing, so that the reason added to a failure message belongs to this save and
    // not to an earlier one.
    clearSaveFailure();
    const auto &write = fileProcs().writeNibSet;
    const int code = write ? write(path, *this) : kCannotCreate;
    if (code != 0)
        warnSaveFailed(setName(), code);
    return code == 0;
}

bool CPenShapeMngr::save()
{
    QString path = FLastPath;
    const auto &dialog = fileProcs().saveDialog;
    if (!dialog || !dialog(kFileDialogSaveNibSet, path))
        return false;
    return save(path);
}

bool CPenShapeMngr::loadDefault(bool make)
{
    if (!gAppProfile)
        return make && makeDefault();
    const bool found = findDefaultSet(&CAppProfile::nibFile, QStringLiteral("default.psh"));
    if (found && load(gAppProfile->nibFile, false))
        return true;
    const bool made = make && makeDefault();
    // Forgets the file that was missing or unreadable, so the profile does not name it as the
    // source of the built-in nibs. This happens even when nothing was made.
    gAppProfile->nibFile.clear();
    setLastPath(QString());
    return made;
}

// ---- CPenMethodMngr

const QString &CPenMethodMngr::setName()
{
    static const QString name = QStringLiteral("ブラシ集");
    return name;
}

int32_t CPenMethodMngr::reset()
{
    const int32_t n = CPresetListMngr::reset();
    // The list is empty now, so the sub index would otherwise refer to a method that is gone.
    m_subIndex = -1;
    return n;
}

int32_t CPenMethodMngr::insertMethod(int32_t idx, std::unique_ptr<CPenMethodObj> obj)
{
    return insertItem(idx, std::move(obj));
}

int32_t CPenMethodMngr::appendMethod(std::unique_ptr<CPenMethodObj> obj)
{
    return insertItem(count(), std::move(obj));
}

int32_t CPenMethodMngr::appendMethod(const SPenMethodData &mtd, const SPenShapeData *shp,
                                     const QString &name)
{
    auto method = std::make_unique<CPenMethodObj>(mtd);
    method->methodName = name;
    if (shp)
        method->setShape(*shp);
    return appendMethod(std::move(method));
}

int32_t CPenMethodMngr::appendMethodDup(const CPenMethodObj &src)
{
    auto copy = std::make_unique<CPenMethodObj>();
    if (!copy->copy(src))
        return -1;
    return appendMethod(std::move(copy));
}

bool CPenMethodMngr::deleteMethod(int32_t idx)
{
    return deleteItem(idx);
}

void CPenMethodMngr::itemInserted(int32_t idx)
{
    if (!m_bEnbShortcut)
        return;
    for (int32_t &slot : m_shortcutTbl)
        if (slot > idx)
            ++slot;
    clampShortcuts();
}

// Slots behind the removed method move down with their methods: after removing 2, a slot of 4
// becomes 3. A slot equal to the removed index keeps its number and so refers to the method that
// followed.
void CPenMethodMngr::itemDeleted(int32_t idx)
{
    if (!m_bEnbShortcut)
        return;
    for (int32_t &slot : m_shortcutTbl)
        if (slot > idx)
            --slot;
    clampShortcuts();
}

// The upper limit is applied first and the lower one second. With an empty list the last index is
// -1, so the slots drop to -1 and are then raised to 0; in the other order they would end at -1.
void CPenMethodMngr::clampShortcuts()
{
    const int32_t last = count() - 1;
    for (int32_t &slot : m_shortcutTbl)
        slot = slot > last ? last : slot;
    for (int32_t &slot : m_shortcutTbl)
        slot = slot < 0 ? 0 : slot;
}

// With need set, an index out of range is moved to the nearest end: among five methods, 9 becomes
// 4 and -3 becomes 0, while an empty list gives -1. Without need the old sub index stays, so the
// result can be true although the requested index was refused.
bool CPenMethodMngr::setSubIndex(int32_t idx, bool need)
{
    if (isValid(idx)) {
        m_subIndex = idx;
        return true;
    }
    if (need)
        m_subIndex = count() == 0 ? -1 : (idx < 0 ? 0 : count() - 1);
    notify();
    return isSubIndexValid();
}

// Stores the values unclamped and switches on the tracking of insertions and deletions, which do
// not touch the slots before this call.
void CPenMethodMngr::setShortcutIdx(int32_t sc0, int32_t sc1, int32_t sc2, int32_t sc3, int32_t sc4)
{
    m_shortcutTbl = {sc0, sc1, sc2, sc3, sc4};
    m_bEnbShortcut = true;
}

bool CPenMethodMngr::getShortcutIdx(int32_t &sc0, int32_t &sc1, int32_t &sc2, int32_t &sc3,
                                    int32_t &sc4) const
{
    sc0 = m_shortcutTbl[0];
    sc1 = m_shortcutTbl[1];
    sc2 = m_shortcutTbl[2];
    sc3 = m_shortcutTbl[3];
    sc4 = m_shortcutTbl[4];
    return m_bEnbShortcut;
}

int32_t CPenMethodMngr::findIndex(int32_t id) const
{
    for (int32_t i = 0; i < count(); ++i)
        if (m_items[size_t(i)]->id() == id)
            return i;
    return -1;
}

CPenMethodObj *CPenMethodMngr::getObjFromID(int32_t id, int32_t &idx) const
{
    idx = findIndex(id);
    return getObj(idx);
}

// A valid sub index wins without a look at its render mode. Only without one is the first erasing
// method in the list taken, or -1 when there is none.
int32_t CPenMethodMngr::findDefaultEraser() const
{
    if (isSubIndexValid())
        return m_subIndex;
    for (int32_t i = 0; i < count(); ++i)
        if (m_items[size_t(i)]->methodData.renderAttr.renderMode == ePenRenderMode::PRMODE_Erase)
            return i;
    return -1;
}

namespace {

bool isEngineMode(TPaintMode mode)
{
    const TPaintLevel level = paintModeToLevel(mode);
    return level == TPaintLevel::pl4 || level == TPaintLevel::pl5;
}

constexpr size_t kEngineModeCount = 13;

} // namespace

// The modes are gathered in a set, so two methods of the same mode count once and cannot hide that
// another mode is lacking.
bool CPenMethodMngr::check() const
{
    std::set<TPaintMode> modes;
    for (const auto &method : m_items) {
        TPaintMode mode{};
        if (getPenMethodPaintMode(mode, *method) && isEngineMode(mode))
            modes.insert(mode);
    }
    return modes.size() == kEngineModeCount;
}

// Adds a method only for engine modes not yet present, so existing methods and their order are
// kept. If one cannot be added it stops with false, and the methods appended up to then remain in
// the list.
bool CPenMethodMngr::makeDefault()
{
    std::set<TPaintMode> present;
    for (const auto &method : m_items) {
        TPaintMode mode{};
        if (getPenMethodPaintMode(mode, *method))
            present.insert(mode);
    }
    for (int i = 0; i < kPaintModeCount; ++i) {
        const TPaintMode mode = TPaintMode(i);
        if (!isEngineMode(mode) || present.count(mode))
            continue;
        const TPaintParam param(mode);
        auto method = std::make_unique<CPenMethodObj>();
        method->attachShape(std::make_unique<CPenShapeObj>());
        if (!param.Write(method.get()) || appendMethod(std::move(method)) < 0)
            return false;
    }
    const bool complete = check();
    // An existing valid selection is left alone; the first method is selected only when there is
    // none.
    if (complete && !isValid(m_curIndex))
        setCurIndex(0);
    return complete;
}

bool CPenMethodMngr::load(const QString &path, bool append)
{
    const auto &read = fileProcs().readMethodSet;
    m_keptFromDamagedFile = false;
    const int code = read ? read(path, *this, append) : kCannotOpen;
    if (code != 0) {
        warnLoadFailed(setName(), code);
        // Nothing of the file in the list: the caller decides whether the built-in methods take
        // over. What a damaged file gave is kept and completed like a whole set.
        if (!m_keptFromDamagedFile)
            return false;
    }
    // A file that was read correctly may still lack some engine modes, and those are filled in
    // here. The result is false only when the list cannot be completed.
    return check() || makeDefault();
}

bool CPenMethodMngr::load(bool append)
{
    QString path = FLastPath;
    const auto &dialog = fileProcs().openDialog;
    if (!dialog || !dialog(kFileDialogOpenMethodSet, path))
        return false;
    return load(path, append);
}

bool CPenMethodMngr::save(const QString &path)
{
    clearSaveFailure();
    const auto &write = fileProcs().writeMethodSet;
    const int code = write ? write(path, *this) : kCannotCreate;
    if (code != 0)
        warnSaveFailed(setName(), code);
    return code == 0;
}

bool CPenMethodMngr::save()
{
    QString path = FLastPath;
    const auto &dialog = fileProcs().saveDialog;
    if (!dialog || !dialog(kFileDialogSaveMethodSet, path))
        return false;
    return save(path);
}

bool CPenMethodMngr::loadDefault(bool make)
{
    if (gAppProfile && findDefaultSet(&CAppProfile::brushFile, QStringLiteral("default.pmt")) &&
        load(gAppProfile->brushFile, false))
        return true;
    // Without make nothing is added, and the result just tells whether the methods already in the
    // list are complete.
    return make ? makeDefault() : check();
}
