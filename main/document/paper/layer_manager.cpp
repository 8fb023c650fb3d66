/*
 * Owns the layers in one flat list and does what depends on their order: inserting, moving,
 * grouping, linking, clipping, merging and undo. No tree is stored: a group is a head and the run
 * of higher levels after it, a clipping group a base and the run of flagged layers after it, a
 * link group the layers sharing a nonzero number. Group questions read groupAry, a byte copy of
 * the levels; mk true rebuilds it, and false is right only while neither levels nor order have
 * changed. insertAt, deleteAt and popAt leave curIndex and index numbers to their callers.
 */
#include "document/paper/layer_manager.h"

#include "core/pixel/pixel.h"
#include "document/undo/undo_manager.h"
#include "platform/desktop/messages.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

const QString kBadIndexMessage = QStringLiteral(u"不正なレイヤインデックスです!");
const QString kInitFailedMessage = QStringLiteral(u"レイヤの初期化に失敗しました!");
const QString kAddFailedMessage = QStringLiteral(u"レイヤの追加に失敗しました!");
const QString kMoveFailedMessage = QStringLiteral(u"レイヤ移動に失敗しました！");
const QString kUndoFailedMessage =
    QStringLiteral(u"アンドゥに失敗しました!\rすべてのアンドゥはクリアされます!");
const QString kBindResizeFailedMessage =
    QStringLiteral(u"レイヤのサイズ変更失敗により、レイヤ結合ができませんでした！");

constexpr int32_t kMaxGroupLevel = 250;

// Writes one four-byte entry, index then link number, each as its low 16 bits with the low byte
// first: slot 1 starts at byte 4, and index 300 is stored as 0x2C, 0x01. bk must already hold
// (slot + 1) * 4 bytes.
void putPair(std::vector<uint8_t> &bk, int32_t slot, int32_t index, int32_t link)
{
    const size_t at = size_t(slot) * 4;
    bk[at] = uint8_t(index);
    bk[at + 1] = uint8_t(uint32_t(index) >> 8);
    bk[at + 2] = uint8_t(link);
    bk[at + 3] = uint8_t(uint32_t(link) >> 8);
}

} // namespace

// Room for limit layers is taken up front in both the list and the group table, so filling up to
// it reallocates neither; a negative limit counts as 0.
CLayerMngr::CLayerMngr(int32_t limit)
{
    m_list.reserve(size_t(std::max(limit, 0)));
    groupAry.reserve(m_list.capacity());
    const int32_t edge = getLayerPreviewMax();
    prevSize = {edge, edge};
}

CLayerMngr::~CLayerMngr() = default;

// ---- list and index

CLayerData *CLayerMngr::getLayer(int32_t idx) const
{
    return chkIndex(idx) ? m_list[size_t(idx)].get() : nullptr;
}

// A bad index leaves the selection alone, so the result tells which layer is really current.
int32_t CLayerMngr::setCurIndex(int32_t idx)
{
    if (chkIndex(idx))
        curIndex = idx;
    return curIndex;
}

// Pulls in only the upper end: with 3 layers left a curIndex of 5 becomes 2, and an empty list
// gives -1, the value fixCurIndexAfterInsert takes to mean no current layer.
void CLayerMngr::chkCurIndex()
{
    if (curIndex >= getLayerCount())
        curIndex = getLayerCount() - 1;
}

// The first layer of an empty list becomes current. Otherwise the selection keeps its number, so
// an insertion at or below it makes a different layer current.
void CLayerMngr::fixCurIndexAfterInsert()
{
    if (curIndex < 0 && !m_list.empty())
        curIndex = 0;
    chkCurIndex();
}

void CLayerMngr::renumberIndex()
{
    for (size_t i = 0; i < m_list.size(); ++i)
        m_list[i]->setIndex(int32_t(i));
}

// ---- captions

QString CLayerMngr::makeDefaultCaption(int32_t d) const
{
    // The number comes from the running total, not from the count of layers; deletions here do not
    // lower it. With totalNum 4 and d 1 the name ends in 5.
    return QStringLiteral(u"レイヤ") + QString::number(totalNum + d);
}

bool CLayerMngr::setDefaultCaption(int32_t idx, int32_t d)
{
    if (!chkIndex(idx))
        return false;
    // The name is made before the count moves on: one that memory refuses changes neither.
    m_list[size_t(idx)]->title = makeDefaultCaption(d);
    totalNum += d;
    return true;
}

bool CLayerMngr::copyCaption(int32_t dst, int32_t src)
{
    if (!chkIndex(dst) || !chkIndex(src))
        return false;
    m_list[size_t(dst)]->title = m_list[size_t(src)]->title;
    return true;
}

// ---- insertion and removal

int32_t CLayerMngr::insertAt(int32_t idx, std::unique_ptr<CLayerData> &ld)
{
    // A null layer gives -1, and an idx past the last layer appends.
    if (!ld)
        return -1;
    try {
        if (!chkIndex(idx))
            idx = getLayerCount();
        // The group table keeps room for every layer: built from the list without memory, a
        // group is never taken for a single layer when memory runs short.
        groupAry.reserve(m_list.size() + 1);
        m_list.insert(m_list.begin() + idx, std::move(ld));
        return idx;
    } catch (const std::bad_alloc &) {
        return -1;
    }
}

// The layer is built completely before the list is touched, so a failure returns -1 with the list
// unchanged and a warning given.
int32_t CLayerMngr::insertLayer(int32_t idx, int32_t w, int32_t h, TLayerMode lm, bool undo,
                                uint8_t trans, bool vis)
{
    if (idx < 0) {
        showWarning(kBadIndexMessage);
        return -1;
    }
    try {
        auto ld = std::make_unique<CLayerData>(idx, undo);
        // A layer of a valid size fails only for want of memory: noted then, and shown once the
        // operation has unwound. Its thumbnail is part of it: the list shows one for every layer,
        // and nothing later makes one that memory refused here.
        if (!ld->createLayer(w, h, lm) || !ld->previewTC || !ld->previewTC->isEnable()) {
            if (w > 0 && h > 0)
                showMemoryWarning(kInitFailedMessage);
            else
                showWarning(kInitFailedMessage);
            return -1;
        }
        const int32_t pos = insertAt(idx, ld);
        if (pos < 0) {
            showMemoryWarning(kAddFailedMessage);
            return -1;
        }
        CLayerData &nl = *m_list[size_t(pos)];
        nl.trans = trans;
        nl.visible = vis;
        // createLayer set the view size to w x h; the paper's size has to replace it, because the
        // image may be larger than the paper.
        nl.viewSize = wholeSize;
        // A layer put into a clipping group joins it.
        nl.underLyrClip = isClippingOfUpperLayer(pos);
        fixCurIndexAfterInsert();
        renumberIndex();
        return pos;
    } catch (const std::bad_alloc &) {
        showMemoryWarning(kAddFailedMessage);
        return -1;
    } catch (const std::exception &) {
        showWarning(kAddFailedMessage);
        return -1;
    }
}

// Takes a finished layer as it is: opacity, visibility, view size and clipping flag stay the
// caller's choice. A failed insertion returns -1 without a message, unlike in the form above.
int32_t CLayerMngr::insertLayer(int32_t idx, std::unique_ptr<CLayerData> &ld)
{
    if (idx < 0) {
        showWarning(kBadIndexMessage);
        return -1;
    }
    const int32_t pos = insertAt(idx, ld);
    if (pos < 0)
        return -1;
    fixCurIndexAfterInsert();
    renumberIndex();
    return pos;
}

// Called ahead of an operation, this lets the next extra insertions go through without
// reallocating. The wide catch also covers std::length_error, which vector throws for a size
// beyond its maximum.
bool CLayerMngr::reserve(int32_t extra)
{
    try {
        m_list.reserve(m_list.size() + size_t(std::max(extra, 0)));
        groupAry.reserve(m_list.capacity());
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool CLayerMngr::deleteLayer(int32_t idx)
{
    if (!deleteAt(idx))
        return false;
    chkCurIndex();
    renumberIndex();
    return true;
}

// The layers after idx slide down by one, so a loop deleting several must run from the top or stay
// at the same idx.
bool CLayerMngr::deleteAt(int32_t idx)
{
    if (!chkIndex(idx))
        return false;
    m_list.erase(m_list.begin() + idx);
    return true;
}

int32_t CLayerMngr::deleteAll()
{
    const int32_t n = getLayerCount();
    m_list.clear();
    chkCurIndex();
    return n;
}

std::unique_ptr<CLayerData> CLayerMngr::popAt(int32_t idx)
{
    if (!chkIndex(idx))
        return nullptr;
    // Ownership has to move out before the erase, which would otherwise destroy the layer.
    std::unique_ptr<CLayerData> ld = std::move(m_list[size_t(idx)]);
    m_list.erase(m_list.begin() + idx);
    return ld;
}

std::unique_ptr<CLayerData> CLayerMngr::removeAt(int32_t idx)
{
    std::unique_ptr<CLayerData> ld = popAt(idx);
    if (ld) {
        chkCurIndex();
        renumberIndex();
    }
    return ld;
}

// On success ld is left empty and the former layer passes to the caller, dying there if the result
// is dropped. On nullptr nothing changed and ld still owns its layer. The newcomer keeps its own
// unique identifier, so a caller who wants old undo records to find it must set that first, as
// bindLayer does.
std::unique_ptr<CLayerData> CLayerMngr::replaceLayerData(int32_t idx,
                                                         std::unique_ptr<CLayerData> &ld)
{
    if (!chkIndex(idx) || !ld)
        return nullptr;
    std::unique_ptr<CLayerData> old = std::move(m_list[size_t(idx)]);
    m_list[size_t(idx)] = std::move(ld);
    renumberIndex();
    return old;
}

// Only pointers change hands, so no pixels are copied and each layer takes its unique identifier
// along. With renum false the other manager's index numbers are left for its caller to renew.
bool CLayerMngr::swapLayer(int32_t idx0, CLayerMngr &mngr, int32_t idx1, bool renum)
{
    if (!chkIndex(idx0) || !mngr.chkIndex(idx1))
        return false;
    std::swap(m_list[size_t(idx0)], mngr.m_list[size_t(idx1)]);
    renumberIndex();
    if (renum)
        mngr.renumberIndex();
    return true;
}

bool CLayerMngr::copyLayer(int32_t dst, int32_t src)
{
    if (!chkIndex(dst) || !chkIndex(src))
        return false;
    return m_list[size_t(dst)]->copy(*m_list[size_t(src)]);
}

// dst is the position the layer has afterwards: moving 1 to 3 in A B C D gives A C D B. Group
// levels and curIndex are left as they were, so the layer does not adapt to a group it lands in;
// moveLayers does that.
int32_t CLayerMngr::moveLayer(int32_t dst, int32_t src)
{
    if (dst == src || !chkIndex(src))
        return -1;
    // A dst beyond either end means that end. If it then equals src, the rotation below does
    // nothing and dst is still returned.
    dst = std::clamp(dst, 0, getMaxIndex());
    // Rotating the range moves one layer without reallocating.
    if (src < dst)
        std::rotate(m_list.begin() + src, m_list.begin() + src + 1, m_list.begin() + dst + 1);
    else
        std::rotate(m_list.begin() + dst, m_list.begin() + src, m_list.begin() + src + 1);
    renumberIndex();
    return dst;
}

bool CLayerMngr::resizeLayerPreview(int32_t idx)
{
    return resizeLayerPreview(idx, prevSize.x, prevSize.y);
}

bool CLayerMngr::resizeLayerPreview(int32_t idx, int32_t w, int32_t h)
{
    CLayerData *ld = getLayer(idx);
    return ld && ld->resizePreview(w, h);
}

int32_t CLayerMngr::updatePreviewAll()
{
    for (auto &ld : m_list)
        ld->updatePreview();
    return getLayerCount();
}

// ---- visibility

int32_t CLayerMngr::getVisibleCount() const
{
    return int32_t(
        std::count_if(m_list.begin(), m_list.end(), [](const auto &ld) { return ld->visible; }));
}

int32_t CLayerMngr::getFirstVisIndex() const
{
    for (size_t i = 0; i < m_list.size(); ++i)
        if (m_list[i]->visible)
            return int32_t(i);
    return -1;
}

// One byte per layer in list order, so the backup fits only a list with the same layers in the
// same places.
bool CLayerMngr::makeVisBackup(std::vector<uint8_t> &bk) const
{
    if (m_list.empty())
        return false;
    // A list that cannot be had leaves as std::bad_alloc: the record's maker says the shortage.
    bk.assign(m_list.size(), 0);
    for (size_t i = 0; i < m_list.size(); ++i)
        bk[i] = m_list[i]->visible ? 1 : 0;
    return true;
}

// False means there was no layer to flip.
bool CLayerMngr::visFlip()
{
    for (auto &ld : m_list)
        ld->visible = !ld->visible;
    return !m_list.empty();
}

bool CLayerMngr::visAll(bool vis)
{
    for (auto &ld : m_list)
        ld->visible = vis;
    return !m_list.empty();
}

bool CLayerMngr::visOnly(int32_t idx)
{
    if (!chkIndex(idx))
        return false;
    for (size_t i = 0; i < m_list.size(); ++i)
        m_list[i]->visible = int32_t(i) == idx;
    return true;
}

// The run is cut at the end of the list: with 5 layers, idx 3 and cnt 4 set layers 3 and 4 and
// return 2. Layers that already had the value count too.
int32_t CLayerMngr::changeVis(int32_t idx, int32_t cnt, bool vis)
{
    if (!chkIndex(idx) || cnt <= 0)
        return 0;
    cnt = std::min(cnt, getLayerCount() - idx);
    for (int32_t i = 0; i < cnt; ++i)
        m_list[size_t(idx + i)]->visible = vis;
    return cnt;
}

// ---- layer groups

bool CLayerMngr::initGroupAry(bool mk)
{
    // Without mk this only compares sizes. It notices layers added or removed, but not levels
    // changed or layers reordered.
    if (!mk)
        return groupAryBuilt && groupAry.size() == m_list.size();
    try {
        groupAry.resize(m_list.size());
    } catch (const std::bad_alloc &) {
        groupAryBuilt = false;
        return false;
    }
    // groupLevel is a public field that can be written without setGroupLevel, so it is clamped
    // again before it is narrowed to a byte.
    for (size_t i = 0; i < m_list.size(); ++i)
        groupAry[i] = uint8_t(std::clamp(m_list[i]->groupLevel, 0, kMaxGroupLevel));
    groupAryBuilt = true;
    return true;
}

bool CLayerMngr::groupAryReady(bool mk)
{
    // An array built for another number of layers is as good as none: it would be read past its
    // end or describe other layers.
    return initGroupAry(mk);
}

// 0 means that no layer is grouped, -1 that the list is empty or the table could not be built.
int32_t CLayerMngr::getMaxGroupLevel()
{
    if (!initGroupAry(true) || groupAry.empty())
        return -1;
    return *std::max_element(groupAry.begin(), groupAry.end());
}

// The run ends at the first level not above idx's own, so nested groups are included: with levels
// 0 1 2 1 0, index 0 has 3 members and index 1 has one. 0 means a single layer, -1 a bad index or
// no usable table.
int32_t CLayerMngr::countGroupMember(int32_t idx, bool mk)
{
    if (!chkIndex(idx) || !groupAryReady(mk))
        return -1;
    const uint8_t lv = groupAry[size_t(idx)];
    int32_t n = 0;
    for (size_t i = size_t(idx) + 1; i < groupAry.size() && groupAry[i] > lv; ++i)
        ++n;
    return n;
}

// The parent is the nearest earlier layer with a lower level. With levels 0 1 2 1, index 3 passes
// over 2 and 1 and finds 0; lvlmax then receives 2, the highest level from just after the parent
// up to idx. It is written only when a parent is found.
int32_t CLayerMngr::findGroupParent(int32_t idx, int32_t *lvlmax, bool mk)
{
    if (!chkIndex(idx) || !groupAryReady(mk))
        return -1;
    const uint8_t lv = groupAry[size_t(idx)];
    for (int32_t i = idx - 1; i >= 0; --i) {
        if (groupAry[size_t(i)] < lv) {
            if (lvlmax) {
                int32_t m = 0;
                for (int32_t k = i + 1; k <= idx; ++k)
                    m = std::max<int32_t>(m, groupAry[size_t(k)]);
                *lvlmax = m;
            }
            return i;
        }
    }
    return -1;
}

// The layer before must be at the same level or deeper, or the new level would have no head:
// levels 0 0 may become 0 1, but in 0 1 the second layer is already a member and cannot go to 2.
bool CLayerMngr::canGroupIn(int32_t idx, bool mk)
{
    if (!chkIndex(idx) || idx == 0 || !groupAryReady(mk))
        return false;
    const uint8_t maxLevel = *std::max_element(groupAry.begin(), groupAry.end());
    // The highest level of the whole list counts, not just this group's. Staying below 249 keeps a
    // raised level short of 250, where setGroupLevel's limit would fold different depths into one.
    return maxLevel < 249 && groupAry[size_t(idx - 1)] >= groupAry[size_t(idx)];
}

bool CLayerMngr::canGroupOut(int32_t idx, bool mk)
{
    if (!chkIndex(idx) || idx == 0 || !groupAryReady(mk))
        return false;
    return groupAry[size_t(idx)] > 0;
}

// Head and members shift together, which keeps the group's inner depths. The check has already
// readied the table, so the count reuses it. The table is not rebuilt after the shift, so the next
// group question must pass mk true.
bool CLayerMngr::doGroup(int32_t idx, bool in, bool mk)
{
    if (!(in ? canGroupIn(idx, mk) : canGroupOut(idx, mk)))
        return false;
    const int32_t members = countGroupMember(idx, false);
    return modifyGroup(idx, members + 1, in ? 1 : -1, false) > 0;
}

// Shifts exactly the run it is given, cut at the end of the list, without checking that it forms a
// group; doGroup works out the right count.
int32_t CLayerMngr::modifyGroup(int32_t idx, int32_t cnt, int32_t d, bool mk)
{
    if (!chkIndex(idx) || cnt <= 0)
        return 0;
    cnt = std::min(cnt, getLayerCount() - idx);
    for (int32_t i = 0; i < cnt; ++i)
        m_list[size_t(idx + i)]->addGroupLevel(d);
    if (mk)
        initGroupAry(true);
    return cnt;
}

// tbl is indexed by list position, not from the start of the run: idx 2 with cnt 3 reads entries 2
// to 4, so tbl needs at least 5. Everything is checked before the first level is written, and
// groupAry is not rebuilt.
bool CLayerMngr::changeGroupLevel(const std::vector<uint8_t> &tbl, int32_t idx, int32_t cnt)
{
    if (!chkIndex(idx) || cnt <= 0 || idx + cnt > getLayerCount() ||
        size_t(idx) + size_t(cnt) > tbl.size())
        return false;
    for (int32_t i = idx; i < idx + cnt; ++i)
        m_list[size_t(i)]->setGroupLevel(tbl[size_t(i)]);
    return true;
}

// Climbs from parent to parent until one is visible. Only the first step may rebuild the table;
// the climb changes no levels, so the later steps reuse it.
int32_t CLayerMngr::findGroupVisibleParent(int32_t idx, bool mk)
{
    int32_t p = findGroupParent(idx, nullptr, mk);
    while (p >= 0) {
        if (m_list[size_t(p)]->visible)
            return p;
        p = findGroupParent(p, nullptr, false);
    }
    return -1;
}

// True only when every ancestor up to a head of level 0 is visible. A layer outside any group has
// no ancestor and gives false, as does a chain that stops above level 0.
bool CLayerMngr::isTopParentVis(int32_t idx, bool mk)
{
    if (idx == 0)
        return false;
    int32_t p = findGroupParent(idx, nullptr, mk);
    if (p < 0)
        return false;
    while (p >= 0) {
        if (!m_list[size_t(p)]->visible)
            return false;
        if (groupAry[size_t(p)] == 0)
            return true;
        p = findGroupParent(p, nullptr, false);
    }
    return false;
}

// A group head cannot be merged down. The layer below must be a sibling or the layer's own head:
// level 2 may go onto 2 or 1, but not onto 3, which belongs to another group. A failed count is -1
// and also refuses.
bool CLayerMngr::canBindBelow(int32_t idx)
{
    if (idx < 1 || idx > getMaxIndex())
        return false;
    if (countGroupMember(idx, true) != 0)
        return false;
    const int32_t lv = levelOf(idx), below = levelOf(idx - 1);
    return below == lv || below == lv - 1;
}

// dst is a gap in the list before the move, from 0 to the layer count. cnt must be the head plus
// all its members, so that no group is torn apart. Gaps src to src + cnt are refused: they lie
// inside the group or leave it in place.
bool CLayerMngr::canMoveLayers(int32_t dst, int32_t src, int32_t cnt, bool mk)
{
    if (!chkIndex(src) || dst < 0 || dst > getLayerCount())
        return false;
    const int32_t members = countGroupMember(src, mk);
    if (members < 0 || cnt != members + 1)
        return false;
    return dst < src || dst > src + cnt;
}

// Returns the new position of the group's first layer, or -1 with the list unchanged. curIndex
// keeps its number.
int32_t CLayerMngr::moveLayers(int32_t dst, int32_t src, int32_t cnt)
{
    if (!canMoveLayers(dst, src, cnt, true))
        return -1;
    try {
        // Every step below takes a layer out before it inserts one, so with this room no
        // insertion can fail half-way through the move.
        m_list.reserve(m_list.size() + 1);
        // The layer just below the gap decides the new level, and gap 0 gives level 0. A group
        // with levels 0 1 dropped above a last member of level 1 gets target 1 and delta 1,
        // becoming 1 2 inside that group.
        int32_t target = 0;
        if (dst > 0) {
            target = levelOf(dst - 1);
            if (countGroupMember(dst - 1, false) > 0)
                ++target; // right above a head: the group goes inside it
        }
        const int32_t delta = target - levelOf(src);
        int32_t result;
        if (src < dst) {
            // Each removal brings the group's next layer down to src, and each insertion goes on
            // top of those already moved. In A B C D E with src 0, cnt 2 and dst 4, the passes
            // give B C D A E and then C D A B E, with the group now at 2.
            for (int32_t k = 0; k < cnt; ++k) {
                std::unique_ptr<CLayerData> ld = std::move(m_list[size_t(src)]);
                m_list.erase(m_list.begin() + src);
                ld->addGroupLevel(delta);
                m_list.insert(m_list.begin() + (dst - 1), std::move(ld));
            }
            result = dst - cnt;
        } else {
            // Going down, each insertion pushes the rest of the group back up, so the next layer
            // is found at src + k: A B C D with src 2, cnt 2 and dst 1 gives A C B D and then A C
            // D B.
            for (int32_t k = 0; k < cnt; ++k) {
                std::unique_ptr<CLayerData> ld = std::move(m_list[size_t(src + k)]);
                m_list.erase(m_list.begin() + src + k);
                ld->addGroupLevel(delta);
                m_list.insert(m_list.begin() + dst + k, std::move(ld));
            }
            result = dst;
        }
        renumberIndex();
        initGroupAry(true);
        return result;
    } catch (const std::bad_alloc &) {
        // Only the room can fail, before any layer moved: noted, shown once it has unwound.
        showMemoryWarning(kMoveFailedMessage);
        return -1;
    }
}

// ---- link groups

bool CLayerMngr::setLinkIndex(int32_t idx, int32_t index)
{
    if (!chkIndex(idx) || index < 0)
        return false;
    m_list[size_t(idx)]->setLinkIndex(index);
    return true;
}

// The smallest number no layer uses: with 1, 2 and 4 taken it is 3. The loop ends because a finite
// list cannot use up more numbers than it has layers.
int32_t CLayerMngr::freeLinkNumber() const
{
    for (int32_t n = 1;; ++n) {
        const bool used = std::any_of(m_list.begin(), m_list.end(),
                                      [n](const auto &ld) { return ld->linkIndex == n; });
        if (!used)
            return n;
    }
}

// secondary takes primary's number and so drops out of any group it was in. An unlinked primary
// must get its number first, or there would be none to share.
bool CLayerMngr::linkLayer(int32_t primary, int32_t secondary)
{
    if (!chkIndex(primary) || !chkIndex(secondary) || primary == secondary)
        return false;
    CLayerData &p = *m_list[size_t(primary)];
    if (!isLinked(primary))
        p.linkIndex = freeLinkNumber();
    m_list[size_t(secondary)]->linkIndex = p.linkIndex;
    return true;
}

// Only secondary leaves the group. If primary has no partner left, its number is cleared as well,
// so that no group of one remains; in a group of three the other two stay linked.
bool CLayerMngr::unlinkLayer(int32_t primary, int32_t secondary)
{
    if (!isLinked(primary, secondary))
        return false;
    m_list[size_t(secondary)]->unlink();
    if (!isLinked(primary))
        m_list[size_t(primary)]->unlink();
    return true;
}

// idx itself is not counted, so a group of three gives 2. 0 marks an unlinked layer and is
// answered early, or all unlinked layers would pass for one group.
int32_t CLayerMngr::countLinkLayers(int32_t idx) const
{
    if (!chkIndex(idx))
        return 0;
    const int32_t n = m_list[size_t(idx)]->linkIndex;
    if (n == 0)
        return 0;
    int32_t c = 0;
    for (size_t i = 0; i < m_list.size(); ++i)
        if (int32_t(i) != idx && m_list[i]->linkIndex == n)
            ++c;
    return c;
}

bool CLayerMngr::isLinked(int32_t idx1, int32_t idx2) const
{
    if (!chkIndex(idx1) || !chkIndex(idx2) || idx1 == idx2)
        return false;
    const int32_t n = m_list[size_t(idx1)]->linkIndex;
    return n != 0 && m_list[size_t(idx2)]->linkIndex == n;
}

// Reads the numbers as they stand, so it has to run before linkLayer. The 12 bytes hold three
// entries: secondary, the partner it leaves alone, and primary. bk keeps that size;
// changeLayerCount tells how many entries are filled.
bool CLayerMngr::makeLinkBackup(int32_t primary, int32_t secondary, std::vector<uint8_t> &bk,
                                int32_t &changeLayerCount) const
{
    if (!chkIndex(primary) || !chkIndex(secondary))
        return false;
    try {
        bk.assign(12, 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    int32_t n = 0;
    const CLayerData &s = *m_list[size_t(secondary)];
    putPair(bk, n++, secondary, s.linkIndex);
    // When secondary leaves a group of two, the member left behind is alone afterwards.
    if (s.linkIndex != 0 && countLinkLayers(secondary) == 1) {
        for (size_t i = 0; i < m_list.size(); ++i) {
            if (int32_t(i) != secondary && m_list[i]->linkIndex == s.linkIndex) {
                putPair(bk, n++, int32_t(i), m_list[i]->linkIndex);
                break;
            }
        }
    }
    // A primary that is already linked lends its number without changing it, so it needs no entry.
    if (!isLinked(primary) && n < 3)
        putPair(bk, n++, primary, m_list[size_t(primary)]->linkIndex);
    changeLayerCount = n;
    return true;
}

// Has to run before unlinkLayer. primary gets an entry only when the two are the whole group, the
// case in which unlinkLayer clears its number too.
bool CLayerMngr::makeUnlinkBackup(int32_t primary, int32_t secondary, std::vector<uint8_t> &bk,
                                  int32_t &changeLayerCount) const
{
    if (!chkIndex(primary) || !chkIndex(secondary))
        return false;
    try {
        bk.assign(8, 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    int32_t n = 0;
    putPair(bk, n++, secondary, m_list[size_t(secondary)]->linkIndex);
    if (isLinked(primary, secondary) && countLinkLayers(primary) == 1)
        putPair(bk, n++, primary, m_list[size_t(primary)]->linkIndex);
    changeLayerCount = n;
    return true;
}

// ---- clipping groups

bool CLayerMngr::drawsOnlyItself(int32_t idx)
{
    // The group count comes last and rebuilds the table; if memory refuses that, it is -1 and the
    // answer is false.
    const CLayerData *ld = getLayer(idx);
    return ld && ld->imageTC && !ld->ditherEnable && countClipMember(idx) == 0 &&
           countGroupMember(idx, true) == 0;
}

// A flagged layer is itself a member and has none of its own. With flags 0 1 1 0, index 0 has two.
int32_t CLayerMngr::countClipMember(int32_t idx) const
{
    if (!chkIndex(idx) || m_list[size_t(idx)]->underLyrClip)
        return 0;
    int32_t n = 0;
    for (size_t i = size_t(idx) + 1; i < m_list.size() && m_list[i]->underLyrClip; ++i)
        ++n;
    return n;
}

// An unflagged layer is its own base. If every layer down to the bottom is flagged, 0 is returned
// although it is flagged too, which is why isClippingGroup tests the flag again.
int32_t CLayerMngr::getClipParent(int32_t idx) const
{
    if (!chkIndex(idx))
        return -1;
    for (int32_t i = idx; i >= 0; --i)
        if (!m_list[size_t(i)]->underLyrClip)
            return i;
    return 0;
}

bool CLayerMngr::isUnderLayerClip(int32_t idx) const
{
    return chkIndex(idx) && m_list[size_t(idx)]->underLyrClip;
}

// False for the topmost layer, which has nothing above it. insertLayer asks this about a new
// layer: one put just under a flagged layer has to be flagged too, or it would become the base of
// the members above it.
bool CLayerMngr::isClippingOfUpperLayer(int32_t idx) const
{
    return isUnderLayerClip(idx + 1);
}

bool CLayerMngr::isClippingGroup(int32_t idx) const
{
    const int32_t base = getClipParent(idx);
    return base >= 0 && !m_list[size_t(base)]->underLyrClip && countClipMember(base) > 0;
}

// Works from the base or from a member. The members are counted before any flag is cleared, since
// clearing the first would end the run.
bool CLayerMngr::releaseClipGroup(int32_t idx)
{
    const int32_t base = getClipParent(idx);
    const int32_t n = countClipMember(base);
    for (int32_t i = 1; i <= n; ++i)
        m_list[size_t(base + i)]->underLyrClip = false;
    return n > 0;
}

// Flattens the group into a new layer with its own unique identifier and leaves the list alone;
// putting the result in place is up to the caller.
std::unique_ptr<CLayerData> CLayerMngr::bindClipGroup(int32_t idx)
{
    const int32_t base = getClipParent(idx);
    if (base < 0) {
        showWarning(kInitFailedMessage);
        return nullptr;
    }
    const CLayerData &bl = *m_list[size_t(base)];
    std::unique_ptr<CLayerData> nl;
    // The group's layer fails only for want of memory: noted, and shown once the operation has
    // unwound.
    try {
        nl = std::make_unique<CLayerData>(base, false);
        if (!nl->createLayer(bl) || !nl->resizePreview(prevSize.x, prevSize.y)) {
            showMemoryWarning(kInitFailedMessage);
            return nullptr;
        }
    } catch (const std::bad_alloc &) {
        showMemoryWarning(kInitFailedMessage);
        return nullptr;
    }
    // Members go in from the lowest up, because each is composed over the result of those below.
    // With the base's viewPos.x 10 and a member's 4 the offset is 6, so member pixel 4, at paper
    // 0, lands on pixel 10.
    const int32_t n = countClipMember(base);
    for (int32_t i = 1; i <= n; ++i) {
        const CLayerData &m = *m_list[size_t(base + i)];
        if (!m.visible || !m.imageTC)
            continue;
        // Member pixel p lies at paper p - m.viewPos, the new layer's pixel p - m.viewPos +
        // viewPos.
        nl->imageTC->clipBltBlkTCToLyr(*m.imageTC, m,
                                       {nl->viewPos.x - m.viewPos.x, nl->viewPos.y - m.viewPos.y},
                                       m.imageBox(), false);
    }
    nl->imageTC->shrinkMemory();
    nl->updatePreview();
    return nl;
}

// ---- merging

bool CLayerMngr::bindLayer(int32_t dst, int32_t src, uint32_t ver, bool undo,
                           std::unique_ptr<CLayerData> *oldDst)
{
    // Everything is checked, and the merge done in the copy, before the list changes.
    const uint32_t v = ver & 0xFFFF;
    if (v > 3 || !chkIndex(dst) || !chkIndex(src) || dst == src)
        return false;
    CLayerData &d = *m_list[size_t(dst)];
    CLayerData &s = *m_list[size_t(src)];
    if (!d.imageTC || !s.imageTC)
        return false;
    // The result covers both images, so neither is cut. With dst at paper 0 to 100 and src at -20
    // to 50, the union is 120 wide and dst's image goes in at 20.
    const sRect rd = d.getLayerRect(), rs = s.getLayerRect();
    const sRect u{std::min(rd.x0, rs.x0), std::min(rd.y0, rs.y0), std::max(rd.x1, rs.x1),
                  std::max(rd.y1, rs.y1)};
    std::unique_ptr<CLayerData> nl =
        d.createResizeLayer({u.x1 - u.x0, u.y1 - u.y0}, {rd.x0 - u.x0, rd.y0 - u.y0});
    if (!nl) {
        // Only memory stops the resized copy: noted, shown once the merge has unwound.
        showMemoryWarning(kBindResizeFailedMessage);
        return false;
    }
    if (!nl->resizePreview(prevSize.x, prevSize.y))
        return false;
    // The merged layer stands in for dst, so undo records and packets naming dst still find it.
    nl->setUniqueID(d.uniqueID);
    // Without this bit the result keeps group level 0 and no clipping flag, whatever dst has, and
    // both tests below go by the result's values.
    if (ver & 0x20000) {
        nl->copyAttr(d);
    } else {
        nl->title = d.title;
        nl->trans = d.trans;
    }

    // A member of dst's group is seen through dst's opacity.
    const uint8_t srcTrans = s.trans;
    // The blending reads the opacity from the layer itself, so the product is put into src for a
    // while: 128 seen through 128 merges at about 64.
    if (nl->groupLevel < s.groupLevel)
        s.trans = uint8_t(mul255(s.trans, nl->trans));
    bool ok;
    // A clipped source is drawn only where the result has alpha. At opacity 0 there is nothing to
    // draw, which counts as success. If both are clipped, they merge like ordinary layers.
    if (s.underLyrClip && !nl->underLyrClip) {
        ok = s.trans == 0 ||
             nl->imageTC->clipBltBlkTCToLyr(
                 *s.imageTC, s, {nl->viewPos.x - s.viewPos.x, nl->viewPos.y - s.viewPos.y},
                 s.imageBox(), false);
    } else if (v == 0) {
        ok = nl->mixWith(s);
    } else {
        ok = nl->mixWithEx(s, {nl->viewPos.x - s.viewPos.x, nl->viewPos.y - s.viewPos.y},
                           s.imageBox(), ver);
    }
    // Restored before the outcome is looked at, so that a failed merge leaves src as it was too.
    s.trans = srcTrans;
    if (!ok)
        return false;

    nl->imageTC->shrinkMemory();
    nl->updatePreview();
    // From here on d must not be used: the old layer is handed out through oldDst or destroyed on
    // return. src stays in the list for the caller to remove.
    std::unique_ptr<CLayerData> old = replaceLayerData(dst, nl);
    if (undo && oldDst)
        *oldDst = std::move(old);
    return true;
}

// ---- document-wide undo dispatch

bool CLayerMngr::applyUndo(bool redo, CUndoMngrEx &um, int32_t &idx, sRect &rect, udUpdateType &ut)
{
    // The top record is only looked at here, since its layer and update type are needed before the
    // pop. When false is returned rect is untouched, but ut and idx may already be set.
    CUndoData *top = nullptr;
    if (!(redo ? um.getTopRedo(top) : um.getTopUndo(top)))
        return false;
    ut = top->getUpdateType();
    CLayerData *ld = nullptr;
    findLayer(top->layerID, idx, ld);
    // A complex record goes on without a layer. Another kind is dropped when its layer is gone, so
    // that the steps beneath it can still be reached.
    if (top->dataType != udDataType::uddtComplex && !ld) {
        // The layer the record belongs to is gone: the record cannot be applied.
        redo ? um.popRedo() : um.popUndo();
        return false;
    }
    sBox box;
    const bool ok = redo ? um.popRedo(idx, ld, box) : um.popUndo(idx, ld, box);
    // A step the history reports as kept leaves the other steps alone. Any other failure clears
    // them all below, since they build on a state that was not reached.
    if (!ok && um.stepKept())
        return false;
    if (!ok) {
        // Noted, not shown: the records failed for memory and the box waits for the unwinding.
        if (!redo)
            showMemoryWarning(kUndoFailedMessage);
        um.cleanAll();
        return false;
    }
    rect = {box.x, box.y, box.x + box.w, box.y + box.h};
    return true;
}

bool CLayerMngr::doUndo(CUndoMngrEx &um, int32_t &idx, sRect &rect, udUpdateType &ut)
{
    return applyUndo(false, um, idx, rect, ut);
}

bool CLayerMngr::doRedo(CUndoMngrEx &um, int32_t &idx, sRect &rect, udUpdateType &ut)
{
    return applyUndo(true, um, idx, rect, ut);
}

bool CLayerMngr::hasUndoMngr() const
{
    return std::any_of(m_list.begin(), m_list.end(), [](const auto &ld) { return ld->hasUndo(); });
}

void CLayerMngr::freeUndoMngrAll()
{
    for (auto &ld : m_list)
        ld->freeUndo();
}

// Adds up the layers' own histories only; the document-wide one that doUndo is given is not
// included.
uint64_t CLayerMngr::calcUndoMemSize() const
{
    uint64_t n = 0;
    for (const auto &ld : m_list)
        n += ld->calcUndoMemSize();
    return n;
}

uint32_t CLayerMngr::calcMemSize() const
{
    uint32_t n = 0;
    for (const auto &ld : m_list)
        n += ld->calcMemSize();
    return n;
}

int32_t CLayerMngr::index2id(int32_t idx) const
{
    return chkIndex(idx) ? m_list[size_t(idx)]->uniqueID : -1;
}

int32_t CLayerMngr::findLayer(int32_t id) const
{
    for (size_t i = 0; i < m_list.size(); ++i)
        if (m_list[i]->uniqueID == id)
            return int32_t(i);
    return -1;
}

// Both outputs are written in either case: an unknown identifier gives idx -1 and a null ld.
bool CLayerMngr::findLayer(int32_t id, int32_t &idx, CLayerData *&ld) const
{
    idx = findLayer(id);
    ld = getLayer(idx);
    return ld != nullptr;
}
