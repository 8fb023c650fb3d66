/*
 * Keeps an ordered set of dot patterns and screentones with one current entry, plus a working copy
 * of that entry drawn at its zoom, which effectScreenTone reads to weaken a stroke's coverage.
 * Selecting an entry rebuilds the copy through makeModifiedPattern, which branches on the entry's
 * kind. One CToneMaker is handed to every tone built here, so it holds whichever tone was built
 * last and the copy must be rebuilt before strokes rely on it. Edits to the list set the modified
 * flag, and each change of state reaches the owner through OnChange. Set files are read into a
 * separate list first, and the patterns are moved in only if there are some.
 */
#include "paint/tone/tone_manager.h"

#include "core/profile/app_profile.h"
#include "core/image/channel.h"
#include "core/pixel/pixel.h"
#include "core/scale/scale_image.h"
#include "format/chunk.h"
#include "paint/render/stroke_context.h"
#include "paint/tone/tone_set_file.h"
#include "platform/desktop/messages.h"
#include "platform/system/file_stream.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

// The side of the work channel in which dot patterns are drawn.
constexpr int32_t kPatWorkSide = 256;
// Working copies are at most this many pixels on a side.
constexpr int64_t kMaxWorkingSide = 10000;
// The square root of 2 as the Single constant the dot grid starts from.
const float kSqrt2 = std::sqrt(2.0f);

QString setMessage(const char *format, uint8_t code)
{
    return QString::fromUtf8(format).arg(CToneMngr::setName()).arg(code);
}

// The product is taken in 64 bits so a large side times a large zoom cannot overflow. The division
// truncates and the clamp keeps at least one pixel: side 64 at 150 gives 96, side 3 at 10 gives 0
// and then 1.
int32_t zoomedSide(int32_t side, int32_t zoom)
{
    return int32_t(std::clamp<int64_t>(int64_t(zoom) * side / 100, 1, kMaxWorkingSide));
}

} // namespace

// ---- CPatMngrBase

CPatMngrBase::CPatMngrBase() = default;

CPatMngrBase::~CPatMngrBase()
{
    // Cleared first, so that nothing run during teardown can call back into an owner with a
    // half-destroyed set.
    OnChange = nullptr;
    m_items.clear();
    modPat.reset();
}

bool CPatMngrBase::hasCurPat() const
{
    return count() > 0 && isValidIndex(patIdx);
}

// Null for an index outside the set. The set keeps ownership, so the pointer lasts only until that
// entry is deleted or the set is reset.
CPatObj *CPatMngrBase::getPattern(int32_t idx) const
{
    return isValidIndex(idx) ? m_items[size_t(idx)].get() : nullptr;
}

int32_t CPatMngrBase::reset()
{
    const int32_t old = count();
    m_items.clear();
    patIdx = -1;
    curPat = nullptr;
    notify();
    return old;
}

bool CPatMngrBase::changeName(int32_t idx, const QString &str)
{
    CPatObj *pat = getPattern(idx);
    if (!pat) {
        return false;
    }
    pat->setName(str);
    // The working copy carries its own name, so it is renamed here directly instead of being
    // rebuilt.
    if (idx == patIdx && modPat) {
        modPat->setName(str);
    }
    setModified(true);
    return true;
}

// Out-of-range requests are clamped: in a set of three, 7 selects 2 and -1 selects 0. An empty set
// has no selection, gives -1 and drops the working copy.
int32_t CPatMngrBase::setCurPat(int32_t n)
{
    if (m_items.empty()) {
        curPat = nullptr;
        patIdx = -1;
        freeModifiedPattern();
        return -1;
    }
    patIdx = std::clamp(n, 0, count() - 1);
    curPat = m_items[size_t(patIdx)].get();
    makeModifiedPattern();
    return patIdx;
}

// Takes ownership and returns the new index without touching the selection. A null pattern gives
// -1, so the result of a failed create call can be passed straight in.
int32_t CPatMngrBase::appendPattern(std::unique_ptr<CPatObj> pat)
{
    if (!pat) {
        return -1;
    }
    m_items.push_back(std::move(pat));
    setModified(true);
    return count() - 1;
}

// An index equal to count() appends. curPat needs no update, because the entries are held by
// pointer and do not move in memory when the vector shifts; only patIdx changes.
int32_t CPatMngrBase::insertPattern(int32_t idx, std::unique_ptr<CPatObj> pat)
{
    if (!pat || idx < 0 || idx > count()) {
        return -1;
    }
    m_items.insert(m_items.begin() + idx, std::move(pat));
    if (patIdx >= idx) {
        ++patIdx; // the same pattern, one place higher
    }
    setModified(true);
    return idx;
}

bool CPatMngrBase::deletePattern(int32_t idx)
{
    if (!isValidIndex(idx)) {
        return false;
    }
    m_items.erase(m_items.begin() + idx);
    // curPat points at the object just destroyed, so it is cleared before a neighbour is selected.
    // The entry that slid into the place is taken, or the new last one: deleting index 2 of three
    // selects 1. When nothing is left, setCurPat gets -1 and clears the selection.
    if (patIdx == idx) {
        curPat = nullptr;
        setCurPat(std::min(idx, count() - 1));
    } else if (patIdx > idx) {
        --patIdx; // the same pattern, one place lower
    }
    setModified(true);
    return true;
}

void CPatMngrBase::freeModifiedPattern()
{
    modPat.reset();
    notify();
}

CPatObj *CPatMngrBase::updateModifiedPatParam()
{
    if (modPat && curPat) {
        modPat->setName(curPat->name());
        modPat->ofs = curPat->ofs;
        // The zoom is already worked into the copy's pixels or tone pitch, so the copy itself
        // stands at 100; carrying the zoom over would apply it twice.
        modPat->zoom = 100;
    }
    notify();
    return modPat.get();
}

// Notifies even when the flag keeps its value, so repeated edits are each reported.
void CPatMngrBase::setModified(bool v)
{
    FModified = v;
    notify();
}

void CPatMngrBase::setLastPath(const QString &path)
{
    if (path != FLastPath) {
        FLastPath = path;
        notify();
    }
}

void CPatMngrBase::notify()
{
    if (OnChange) {
        OnChange(*this);
    }
}

// ---- CToneMngr

CToneMngr::CToneMngr()
    : toneMaker(std::make_shared<CToneMaker>()),
      patWork(std::make_unique<TChannel>(kPatWorkSide, kPatWorkSide))
{
}

CToneMngr::~CToneMngr()
{
    // The stroke context must not keep reading a set that is gone (a replay's own set ends with
    // its replay).
    if (gCurrentToneMngr == this)
        gCurrentToneMngr = nullptr;
}

QString CToneMngr::setName()
{
    return QStringLiteral("トーン集");
}

CPat8 *CToneMngr::getActiveTone() const
{
    return dynamic_cast<CPat8 *>(curPat);
}

CPat8Tone *CToneMngr::getToneObj(int32_t idx) const
{
    return dynamic_cast<CPat8Tone *>(getPattern(idx));
}

std::unique_ptr<CPat8> CToneMngr::createPattern(float w, float h, int32_t pit, float r)
{
    // Written as a negated conjunction so that a NaN width or height, which fails every
    // comparison, is refused too.
    if (!(w >= 1 && h >= 1 && w <= kMaxWorkingSide && h <= kMaxWorkingSide)) {
        return nullptr;
    }
    auto pat = std::make_unique<CPat8>(int32_t(w), int32_t(h), kPatFlagAlpha);
    if (!patWork->isEnable() || !pat->channel()->isEnable()) {
        return nullptr;
    }
    // The work channel is reused between calls, so the previous dots have to be wiped first.
    patWork->PixelFill(0);
    // The first dot is placed half a cell diagonal in, truncated: a pitch of 8 gives 5 (5.66), a
    // pitch of 16 gives 11 (11.31).
    const int32_t start = int32_t(std::trunc(pit * (long double)kSqrt2 / 2));
    patWork->drawPattern(start, start, pat->size.x, pat->size.y, pit, pit, r);
    pat->copyImage(*patWork);
    pat->setEnable(true);
    return pat;
}

std::unique_ptr<CPat8> CToneMngr::createPattern(const TChannel &ch, int32_t zoom,
                                                const sPos *ofs) const
{
    return makePatternOfTile(ch, zoom, ofs);
}

int32_t CToneMngr::appendPattern(float w, float h, int32_t pit, float r)
{
    return appendPattern(createPattern(w, h, pit, r));
}

int32_t CToneMngr::appendPattern(const TChannel &ch, int32_t zoom, const sPos *ofs)
{
    return appendPattern(createPattern(ch, zoom, ofs));
}

std::unique_ptr<CPat8Tone> CToneMngr::createTone(const SToneAttr &attr, bool mk,
                                                 const TChannel *ch) const
{
    return makeScreenTone(attr, toneMaker, mk, ch);
}

int32_t CToneMngr::appendTone(const SToneAttr &attr, bool mk, const TChannel *ch)
{
    return appendPattern(createTone(attr, mk, ch));
}

// Returns the copy's index, or -1 for a bad index or when no copy was appended. The tone type is
// tested first because a tone also passes the CPat8 cast and would lose its tone part if copied as
// one.
int32_t CToneMngr::duplicateTone(int32_t idx)
{
    const CPatObj *src = getPattern(idx);
    int32_t made = -1;
    stopShortOfMemory([&] {
        if (const auto *tone = dynamic_cast<const CPat8Tone *>(src)) {
            made = appendPattern(std::make_unique<CPat8Tone>(*tone));
        } else if (const auto *pat = dynamic_cast<const CPat8 *>(src)) {
            made = appendPattern(std::make_unique<CPat8>(*pat));
        }
    });
    return made;
}

// The tone is rebuilt in place through the shared maker. If the build fails, the name, the ID and
// the modified flag stay as they were.
bool CToneMngr::changeToneAttr(int32_t idx, const SToneAttr &attr, bool newid)
{
    CPat8Tone *tone = getToneObj(idx);
    if (!tone || !tone->build(&attr, toneMaker, true, nullptr)) {
        return false;
    }
    tone->setName(attr.name);
    if (newid) {
        tone->setNewID();
    }
    setModified(true);
    return true;
}

// Without a working copy the coverage passes through unchanged. Otherwise it is multiplied by the
// copy's value at the pixel shifted by ofsPos; the sum is formed in 64 bits so that extreme
// coordinates do not overflow a signed int.
uint8_t CToneMngr::effectScreenTone(int32_t x, int32_t y, uint8_t a) const
{
    if (!modPat) {
        return a;
    }
    const uint8_t v =
        modPat->getValue(int32_t(int64_t(x) + ofsPos.x), int32_t(int64_t(y) + ofsPos.y));
    return uint8_t(mul255(a, v));
}

// With no current pattern both casts give null, so this ends by freeing the copy.
CPatObj *CToneMngr::makeModifiedPattern()
{
    if (const auto *tone = dynamic_cast<const CPat8Tone *>(curPat)) {
        return makeModifiedScreenTone(*tone);
    }
    if (const auto *pat = dynamic_cast<const CPat8 *>(curPat)) {
        return makeModifiedPlain(*pat);
    }
    freeModifiedPattern();
    return nullptr;
}

CPatObj *CToneMngr::makeModifiedPlain(const CPat8 &cur)
{
    const TChannel &src = *cur.channel();
    if (!src.isEnable()) {
        freeModifiedPattern();
        return nullptr;
    }
    const sSize target{zoomedSide(cur.size.x, cur.zoom), zoomedSide(cur.size.y, cur.zoom)};
    auto *copy = dynamic_cast<CPat8 *>(modPat.get());
    // The existing buffer is reused when its size already fits. A tone copy passes the cast to
    // CPat8, so its objType has to rule it out.
    if (!copy || copy->objType == potTone || copy->size != target) {
        // The old copy is released before the new one is allocated, so the two large buffers never
        // exist together.
        modPat.reset();
        auto fresh = std::make_unique<CPat8>(target.x, target.y, kPatFlagAlpha);
        if (!fresh->channel()->isEnable()) {
            freeModifiedPattern();
            return nullptr;
        }
        copy = fresh.get();
        modPat = std::move(fresh);
    }
    if (target == src.FPSZ()) {
        copy->copy(cur);
    } else {
        CScaleImageCH scaler(&src, copy->memCH.get());
        scaler.scale(boxFromSize(src.FPSZ()), boxFromSize(target));
    }
    copy->setEnable(true);
    return updateModifiedPatParam();
}

CPatObj *CToneMngr::makeModifiedScreenTone(const CPat8Tone &cur)
{
    if (!dynamic_cast<CPat8Tone *>(modPat.get())) {
        modPat = std::make_unique<CPat8Tone>();
    }
    auto *copy = static_cast<CPat8Tone *>(modPat.get());
    SToneAttr attr = cur.toneAttr;
    if (cur.zoom != 100) {
        // The pitch is dpi / line, so scaling dpi scales the cells: 600 dpi at 60 lines is a pitch
        // of 10, and zoom 200 makes it 1200 dpi and 20. Only the local attributes change; the
        // stored tone keeps its own.
        attr.dpi = float((long double)attr.dpi * cur.zoom / 100); // the cells grow with the zoom
    }
    if (!copy->build(&attr, toneMaker, true, nullptr)) {
        // A stale copy would read a maker now holding another tone: strokes go without one.
        freeModifiedPattern();
        return nullptr;
    }
    return updateModifiedPatParam();
}

CPat8 *CToneMngr::makeModifiedTone()
{
    return dynamic_cast<CPat8 *>(makeModifiedPattern());
}

CPatObj *CToneMngr::updateModifiedPatParam()
{
    auto *copy = dynamic_cast<CPat8 *>(modPat.get());
    const auto *cur = dynamic_cast<const CPat8 *>(curPat);
    if (copy && cur) {
        // Set before the base call, whose notification would otherwise reach listeners with the
        // old value still in the copy.
        copy->Fnega = cur->Fnega;
    }
    return CPatMngrBase::updateModifiedPatParam();
}

void CToneMngr::makeDefault()
{
    appendPattern(64.0f, 64.0f, 8, 2.0f);
    appendPattern(64.0f, 64.0f, 16, 3.0f);
    // A selection that is already valid is kept; otherwise the first pattern becomes current.
    if (!isValidIndex(patIdx)) {
        setCurPat(0);
    }
}

bool CToneMngr::load(const QString &path, bool append)
{
    bool kept = false;
    const uint8_t code = readToneSetFile(path, *this, append, &kept);
    if (code != 0) {
        showWarning(setMessage("%1の読み込みに失敗しました! (err=%2)", code));
    }
    // A damaged file that still yielded patterns counts as loaded, although the warning has been
    // shown.
    return code == 0 || kept;
}

// Tries the profile's own file, then default.qts in three folders in turn. If none loads, the
// built-in patterns are appended when make is set, and the result is true only in that case.
bool CToneMngr::loadDefault(bool make)
{
    CAppProfile *profile = gAppProfile.get();
    QString file = profile ? profile->toneFile : QString();
    bool found = !file.isEmpty() && QFile::exists(file);
    if (!found && profile) {
        const QString folders[] = {
            profile->tonePath,
            QDir(profile->presetPath).filePath(QStringLiteral("preset")),
            QDir(profile->appPath).filePath(QStringLiteral("preset")),
        };
        for (int i = 0; i < 3 && !found; ++i) {
            if (folders[i].isEmpty()) {
                continue;
            }
            // Each candidate is written to the profile as it is tried, so the folder that succeeds
            // is the one remembered; after a failure toneFile is cleared below, but tonePath keeps
            // the last folder tried.
            profile->tonePath = folders[i];
            profile->toneFile = QDir(folders[i]).filePath(QStringLiteral("default.qts"));
            found = QFile::exists(profile->toneFile);
        }
        file = profile->toneFile;
    }
    if (found && load(file, false)) {
        return true;
    }
    if (make) {
        makeDefault();
    }
    if (profile) {
        profile->toneFile.clear();
    }
    setLastPath(QString());
    return count() > 0 && make;
}

bool CToneMngr::save(const QString &path)
{
    // Clears any earlier failure, so the reason added to the warning belongs to this save.
    clearSaveFailure();
    const uint8_t code = writeToneSetFile(path, *this);
    if (code != 0) {
        showWarning(withSaveFailureReason(setMessage("%1の保存に失敗しました! (err=%2)", code)));
    }
    return code == 0;
}

// The list borrows the manager's patterns in set order, so it must be used up before the set
// changes.
SToneSetItems toneSetItems(const CPatMngrBase &mngr)
{
    SToneSetItems set;
    for (int32_t i = 0; i < mngr.count(); ++i) {
        set.patterns.push_back(mngr.getPattern(i));
    }
    set.current = mngr.getPatIdx();
    return set;
}

uint8_t readToneSetFile(const QString &path, CToneMngr &mngr, bool append, bool *keptFromDamage)
{
    SToneSetContents set;
    const uint8_t code = readToneSetFile(path, mngr.getToneMaker(), set);
    if (keptFromDamage) {
        *keptFromDamage = false;
    }
    // Nothing readable leaves the present set, selection and path as they are, even when replacing
    // was asked for.
    if (set.patterns.empty()) {
        return code;
    }
    if (!append) {
        mngr.reset();
    }
    int32_t added = 0;
    for (auto &pat : set.patterns) {
        if (mngr.appendPattern(std::move(pat)) >= 0) {
            ++added;
        }
    }
    if (!append) {
        mngr.setCurPat(std::clamp<int32_t>(set.current, 0, std::max(mngr.count() - 1, 0)));
        mngr.setLastPath(path);
    }
    // Has to follow the appends, each of which sets the flag: a replaced set now matches its file,
    // while an extended one has unsaved changes.
    mngr.setModified(append);
    // The file's announced count less those added: 12 announced and 10 added warns of 2 lost.
    const int32_t lost = int32_t(set.announced) - added;
    if (lost > 0) {
        showWarningEx(
            QStringLiteral("%1個の%2が読み込めませんでした！").arg(lost).arg(CToneMngr::setName()),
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

uint8_t writeToneSetFile(const QString &path, CToneMngr &mngr)
{
    const uint8_t code = writeToneSetFile(path, toneSetItems(mngr));
    // The path and the modified flag change only after a successful write, so a failed save leaves
    // the set marked as it was.
    if (code == CS_OK) {
        mngr.setLastPath(path);
        mngr.setModified(false);
    }
    return code;
}
