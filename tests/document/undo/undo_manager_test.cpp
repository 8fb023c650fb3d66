/*
 * Exercises the undo history at three levels: the bare record list, a manager used without a
 * document, and the manager of a whole headless document. A push stores the old state before the
 * caller changes the layer; a pop applies the record and moves it or its inverse to the other
 * list, so undo and redo mirror each other. Limits are checked by filling the lists past them, and
 * failures by holding back memory. Index 0 of a list is its newest record.
 */
#include "document/undo/undo_manager.h"

#include "core/mask/mask_manager.h"
#include "document/paper/headless.h"
#include "document/paper/layer_manager.h"
#include "support/allocation_failure.h"
#include "support/block_memory.h"
#include "support/captured_messages.h"
#include "support/paper_fakes.h"
#include "undo_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using namespace undo_test;
using enum udCmdName;

// The document-wide manager with its store exposed, to put records of any kind in.
class TestUndoMngr : public CUndoMngrEx
{
  public:
    TestUndoMngr(int32_t undo, int32_t redo) : CUndoMngrEx(nullptr, nullptr, undo, redo, 32) {}
    using CUndoMngr::storeRecord;
    // Puts a record in directly, past the checks of pushUndo, which refuses structural and mask
    // commands when there is no document. The record carries only its kind, command and id.
    bool store(udDataType dt, udCmdName cn, int32_t id)
    {
        auto rec = std::make_unique<CUndoData>(id);
        rec->setAttr(true, id, dt, cn, 0, 0, 0, 0);
        return storeRecord(rec);
    }
};

// The capacity is twice the limit here, and a push beyond it drops the oldest: after ids 1 to 5
// the list holds 5, 4, 3, 2.
TEST(UndoList, ALimitOfTwoHoldsFourRecordsBeforeTheOldestGoes)
{
    CUndoList list(2, false);
    EXPECT_EQ(list.capacity(), 4);
    for (int32_t id = 1; id <= 5; ++id) {
        auto rec = std::make_unique<CUndoData>(id);
        ASSERT_TRUE(list.addTop(rec));
        EXPECT_EQ(rec, nullptr);
    }
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.getAt(0)->layerID, 5);
    EXPECT_EQ(list.getAt(3)->layerID, 2);
    EXPECT_EQ(list.getAt(4), nullptr);
    EXPECT_EQ(list.popAt(-1), nullptr);
    EXPECT_FALSE(list.deleteAt(4));
    std::unique_ptr<CUndoData> top = list.popAt(0);
    EXPECT_EQ(top->layerID, 5);
    EXPECT_EQ(list.deleteAll(), 3);
    EXPECT_TRUE(list.empty());

    CUndoList extendable(2, true);
    for (int32_t id = 1; id <= 6; ++id) {
        auto rec = std::make_unique<CUndoData>(id);
        extendable.addTop(rec);
    }
    // Six records stay although the limit is 2: an extendable list drops nothing in addTop.
    EXPECT_EQ(extendable.count(), 6);
}

TEST(UndoList, ACopyTakesTheLimitsAndCopiesEachRecordInOrder)
{
    CUndoList src(10, true);
    for (int32_t id = 1; id <= 3; ++id) {
        auto rec = std::make_unique<CUndoData>(id);
        src.addTop(rec);
    }
    CUndoList dst(2, false);
    auto old = std::make_unique<CUndoData>(99);
    dst.addTop(old);
    // The copy replaces the target's own record 99 and takes over the flag and the capacity of 10,
    // where the target had a limit of 2. The order stays, newest first, and the pointers differ
    // because each record is copied.
    ASSERT_TRUE(dst.copy(src));
    EXPECT_EQ(dst.capacity(), 10);
    EXPECT_TRUE(dst.bCanExtend);
    ASSERT_EQ(dst.count(), 3);
    EXPECT_EQ(dst.getAt(0)->layerID, 3);
    EXPECT_EQ(dst.getAt(2)->layerID, 1);
    EXPECT_NE(dst.getAt(0), src.getAt(0));
}

// Limits 100 and 32, a small layer to push from.
class UndoManager : public testing::Test
{
  protected:
    UndoManager() : um(100, 100), layer(patternLayer(8, 8)) {}

    void pushLight(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(um.pushUndo(layer.get(), i & 0xFF, 0, udcnValueLayerTrans));
    }
    void pushHeavy(int n)
    {
        for (int i = 0; i < n; ++i) {
            // Made anew each time, because pushUndo widens the box it is given.
            sBox box{0, 0, 8, 8};
            ASSERT_TRUE(um.pushUndo(layer.get(), box, udcnImageBox));
        }
    }

    CapturedMessages messages;
    TestUndoMngr um;
    std::unique_ptr<CLayerData> layer;
};

TEST_F(UndoManager, LightRecordsRideAlongUpToTheExtension)
{
    pushLight(150);
    // 100 for the limit plus 32 for the extension; the oldest 18 of the 150 are gone.
    EXPECT_EQ(um.getUndoCnt(), 132);
    EXPECT_EQ(um.getUndoList().countHeavy(), 0);
}

TEST_F(UndoManager, HeavyRecordsAreHeldToTheLimit)
{
    pushHeavy(150);
    EXPECT_EQ(um.getUndoCnt(), 100);
    EXPECT_EQ(um.getUndoList().countHeavy(), 100);
}

// After the setup the heavy records fill indexes 0 to 99 and the two light ones 100 and 101. One
// more heavy push would make 101 heavy, so records leave from the old end until one heavy has
// gone, which takes both light ones too: 102 + 1 - 3 = 100. The second oldest heavy, at 98 before,
// ends up last at 99.
TEST_F(UndoManager, AHeavyPushAtTheLimitDropsOldestRecordsUntilOneHeavyIsGone)
{
    pushLight(2);
    pushHeavy(100);
    ASSERT_EQ(um.getUndoCnt(), 102);
    const CUndoData *secondHeavy = um.getUndoList().getAt(98);
    ASSERT_TRUE(secondHeavy->isHeavy());
    pushHeavy(1);
    EXPECT_EQ(um.getUndoCnt(), 100);
    EXPECT_EQ(um.getUndoList().countHeavy(), 100);
    EXPECT_EQ(um.getUndoList().getAt(99), secondHeavy);
}

TEST_F(UndoManager, EveryStoreTrimsLightRecordsOfAnyKind)
{
    for (int i = 0; i < 150; ++i)
        ASSERT_TRUE(um.store(udDataType::uddtMask, udcnMaskActivate, i));
    EXPECT_EQ(um.getUndoCnt(), 132);
    // Ids 0 to 149 were stored and 132 are kept, so the oldest one left is 150 - 132 = 18.
    EXPECT_EQ(um.getUndoList().getAt(131)->layerID, 18);
}

TEST_F(UndoManager, APushAfterAnUndoEmptiesTheRedoList)
{
    pushLight(3);
    int32_t idx = 0;
    sBox box;
    ASSERT_TRUE(um.popUndo(idx, layer.get(), box));
    ASSERT_TRUE(um.popUndo(idx, layer.get(), box));
    EXPECT_EQ(um.getRedoCnt(), 2);
    pushHeavy(1);
    EXPECT_EQ(um.getRedoCnt(), 0);
    EXPECT_EQ(um.getUndoCnt(), 2);
}

// A push whose drops are held stores its record and destroys nothing: taken back, both lists
// hold exactly the records they held before it; kept, the push has dropped what a push made
// without the hold drops (here on a twin history).
TEST_F(UndoManager, AHeldPushTakenBackLeavesBothListsAsTheyWere)
{
    // Collects addresses and not contents, so the later comparison asks for the same record
    // objects in the same order.
    const auto records = [](const CUndoList &list) {
        std::vector<const CUndoData *> v;
        for (int32_t i = 0; i < list.count(); ++i)
            v.push_back(list.getAt(i));
        return v;
    };
    const auto shape = [](const CUndoMngr &m) {
        return std::vector<int32_t>{m.getUndoCnt(), m.getUndoList().countHeavy(), m.getRedoCnt()};
    };
    struct SCase
    {
        const char *name;
        int light, heavy, undone;
    };
    // The histories start with 102, 132 and 2 undo records: 140 light ones are already trimmed to
    // 100 + 32, and in the last case the heavy step and one light step wait in the redo list.
    const SCase cases[] = {
        {"heavy records at the limit", 2, 100, 0},
        {"light records at the limit and the extension", 140, 0, 0},
        {"steps to redo", 3, 1, 2},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto history = [&](TestUndoMngr &m) {
            for (int i = 0; i < c.light; ++i)
                ASSERT_TRUE(m.pushUndo(layer.get(), i & 0xFF, 0, udcnValueLayerTrans));
            for (int i = 0; i < c.heavy; ++i) {
                sBox box{0, 0, 8, 8};
                ASSERT_TRUE(m.pushUndo(layer.get(), box, udcnImageBox));
            }
            for (int i = 0; i < c.undone; ++i) {
                int32_t idx = 0;
                sBox box;
                ASSERT_TRUE(m.popUndo(idx, layer.get(), box));
            }
        };
        const auto push = [&](TestUndoMngr &m) {
            sBox box{0, 0, 8, 8};
            return m.pushUndo(layer.get(), box, udcnImageStroke);
        };
        TestUndoMngr held(100, 100), plain(100, 100);
        history(held);
        history(plain);
        const std::vector<const CUndoData *> undo = records(held.getUndoList());
        const std::vector<const CUndoData *> redo = records(held.getRedoList());
        held.holdDrops();
        ASSERT_TRUE(push(held));
        // While drops are held the list may exceed its limit: in the first case 102 records become
        // 103 and none goes, and the redo list keeps its steps.
        EXPECT_EQ(held.getUndoCnt(), int32_t(undo.size()) + 1);
        EXPECT_EQ(held.getRedoCnt(), int32_t(redo.size()));
        EXPECT_TRUE(held.takeBackHeldPush());
        // Ends the hold. The push is already gone, so no drop is due and the lists must match the
        // addresses taken before.
        held.releaseHeldDrops();
        EXPECT_EQ(records(held.getUndoList()), undo);
        EXPECT_EQ(records(held.getRedoList()), redo);

        // The same push again, this time kept: the release carries out the drops put off, which
        // brings the first case from 103 to 100 records and empties the redo list of the last.
        held.holdDrops();
        ASSERT_TRUE(push(held));
        held.releaseHeldDrops();
        ASSERT_TRUE(push(plain));
        EXPECT_EQ(shape(held), shape(plain));
        EXPECT_FALSE(held.takeBackHeldPush());
    }
}

TEST_F(UndoManager, ChangeLimitNormalisesAndEvicts)
{
    // An undo limit of 0 switches the history off and forces the redo limit to 0 as well. A redo
    // limit above the undo limit is cut to it, so 10 and 20 become 10 and 10; setting that pair
    // again returns false because nothing changes.
    EXPECT_TRUE(um.changeLimit(0, 5));
    EXPECT_EQ(um.getUndoMaxCnt(), 0);
    EXPECT_EQ(um.getRedoMaxCnt(), 0);
    EXPECT_FALSE(um.isUndoEnable());
    EXPECT_FALSE(um.pushUndo(layer.get(), 1, 0, udcnValueLayerTrans));
    EXPECT_TRUE(um.changeLimit(10, 20));
    EXPECT_EQ(um.getUndoMaxCnt(), 10);
    EXPECT_EQ(um.getRedoMaxCnt(), 10);
    EXPECT_FALSE(um.changeLimit(10, 10));

    EXPECT_TRUE(um.changeLimit(100, 100));
    pushHeavy(50);
    pushLight(30);
    EXPECT_TRUE(um.changeLimit(20, 20));
    // Of the 50 heavy records the 30 oldest go. 20 heavy plus 30 light make 50, under the 20 + 32
    // = 52 allowed, so no light record has to leave.
    EXPECT_EQ(um.getUndoList().countHeavy(), 20);
    // The light records are trimmed to the limit plus the extension, the newest kept.
    EXPECT_EQ(um.getUndoCnt(), 50);
    EXPECT_FALSE(um.getUndoList().getAt(0)->isHeavy());
}

TEST_F(UndoManager, AnEmptyManagerHasNoTopLayer)
{
    EXPECT_EQ(um.getTopUndoLayerID(), -1);
    EXPECT_EQ(um.getTopRedoLayerID(), -1);
    // The pointer starts out non-null to show that getTopUndo clears it when the list is empty.
    CUndoData other(5);
    CUndoData *top = &other;
    EXPECT_FALSE(um.getTopUndo(top));
    EXPECT_EQ(top, nullptr);
    EXPECT_FALSE(um.popUndo());
    pushLight(1);
    EXPECT_EQ(um.getTopUndoLayerID(), layer->uniqueID);
    EXPECT_TRUE(um.popUndo());
    EXPECT_EQ(um.getUndoCnt(), 0);
}

TEST_F(UndoManager, ImageUndoRedoGivesThePixelsBackBothWays)
{
    const std::vector<uint32_t> before = pixelsOf(*layer->imageTC);
    sBox box{1, 1, 3, 3};
    // Pushed before the fill, since the record must hold the old pixels. The box comes back as a
    // whole 32 x 32 block even though the layer is only 8 x 8.
    ASSERT_TRUE(um.pushUndo(layer.get(), box, udcnImageStroke));
    EXPECT_EQ(box, (sBox{0, 0, 32, 32}));
    layer->imageTC->fillImage({1, 1, 3, 3}, 0x123456);
    const std::vector<uint32_t> after = pixelsOf(*layer->imageTC);

    int32_t idx = 0;
    sBox changed;
    ASSERT_TRUE(um.popUndo(idx, layer.get(), changed));
    EXPECT_EQ(changed, (sBox{0, 0, 32, 32}));
    EXPECT_EQ(pixelsOf(*layer->imageTC), before);
    EXPECT_EQ(um.getUndoCnt(), 0);
    ASSERT_EQ(um.getRedoCnt(), 1);
    EXPECT_EQ(um.getTopRedoLayerID(), layer->uniqueID);

    ASSERT_TRUE(um.popRedo(idx, layer.get(), changed));
    EXPECT_EQ(pixelsOf(*layer->imageTC), after);
    EXPECT_EQ(um.getUndoCnt(), 1);
    EXPECT_EQ(um.getRedoCnt(), 0);
    EXPECT_FALSE(um.otherListLost());
    EXPECT_TRUE(messages.warnings.isEmpty());
}

TEST_F(UndoManager, AlphaUndoRedoKeepsTheColours)
{
    const std::vector<uint32_t> before = pixelsOf(*layer->imageTC);
    sBox box{2, 2, 4, 3};
    ASSERT_TRUE(um.pushUndo(layer.get(), box, udcnAlphaFill));
    EXPECT_EQ(box, (sBox{2, 2, 4, 3})); // alpha is kept exactly, not by blocks
    EXPECT_TRUE(um.getUndoList().getAt(0)->isHeavy());
    layer->imageTC->setAlpha({2, 2, 4, 3}, 0);
    const std::vector<uint32_t> after = pixelsOf(*layer->imageTC);

    int32_t idx = 0;
    sBox changed;
    ASSERT_TRUE(um.popUndo(idx, layer.get(), changed));
    EXPECT_EQ(changed, (sBox{2, 2, 4, 3}));
    EXPECT_EQ(pixelsOf(*layer->imageTC), before);
    ASSERT_TRUE(um.popRedo(idx, layer.get(), changed));
    EXPECT_EQ(pixelsOf(*layer->imageTC), after);

    // This box lies wholly outside the 8 x 8 layer, so there is no alpha to keep: the push returns
    // false and the count stays at 1.
    sBox outside{20, 20, 4, 4};
    EXPECT_FALSE(um.pushUndo(layer.get(), outside, udcnAlphaFill));
    EXPECT_EQ(um.getUndoCnt(), 1);
}

TEST_F(UndoManager, CommandUndoRedoAppliesTheSameRecordAgain)
{
    const std::vector<uint32_t> before = pixelsOf(*layer->imageTC);
    sBox box = layer->imageBox();
    ASSERT_TRUE(um.pushUndo(layer.get(), box, udcnCmdFlipLR));
    const CUndoData *rec = um.getUndoList().getAt(0);
    EXPECT_FALSE(rec->isHeavy());
    ASSERT_TRUE(applyLayerCmd(*layer, udcnCmdFlipLR, *layer->imageTC, box));
    const std::vector<uint32_t> after = pixelsOf(*layer->imageTC);

    int32_t idx = 0;
    sBox changed;
    ASSERT_TRUE(um.popUndo(idx, layer.get(), changed));
    EXPECT_EQ(changed, layer->imageBox());
    EXPECT_EQ(pixelsOf(*layer->imageTC), before);
    // A command that undoes itself needs no inverse, so the very same record object travels to the
    // redo list and back.
    EXPECT_EQ(um.getRedoList().getAt(0), rec);
    ASSERT_TRUE(um.popRedo(idx, layer.get(), changed));
    EXPECT_EQ(pixelsOf(*layer->imageTC), after);
    EXPECT_EQ(um.getUndoList().getAt(0), rec);
}

TEST_F(UndoManager, WithoutADocumentStructuralRecordsAreRefused)
{
    EXPECT_FALSE(um.pushUndo(layer.get(), udcnComplexAddLayer, 0, layer->uniqueID, 0, 0));
    EXPECT_FALSE(um.pushUndo(layer.get(), udcnMaskActivate, 0, 1, 2, 3));
    sBox box{0, 0, 4, 4};
    // The form of pushUndo must fit the command: the box form refuses a value command, and the
    // value form below refuses an image command.
    EXPECT_FALSE(um.pushUndo(layer.get(), box, udcnValueLayerTrans));
    EXPECT_FALSE(um.pushUndo(layer.get(), 1, 2, udcnImageBox));
    EXPECT_EQ(um.getUndoCnt(), 0);

    // Stored past the checks, a structural record still cannot be applied without a document. The
    // pop fails and the record is dropped from both lists instead of going back.
    ASSERT_TRUE(um.store(udDataType::uddtComplex, udcnComplexMoveLayer, layer->uniqueID));
    int32_t idx = 0;
    EXPECT_FALSE(um.popUndo(idx, layer.get(), box));
    EXPECT_EQ(um.getUndoCnt(), 0);
    EXPECT_EQ(um.getRedoCnt(), 0);
}

TEST_F(UndoManager, TheImageFormTakesItsImageOnlyWhenItStores)
{
    SUndoExtras extras;
    extras.image = std::make_unique<CBlockVMTC>(*layer->imageTC);
    CBlockVMTC *img = extras.image.get();
    ASSERT_TRUE(um.pushUndo(nullptr, udcnComplexLayerFreeTransform, 3, layer->uniqueID, 0, 0,
                            std::move(extras)));
    const CUndoData *rec = um.getUndoList().getAt(0);
    EXPECT_EQ(rec->image.get(), img);
    EXPECT_EQ(rec->layerIdx, 3);
    EXPECT_EQ(rec->getBox(), (sBox{0, 0, 8, 8}));

    um.changeLimit(0, 0);
    SUndoExtras refused;
    refused.image = std::make_unique<CBlockVMTC>(4, 4);
    // std::move alone takes nothing: pushUndo empties the extras only when it stores, so with a
    // limit of 0 the caller still has the image.
    EXPECT_FALSE(um.pushUndo(nullptr, udcnImageBox, 0, 1, 0, 0, std::move(refused)));
    EXPECT_NE(refused.image, nullptr);
}

TEST_F(UndoManager, OutOfMemoryPushWarnsAndStoresNothing)
{
    pushLight(1);
    {
        ScopedBlockMemoryLimit limit(0);
        sBox box{0, 0, 8, 8};
        EXPECT_FALSE(um.pushUndo(layer.get(), box, udcnImageBox));
    }
    EXPECT_EQ(um.getUndoCnt(), 1);
    EXPECT_TRUE(messages.warnings.contains(QString::fromUtf16(kUndoMemoryMessage)));
}

// The alpha records copy the layer's alpha into a buffer of their own: with any of their
// allocations failing, a record that is not kept says so.
TEST_F(UndoManager, AnAlphaRecordRefusedForMemoryWarns)
{
    for (const udCmdName cn : {udcnAlphaFill, udcnCmdNotAlpha}) {
        // Fails the first allocation of the push, then the second and so on, one per round. The
        // loop ends at the first round in which nothing was injected: the push then made fewer
        // than n allocations and must succeed.
        for (int64_t n = 1;; ++n) {
            messages.clear();
            const int32_t before = um.getUndoCnt();
            sBox box{0, 0, 8, 8};
            allocation_failure::arm(n);
            const bool stored = um.pushUndo(layer.get(), box, cn);
            // Disarmed at once, before the checks make allocations of their own.
            const allocation_failure::SArmedRun run = allocation_failure::disarm();
            EXPECT_EQ(um.getUndoCnt(), before + (stored ? 1 : 0));
            if (run.injected == 0) {
                EXPECT_TRUE(stored);
                break;
            }
            // A failed allocation may still end in a stored record; only a push that did not store
            // must come with the warning.
            EXPECT_TRUE(stored || messages.warnings.contains(QString::fromUtf16(kUndoMemoryMessage)))
                << "allocation " << n << " of record " << int(cn);
        }
    }
}

TEST_F(UndoManager, OutOfMemoryInverseStillRestoresEmptiesTheOtherListAndReportsIt)
{
    // The copying pops are the ones that need memory for the inverse.
    um.setBlockExchange(false);
    const std::vector<uint32_t> before = pixelsOf(*layer->imageTC);
    pushHeavy(1);
    layer->imageTC->fillImage({0, 0, 8, 8}, 0x00FF00);
    pushHeavy(1);
    layer->imageTC->fillImage({0, 0, 8, 8}, 0x0000FF);
    int32_t idx = 0;
    sBox box;
    ASSERT_TRUE(um.popUndo(idx, layer.get(), box));
    ASSERT_EQ(um.getRedoCnt(), 1);
    {
        ScopedBlockMemoryLimit limit(0);
        // This pop goes from the first fill back to the original pixels but cannot keep the filled
        // ones for a redo. The redo step to the second fill would then start from the wrong
        // picture, so the whole redo list is emptied and otherListLost reports it, while the pop
        // itself succeeds.
        EXPECT_TRUE(um.popUndo(idx, layer.get(), box));
    }
    EXPECT_TRUE(um.otherListLost());
    EXPECT_EQ(pixelsOf(*layer->imageTC), before);
    EXPECT_EQ(um.getUndoCnt(), 0);
    EXPECT_EQ(um.getRedoCnt(), 0);
    EXPECT_TRUE(messages.warnings.contains(QString::fromUtf16(kUndoMemoryMessage)));
}

// Value records of a document whose unique ids do not fit in 16 bits.
class UndoValues : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Set before the document is made, so that its layers and masks get ids from 70000 on,
        // above the 65535 that 16 bits can hold.
        previousLayerId = resetLayerUniqueID(70000);
        previousMaskId = resetMaskUniqueID(70000);
        doc = std::make_unique<HeadlessDocument>();
        ASSERT_NE(doc->paper, nullptr);
        ASSERT_TRUE(setupHeadlessPaper(paper(), {40, 30}, 0xFFFFFF, 2));
        um = paper().undoMngrEx();
        ASSERT_NE(um, nullptr);
        ld = paper().getLayerData(1);
        ASSERT_GT(ld->uniqueID, 65535);
        ASSERT_GT(paper().getActiveMaskData()->uniqueID, 65535);
    }
    void TearDown() override
    {
        doc.reset();
        resetLayerUniqueID(previousLayerId);
        resetMaskUniqueID(previousMaskId);
    }
    TPaper &paper() { return *doc->paper; }
    // The document as text without the undo counts.
    QString state()
    {
        QString s = dumpPaperState(paper());
        // Pushes and pops change the undo counts, so they are cut off; otherwise the states before
        // and after a round trip could not be equal.
        return s.left(s.lastIndexOf(QStringLiteral("undo ")));
    }
    bool undo(bool redo = false)
    {
        int32_t idx = 0;
        sRect r;
        udUpdateType ut;
        return redo ? paper().layerMngr().doRedo(*um, idx, r, ut)
                    : paper().layerMngr().doUndo(*um, idx, r, ut);
    }

    // Must be in force before SetUp makes the document with its undo manager; as an earlier member
    // it also outlives doc.
    ScopedUndoMax undoMax{100};
    CapturedMessages messages;
    int32_t previousLayerId = 0, previousMaskId = 0;
    std::unique_ptr<HeadlessDocument> doc;
    CUndoMngrEx *um = nullptr;
    CLayerData *ld = nullptr;
};

TEST_F(UndoValues, EachValueCommandUndoRedoRestoresBothStates)
{
    struct Case
    {
        udCmdName cn;
        // Holds the number the change is about to set, or an offset. The old number is not passed,
        // so the push has to read it from the layer or paper before change runs.
        int32_t val1, val2;
        std::function<void(TPaper &, CLayerData &)> change;
        bool onPaper = false;
    };
    const std::vector<Case> cases{
        {udcnValuePaperColor, 0x102030, 0,
         [](TPaper &p, CLayerData &) { p.m_canvascolor = 0x102030; }, true},
        {udcnValueLayerTrans, 90, 0, [](TPaper &, CLayerData &l) { l.trans = 90; }},
        {udcnValueLayerGroupTrans, 7, 0, [](TPaper &, CLayerData &l) { l.trans = 7; }},
        {udcnValueLayerDither, 1 | 40 << 8, 0,
         [](TPaper &, CLayerData &l) {
             // Both settings travel in one number, the switch in the low byte and the amount above
             // it: 1 + 40 * 256 = 10241.
             l.ditherEnable = true;
             l.dither = 40;
         }},
        {udcnValueLayerMode, int32_t(TLayerMode::LM_SCR), 0,
         [](TPaper &, CLayerData &l) { l.mode = TLayerMode::LM_SCR; }},
        {udcnValueLayerVisible, 0, 0, [](TPaper &, CLayerData &l) { l.visible = false; }},
        {udcnValueLayerPos, 0, 0,
         [](TPaper &, CLayerData &l) {
             // Neither position is passed: the push takes the old one, and the new one has to be
             // picked up when the step is undone.
             l.viewPos = {5, -4};
         }},
        {udcnValueLayerSelectPos, 6, -2,
         [](TPaper &p, CLayerData &l) {
             // The offset {6, -2} is subtracted from the layer and from the active mask alike: x
             // falls by 6 and y grows by 2.
             l.viewPos.x -= 6;
             l.viewPos.y += 2;
             p.getActiveMaskData()->viewPos.x -= 6;
             p.getActiveMaskData()->viewPos.y += 2;
         }},
        {udcnValueLayerName, 0, 0,
         [](TPaper &, CLayerData &l) { l.title = QStringLiteral("線画"); }},
        {udcnValueLayerMaskProtected, 1, 0,
         [](TPaper &, CLayerData &l) { l.maskProtected = true; }},
        {udcnValueLayerClipping, 1, 0, [](TPaper &, CLayerData &l) { l.underLyrClip = true; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(cmdNumber(c.cn));
        const QString before = state();
        SUndoExtras extras;
        extras.text = {ld->title, QStringLiteral("線画")};
        const CUndoObj obj = c.onPaper ? CUndoObj(&paper()) : CUndoObj(ld);
        ASSERT_TRUE(um->pushUndo(obj, c.val1, c.val2, c.cn, std::move(extras)));
        c.change(paper(), *ld);
        const QString after = state();
        // A change that the dump does not show would let the undo checks below pass without
        // proving anything.
        ASSERT_NE(after, before);
        ASSERT_TRUE(undo());
        EXPECT_EQ(state(), before);
        ASSERT_TRUE(undo(true));
        EXPECT_EQ(state(), after);
        ASSERT_TRUE(undo());
        EXPECT_EQ(state(), before);
        EXPECT_EQ(um->getRedoCnt(), 1);
        um->cleanAll();
    }
    EXPECT_TRUE(messages.warnings.isEmpty());
}

TEST_F(UndoValues, AValueRecordOfAnotherCommandIsNotMade)
{
    EXPECT_FALSE(um->pushUndo(ld, 1, 2, udcnImageBox));
    EXPECT_FALSE(um->pushUndo(ld, 1, 2, udcnComplexMoveLayer));
    EXPECT_FALSE(um->pushUndo(ld, 1, 2, udcnValuePaperColor)); // needs the document
    EXPECT_FALSE(um->pushUndo(nullptr, 1, 2, udcnValueLayerTrans));
    EXPECT_EQ(um->getUndoCnt(), 0);
}

TEST_F(UndoValues, ASelectionOffsetRecordWithAForeignIdFailsAndIsDropped)
{
    const QString before = state();
    // A layer whose id has the same low 16 bits is not the record's layer.
    CLayerData &other = *paper().getLayerData(0);
    // Adding 65536 leaves the low 16 bits alone, so a comparison cut to 16 bits would take this
    // layer for the record's.
    other.setUniqueID(ld->uniqueID + 65536);
    ASSERT_TRUE(um->pushUndo(ld, 3, 4, udcnValueLayerSelectPos));
    int32_t idx = 0;
    sBox box;
    EXPECT_FALSE(um->popUndo(idx, &other, box));
    EXPECT_EQ(um->getUndoCnt(), 0);
    EXPECT_EQ(um->getRedoCnt(), 0);

    // Nor is a mask whose id differs from the one moved.
    ASSERT_TRUE(um->pushUndo(ld, 3, 4, udcnValueLayerSelectPos));
    CMaskData &mask = *paper().getActiveMaskData();
    mask.setUniqueID(mask.uniqueID + 65536);
    // This time the layer matches but its mask does not. The two move together or not at all, so
    // the undo fails, the record is dropped and both positions stay.
    EXPECT_FALSE(undo());
    EXPECT_EQ(um->getUndoCnt(), 0);
    EXPECT_EQ(state(), before);
}

} // namespace
