/*
 * Holds the gradient presets in an owning list and keeps two indexes into it, the fixed gradient
 * and the current one, in step as gradients come and go. Painting and editing work on a separate
 * copy that makeModifiedGrad refills from the current gradient. Attributes flow from the profile
 * through setCommonAttr into the gradients without their own, and back to the profile. Loading
 * fills a local set first and then feeds it through appendGrad, so the index, colours and common
 * attribute must be applied after the gradients are in.
 */
#include "paint/gradient/gradient_manager.h"

#include "core/profile/app_profile.h"
#include "core/base/numeric.h"
#include "format/chunk.h"
#include "paint/gradient/gradient_set_file.h"
#include "platform/desktop/messages.h"
#include "platform/system/file_stream.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <new>

namespace {

constexpr int32_t kFixOne = 0x10000;

// Pairs colours with widths in order; when the widths run out, the remaining stops get 0. refresh
// follows once the last stop is set.
std::unique_ptr<CGradObj> gradientOfStops(std::initializer_list<sRGBA> colours,
                                          std::initializer_list<int32_t> widths)
{
    auto grad = std::make_unique<CGradObj>();
    auto w = widths.begin();
    int32_t i = 0;
    for (const sRGBA &c : colours) {
        grad->crsg->setColor(i++, c, w != widths.end() ? *w++ : 0, 255);
    }
    grad->refresh();
    return grad;
}

// The first arg fills %1 with the set's name and the second fills %2 with the code, so a format
// needs both markers.
QString setMessage(const char *format, int32_t code)
{
    return QString::fromUtf8(format).arg(CGradMngr::setName()).arg(code);
}

} // namespace

sRGBA profileForeStopColor()
{
    if (!gAppProfile) {
        return makeRGBA(0, 0, 0, kCrsKindForeground);
    }
    const sBGRA c = gAppProfile->colorFG;
    // The fields are passed by name because the profile's colour is in BGRA order. Its alpha is
    // dropped: the fourth byte carries the kind here.
    return makeRGBA(c.R, c.G, c.B, kCrsKindForeground);
}

sRGBA profileBackStopColor()
{
    if (!gAppProfile) {
        return makeRGBA(255, 255, 255, kCrsKindBackground);
    }
    const sBGRA c = gAppProfile->colorBG;
    return makeRGBA(c.R, c.G, c.B, kCrsKindBackground);
}

SGradAttr profileGradAttr()
{
    SGradAttr a;
    initGradAttr(a);
    if (gAppProfile) {
        // The clamp comes before the narrowing: 300 becomes gtMaxNum - 1, whereas a bare uint8_t
        // cast would turn it into 44. CGradation::setGradType refuses values outside these ranges.
        a.gradType = uint8_t(clampInt(gAppProfile->gradType, 0, gtMaxNum - 1));
        a.gradMap = uint8_t(clampInt(gAppProfile->gradMap, 0, gmMaxNum - 1));
        a.gradRep = uint8_t(clampInt(gAppProfile->gradRep, 0, grMaxNum - 1));
        a.gradRepCnt = std::max(gAppProfile->gradRepCnt, 1);
    }
    return a;
}

QString CGradMngr::setName()
{
    return QStringLiteral("グラデーション集");
}

QString CGradMngr::specialName()
{
    return QStringLiteral("** 2色固定 **");
}

CGradMngr::CGradMngr(bool sp)
{
    initGradAttr(comAttr);
    // The fixed gradient must exist before setCommonAttr runs, which then leaves comAttr at
    // initGradAttr's values and writes to the fixed gradient instead.
    useSpecialIndex(sp);
    setCommonAttr(profileGradAttr());
}

CGradMngr::~CGradMngr()
{
    OnChange = nullptr;
}

void CGradMngr::notify()
{
    if (OnChange) {
        OnChange(*this);
    }
}

bool CGradMngr::useSpecialIndex(bool sw)
{
    if (!sw) {
        if (hasSpecialGrad()) {
            m_items.erase(m_items.begin() + specialIdx);
            // The index drops when the current gradient stood behind the fixed one, or when the
            // list is now empty (0 becomes -1). If the fixed gradient was current and others
            // remain, index 0 stays and names its successor.
            if (gradIdx > specialIdx || gradIdx >= count()) {
                --gradIdx;
            }
            specialIdx = -1;
        }
        return true;
    }
    if (hasSpecialGrad()) {
        return true;
    }
    auto grad = std::make_unique<CGradObj>(makeRGBA(0, 0, 0, kCrsKindForeground),
                                           makeRGBA(255, 255, 255, kCrsKindOwn), specialName());
    SGradAttr a = profileGradAttr();
    // With enbAttr false, setCommonAttr's loop reaches this gradient too; otherwise CommonAttr
    // would keep returning a stale attribute.
    a.enbAttr = false;
    grad->copyGradAttr(a);
    m_items.insert(m_items.begin(), std::move(grad));
    specialIdx = 0;
    if (gradIdx >= 0) {
        ++gradIdx; // the current gradient moved up with the list
    }
    return true;
}

SGradAttr CGradMngr::CommonAttr() const
{
    if (const CGradObj *special = getSpecialGrad()) {
        return special->attr;
    }
    return comAttr;
}

void CGradMngr::setCommonAttr(const SGradAttr &a)
{
    // While a fixed gradient is present, comAttr keeps its earlier value, and CommonAttr returns
    // to that value once the fixed gradient is removed.
    if (!hasSpecialGrad()) {
        comAttr = a;
    }
    SGradAttr common = a;
    // If a came in with enbAttr true and were copied as it is, the gradients would count as having
    // their own attribute and the next call would skip them.
    common.enbAttr = false;
    for (auto &grad : m_items) {
        if (!grad->attr.enbAttr) {
            grad->copyGradAttr(common);
        }
    }
    saveProfile();
}

void CGradMngr::saveProfile() const
{
    if (!gAppProfile) {
        return;
    }
    const SGradAttr a = CommonAttr();
    gAppProfile->gradType = a.gradType;
    gAppProfile->gradMap = a.gradMap;
    gAppProfile->gradRep = a.gradRep;
    gAppProfile->gradRepCnt = a.gradRepCnt;
}

bool CGradMngr::setColors(sRGBA fore, sRGBA back)
{
    if (m_items.empty()) {
        return false;
    }
    for (auto &grad : m_items) {
        grad->crsg->setColors(fore, back);
    }
    // This overwrites edits that exist in the working copy alone.
    makeModifiedGrad();
    return true;
}

// Sends no notification and leaves Modified and LastPath alone; readGradSetFile sets those after
// refilling the list.
int32_t CGradMngr::reset()
{
    const int32_t old = count();
    m_items.clear();
    specialIdx = -1;
    gradIdx = -1;
    modGrad.reset();
    return old;
}

int32_t CGradMngr::setCurGrad(int32_t n)
{
    if (m_items.empty()) {
        gradIdx = -1;
        modGrad.reset();
        return -1;
    }
    // With 4 gradients, 9 becomes 3 and -5 becomes 0.
    gradIdx = clampInt(n, 0, count() - 1);
    makeModifiedGrad();
    notify();
    return gradIdx;
}

int32_t CGradMngr::appendGrad(sRGBA c0, sRGBA c1)
{
    return appendGrad(std::make_unique<CGradObj>(c0, c1, QString()));
}

// The current index does not move, so after appending to an empty list there is still no current
// gradient until setCurGrad.
int32_t CGradMngr::appendGrad(std::unique_ptr<CGradObj> grad)
{
    if (!grad) {
        return -1;
    }
    if (!stopShortOfMemory([&] { m_items.push_back(std::move(grad)); })) {
        return -1;
    }
    setModified(true);
    return count() - 1;
}

int32_t CGradMngr::insertGrad(int32_t idx, std::unique_ptr<CGradObj> grad)
{
    // Without a fixed gradient specialIdx is -1 and index 0 is allowed; with one at 0, the lowest
    // position is 1. That is why specialIdx needs no shift below.
    if (!grad || idx <= specialIdx || idx < 0 || idx > count()) {
        return -1;
    }
    if (!stopShortOfMemory([&] { m_items.insert(m_items.begin() + idx, std::move(grad)); })) {
        return -1;
    }
    if (gradIdx >= idx) {
        ++gradIdx; // the same gradient, one place higher
    }
    setModified(true);
    return idx;
}

bool CGradMngr::deleteGrad(int32_t idx)
{
    if (!isValidIndex(idx)) {
        return false;
    }
    m_items.erase(m_items.begin() + idx);
    if (idx == specialIdx) {
        specialIdx = -1;
    }
    // The current gradient keeps being current when it stays; a removed current one hands over
    // to the gradient that takes its place, or to the one before it at the end of the list.
    if (gradIdx == idx) {
        // Removing the last of 4 gives min(3, 2) = 2; removing the sole gradient gives min(0, -1)
        // = -1, meaning none. The working copy is not remade here.
        gradIdx = std::min(idx, count() - 1);
    } else if (gradIdx > idx) {
        --gradIdx;
    }
    setModified(true);
    return true;
}

int32_t CGradMngr::duplicateGrad(int32_t idx)
{
    const CGradObj *src = getGrad(idx);
    if (!src) {
        return -1;
    }
    return appendGrad(std::make_unique<CGradObj>(*src));
}

CGradObj *CGradMngr::makeModifiedGrad()
{
    if (!modGrad) {
        modGrad = std::make_unique<CGradObj>();
    }
    // Without a current gradient the working copy keeps what it held, or stays a default gradient
    // if just created, so the result is not null.
    if (const CGradObj *cur = getActiveGrad()) {
        modGrad->copy(*cur);
    }
    return modGrad.get();
}

bool CGradMngr::changeGradAttr(int32_t idx, const SGradAttr &attr, bool newid)
{
    CGradObj *grad = getGrad(idx);
    if (!grad) {
        return false;
    }
    grad->copyGradAttr(attr);
    if (newid) {
        grad->setNewID();
    }
    // With enbAttr false the gradient follows the common attribute, and the next setCommonAttr
    // overwrites what was copied here.
    if (attr.enbAttr) {
        setModified(true);
    }
    return true;
}

bool CGradMngr::changeModGradAttr(const SGradAttr &attr, bool newid)
{
    if (!modGrad) {
        return false;
    }
    modGrad->copyGradAttr(attr);
    if (newid) {
        modGrad->setNewID();
    }
    return true;
}

bool CGradMngr::changeGradCrsg(int32_t idx, const CColorSlotGroup &crsg, bool newid)
{
    CGradObj *grad = getGrad(idx);
    if (!grad) {
        return false;
    }
    // CopyAll copies from the object it is called on into its argument, so the gradient's own
    // group is the target.
    const bool copied = crsg.CopyAll(*grad->crsg);
    if (newid) {
        grad->setNewID();
    }
    setModified(true);
    return copied;
}

// The three band widths, 21845 + 21845 + 21846, add up to exactly 65536, which does not divide
// evenly by three.
void CGradMngr::makeDefault()
{
    const sRGBA black = makeRGBA(0, 0, 0, kCrsKindOwn);
    const sRGBA white = makeRGBA(255, 255, 255, kCrsKindOwn);
    const sRGBA yellow = makeRGBA(255, 255, 0, kCrsKindOwn);
    const sRGBA blue = makeRGBA(0, 0, 255, kCrsKindOwn);
    const sRGBA green = makeRGBA(0, 255, 0, kCrsKindOwn);
    const sRGBA red = makeRGBA(255, 0, 0, kCrsKindOwn);

    std::unique_ptr<CGradObj> defaults[] = {
        gradientOfStops({black, white}, {kFixOne, kFixOne}),
        gradientOfStops({black, yellow}, {kFixOne, kFixOne}),
        gradientOfStops({blue, green, red}, {0x8000, 0x8000, 0x8000}),
        // Three solid bands: zero-width stops give hard edges.
        gradientOfStops({blue, blue, green, green, red, red}, {21845, 0, 21845, 0, 21846, 0}),
    };
    int32_t n = 1;
    for (auto &grad : defaults) {
        grad->setDefaultName(n++);
        appendGrad(std::move(grad));
    }
    if (!isValidIndex(gradIdx)) {
        setCurGrad(0);
    }
}

bool CGradMngr::load(const QString &path, bool append)
{
    bool kept = false;
    const uint8_t code = readGradSetFile(path, *this, append, &kept);
    if (code != 0) {
        showWarning(setMessage("%1の読み込みに失敗しました! (err=%2)", code));
    }
    // A damaged file that still gave gradients warns and returns true, so loadDefault does not add
    // the built-in set on top of them.
    return code == 0 || kept;
}

bool CGradMngr::loadDefault(bool make)
{
    CAppProfile *profile = gAppProfile.get();
    QString file = profile ? profile->gradFile : QString();
    bool found = !file.isEmpty() && QFile::exists(file);
    if (!found && profile) {
        const QString folders[] = {
            profile->gradPath,
            QDir(profile->presetPath).filePath(QStringLiteral("preset")),
            QDir(profile->appPath).filePath(QStringLiteral("preset")),
        };
        // Stops at the first folder holding the file. The profile's path and file are overwritten
        // at each try, so a failed search leaves them on the last non-empty folder.
        for (int i = 0; i < 3 && !found; ++i) {
            if (folders[i].isEmpty()) {
                continue;
            }
            profile->gradPath = folders[i];
            profile->gradFile = QDir(folders[i]).filePath(QStringLiteral("default.qgs"));
            found = QFile::exists(profile->gradFile);
        }
        file = profile->gradFile;
    }
    if (found && load(file, false)) {
        return true;
    }
    if (make) {
        // The built-in gradients are appended to the list as it stands; a read that gave no
        // gradient has not emptied it.
        makeDefault();
    }
    if (profile) {
        // With the file name cleared, the next call starts with the folder search instead of the
        // file that failed.
        profile->gradFile.clear();
    }
    setLastPath(QString());
    return count() > 0 && make;
}

bool CGradMngr::save(const QString &path)
{
    clearSaveFailure();
    // This overload also sets LastPath and clears Modified on success, so nothing is left to do
    // here but warn.
    const uint8_t code = writeGradSetFile(path, *this);
    if (code != 0) {
        showWarning(withSaveFailureReason(setMessage("%1の保存に失敗しました! (err=%2)", code)));
    }
    return code == 0;
}

// Appending, inserting and deleting have no notify call of their own; listeners learn of them
// through this one, once per gradient during a load.
void CGradMngr::setModified(bool v)
{
    FModified = v;
    notify();
}

void CGradMngr::setLastPath(const QString &path)
{
    if (path != FLastPath) {
        FLastPath = path;
        notify();
    }
}

SGradSetItems gradSetItems(const CGradMngr &mngr)
{
    SGradSetItems set;
    for (int32_t i = 0; i < mngr.count(); ++i) {
        if (!mngr.isSpecialIdx(i)) {
            // The pointers still belong to the manager, so the result must be used before the list
            // changes.
            set.grads.push_back(mngr.getGrad(i));
        }
    }
    set.hasFixed = mngr.hasSpecialGrad();
    set.fixedCurrent = mngr.isUsingSpecialGrad();
    set.current = std::max(mngr.getGradIdx(), 0);
    if (set.fixedCurrent) {
        set.current = 0;
    } else if (set.hasFixed && set.current > 0) {
        // With the fixed gradient at index 0, current index 3 is stored as 2.
        set.current -= 1; // the fixed gradient is not stored, so the others move down one
    }
    return set;
}

uint8_t readGradSetFile(const QString &path, CGradMngr &mngr, bool append, bool *keptFromDamage)
{
    SGradSetContents set;
    const uint8_t code = readGradSetFile(path, set);
    if (keptFromDamage) {
        *keptFromDamage = false;
    }
    if (set.grads.empty()) {
        return code;
    }

    const sRGBA fore = profileForeStopColor();
    const sRGBA back = profileBackStopColor();
    if (!append) {
        mngr.reset();
        if (set.version == 1) {
            // This extra gradient takes index 0, so a stored index of 2 becomes 3 below.
            mngr.appendGrad(fore, back);
        }
    }
    int32_t added = 0;
    for (auto &grad : set.grads) {
        if (mngr.appendGrad(std::move(grad)) >= 0) {
            ++added;
        }
    }
    if (!append) {
        // Version 2 stores the current index among the stored gradients (the fixed gradient is
        // never stored, and a loaded set has none); older versions count one lower.
        int32_t current = 0;
        if (set.version >= 2) {
            current = (set.flags & 1) ? 0 : set.current;
        } else {
            current = (set.flags & 1) ? 0 : set.current + 1;
        }
        // The inner max keeps the upper bound at 0 for an empty list; std::clamp is undefined when
        // the upper bound is below the lower.
        mngr.setCurGrad(std::clamp(current, 0, std::max(mngr.count() - 1, 0)));
        mngr.setLastPath(path);
    }
    mngr.setColors(fore, back);
    // Not a no-op: it hands the common attribute to the gradients just added that have none of
    // their own.
    mngr.setCommonAttr(mngr.CommonAttr());
    // Must follow the appends, each of which sets Modified: a replaced list matches its file, an
    // extended one does not.
    mngr.setModified(append);

    // The gradient added for version 1 is not counted in added: 10 announced and 7 added give 3
    // lost.
    const int32_t lost = int32_t(set.announced) - added;
    if (lost > 0) {
        showWarningEx(
            QStringLiteral("%1個の%2が読み込めませんでした！").arg(lost).arg(CGradMngr::setName()),
            nullptr, QString());
    }
    if (code != CS_OK) {
        if (keptFromDamage) {
            *keptFromDamage = added > 0;
        }
        return code;
    }
    return added > 0 ? CS_OK : CS_ITEM_NOT_ADDED;
}

uint8_t writeGradSetFile(const QString &path, CGradMngr &mngr)
{
    const uint8_t code = writeGradSetFile(path, gradSetItems(mngr));
    if (code == CS_OK) {
        mngr.setLastPath(path);
        // Comes last because it always notifies, so listeners then see the new path and the
        // cleared flag together.
        mngr.setModified(false);
    }
    return code;
}
