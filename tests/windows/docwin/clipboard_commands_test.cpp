// Copy and Paste of the document window on the offscreen platform's clipboard.
#include "core/image/canvas.h"
#include "core/tiles/block_image.h"
#include "document/files/clipboard.h"
#include "document/paper/flow_image.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "platform/desktop/clipboard.h"
#include "platform/desktop/messages.h"
#include "support/allocation_failure.h"

#include "doc_commands_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

#include <functional>
#include <new>

namespace {

struct ClipboardCommands : DocCmdFixture
{
    ClipboardCommands() { clipboardEmpty(true); }
    ~ClipboardCommands() override { clipboardEmpty(true); }

    static sSize clipboardSize(int32_t *bits = nullptr)
    {
        int32_t w = 0, h = 0, b = 0;
        if (!getClipboardDibInfo(w, h, b))
            return {};
        if (bits)
            *bits = b;
        return {w, h};
    }
};

TEST_F(ClipboardCommands, ACopyOverTheProgramsOwnKeepsTheClipboardAndBlanksTheOldClipBox)
{
    auto w = makeWindow({64, 48});
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    select(p, {{10, 12, 255}, {20, 30, 200}});
    ASSERT_TRUE(w->copyVramToClipboard());
    sBox box;
    ASSERT_TRUE(getClipBoxFromClipboard(box));
    // A format the second copy does not supply, put beside the first copy.
    const QString marker = QStringLiteral("application/x-kavrin-test-marker");
    ASSERT_TRUE(clipboardSetData(marker, QByteArray("m")));

    p.bEnbMask = false;
    ASSERT_TRUE(w->copyVramToClipboard());
    EXPECT_TRUE(clipboardHasFormat(marker)) << "the clipboard was emptied";
    EXPECT_FALSE(getClipBoxFromClipboard(box)) << "the old clip box is still there";
    int32_t bits = 0;
    EXPECT_EQ(clipboardSize(&bits), (sSize{64, 48}));
    EXPECT_EQ(bits, 24);
}

TEST_F(ClipboardCommands, AMaskedCanvasCopyIs32BitWithTheSelectionsBoxOnTheCanvas)
{
    auto w = makeWindow({64, 48});
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    select(p, {{2, 3, 255}, {40, 30, 128}});
    // A view position that puts part of the selection off the canvas: its image pixel (2, 3)
    // is paper point (-8, 3).
    p.getActiveMaskData()->viewPos = {10, 0};
    sRect enb;
    ASSERT_TRUE(p.getActiveMaskData()->getMaskEnbRect(enb));
    sBox expected = rectToBox(enb);
    ASSERT_TRUE(boxClipToSize(expected, p.m_paperSize));
    const uint32_t shown = p.vram().getColor(0, 0);
    ASSERT_TRUE(w->copyVramToClipboard());
    int32_t bits = 0;
    EXPECT_EQ(clipboardSize(&bits), (sSize{64, 48}));
    EXPECT_EQ(bits, 32);
    sBox box;
    ASSERT_TRUE(getClipBoxFromClipboard(box));
    EXPECT_EQ(box, expected);
    EXPECT_EQ(box.x, 0);
    EXPECT_LT(enb.x0, 0);
    // The alpha steps worked on a copy: the display image is as it was.
    EXPECT_EQ(p.vram().getColor(0, 0), shown);
    // Pasted back, the copy is the selection: the canvas outside it is transparent (it came
    // back opaque, the whole canvas, for want of a copied layer's attributes).
    std::unique_ptr<TMTC> got = getClipboardImage();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->getColor(30, 30) >> 24, 128u);
    EXPECT_EQ(got->getColor(50, 40) >> 24, 0u);
}

TEST_F(ClipboardCommands, AHiddenCanvasColourIsCopiedAsWhiteAndStaysHidden)
{
    auto w = makeWindow({16, 8});
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    p.getLayerData(0)->imageTC->PixelFill(0);
    p.m_canvascolor = 0x404040;
    p.bVisCanvasCol = false;
    UpdateVRAM(p, true, true);
    ASSERT_TRUE(w->copyVramToClipboard());
    std::unique_ptr<TMTC> got = getClipboardImage();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->getColor(3, 3) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_FALSE(p.bVisCanvasCol);
    EXPECT_EQ(p.m_canvascolor, 0x404040u);
}

TEST_F(ClipboardCommands, ALayerCopyWithAnEmptySelectionCopiesTheWholeLayer)
{
    auto w = makeWindow({32, 24});
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    // An active selection without an image.
    auto md = std::make_unique<CMaskData>(0);
    p.maskMngr().insertAt(0, md);
    p.maskMngr().setCurIndex(0);
    p.bEnbMask = true;
    ASSERT_TRUE(w->copyLayerToClipboard(-1));
    int32_t bits = 0;
    EXPECT_EQ(clipboardSize(&bits), (sSize{32, 24}));
    EXPECT_EQ(bits, 32);
    sBox box;
    EXPECT_FALSE(getClipBoxFromClipboard(box));
    SOlyHeader hdr;
    QString title;
    EXPECT_TRUE(getLayerAttrFromClipboard(hdr, title));
    EXPECT_EQ(title, p.getLayerData(0)->title);
}

TEST_F(ClipboardCommands, AMaskedLayerCopyKeepsOnlyTheSelectionAndHandsItOver)
{
    auto w = makeWindow({32, 24});
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    p.getLayerData(0)->imageTC->PixelFill(0xFF00FF00);
    select(p, {{4, 5, 255}});
    std::unique_ptr<CLayerData> copy;
    ASSERT_TRUE(w->copyLayerToClipboardWithMask(0, -1, &copy));
    ASSERT_TRUE(copy);
    std::unique_ptr<TMTC> got = getClipboardImage();
    ASSERT_TRUE(got);
    EXPECT_EQ(sBGRA{.all = got->getColor(4, 5)}.A, 255);
    EXPECT_EQ(sBGRA{.all = got->getColor(30, 20)}.A, 0);
    sBox box;
    ASSERT_TRUE(getClipBoxFromClipboard(box));
    EXPECT_EQ(box, (sBox{4, 5, 1, 1}));
}

TEST_F(ClipboardCommands, PastingTextWarnsAndAPictureGoesIntoTheActiveLayer)
{
    auto w = makeWindow({32, 24});
    ASSERT_TRUE(w);
    QGuiApplication::clipboard()->setText(QStringLiteral("not a picture"));
    EXPECT_FALSE(w->pasteStd());
    EXPECT_EQ(messages.warnings,
              QStringList(QStringLiteral("ビットマップデータがクリップボードにありません!")));

    TMTC image(8, 8);
    image.PixelFill(0xFF0000FF);
    clipboardEmpty(true);
    ASSERT_TRUE(copyImageToClipboard32(image, sBox{0, 0, 8, 8}));
    EXPECT_TRUE(w->pasteStd());
    EXPECT_EQ(w->paper->getLayerData(0)->imageTC->getColor(7, 7), 0xFF0000FFu);
}

// The copies, by key and by menu, with every allocation of the program's failing in turn: a copy
// that fails says so once, as a command that could not be done (or lets the shortage out to the
// command runner, which says so), and leaves the clipboard as it was or empty: never the picture
// of an earlier copy beside the records of this one, which would paste as neither.
TEST_F(ClipboardCommands, ACopyShortOfMemorySaysSoAndLeavesNoOlderPicture)
{
    struct Case
    {
        const char *what;
        bool selection;
        std::function<bool(TDrawWindow &)> copy;
    };
    const Case cases[] = {
        {"the layer", false, [](TDrawWindow &w) { return w.copyLayerToClipboard(-1); }},
        {"the layer in a selection", true,
         [](TDrawWindow &w) { return w.copyLayerToClipboard(-1); }},
        {"the canvas", false, [](TDrawWindow &w) { return w.copyVramToClipboard(); }},
        {"the canvas in a selection", true, [](TDrawWindow &w) { return w.copyVramToClipboard(); }},
    };
    const QString notDone = QStringLiteral("メモリ不足のため実行できませんでした！");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int failed = 0;
        for (int64_t n = 1; n < 100000; ++n) {
            SCOPED_TRACE(n);
            auto w = makeWindow({64, 48});
            ASSERT_TRUE(w);
            w->paper->getLayerData(0)->imageTC->PixelFill(0xFF00FF00);
            UpdateVRAM(*w->paper, true, true);
            if (c.selection)
                select(*w->paper, {{10, 12, 255}, {20, 30, 200}});
            // The program's own earlier copy of another picture.
            clipboardEmpty(true);
            TMTC older(8, 8);
            older.PixelFill(0xFFFF0000);
            ASSERT_TRUE(copyImageToClipboard32(older, sBox{0, 0, 8, 8}));
            CapturedMessages said(false, CapturedMessages::eMemoryWarnings::deferred);
            // Qt's own C heap (the cursor's stack, its containers) is left alone: Qt does not
            // survive its allocations failing.
            allocation_failure::holdCHeap(true);
            allocation_failure::arm(n);
            bool ok = false, threw = false;
            try {
                ok = c.copy(*w);
            } catch (const std::bad_alloc &) {
                threw = true; // the command runner catches it, and says so
            }
            const allocation_failure::SArmedRun run = allocation_failure::disarm();
            allocation_failure::holdCHeap(false);
            flushMemoryWarning();
            const std::unique_ptr<TMTC> got = getClipboardImage();
            if (run.injected == 0) {
                EXPECT_TRUE(ok);
                break;
            }
            if (ok) {
                // Gone round the failure: the copy is whole (the work image's reload after it,
                // which only shows, may be left for later, with the warning of what is drawn).
                ASSERT_TRUE(got);
                EXPECT_EQ(got->FPSZ(), (sSize{64, 48}));
                EXPECT_TRUE(said.warnings.isEmpty() ||
                            said.warnings == QStringList(literalText(kBlockCommitFailedMessage)));
                continue;
            }
            ++failed;
            if (!threw) {
                EXPECT_EQ(said.warnings, QStringList{notDone});
            }
            // The earlier copy whole, or nothing: never its picture beside this copy's records.
            SOlyHeader hdr;
            QString title;
            sBox box;
            if (got && got->width() == 8) {
                EXPECT_FALSE(getLayerAttrFromClipboard(hdr, title) || getClipBoxFromClipboard(box))
                    << "the earlier copy's picture pastes with this copy's records";
            } else {
                EXPECT_FALSE(got) << "a copy that failed left a picture";
            }
        }
        EXPECT_GT(failed, 0);
    }
}

// A layer other than the active one is copied as it is, and the work image keeps the active one.
TEST_F(ClipboardCommands, AfterALayerCopyTheWorkImageHoldsTheActiveLayer)
{
    auto w = makeWindow({32, 24}, 2);
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    EventLayerActive(p, w->flow(), 1);
    p.getLayerData(0)->imageTC->PixelFill(0xFF00FF00);
    p.getLayerData(1)->imageTC->PixelFill(0x00000000);
    ASSERT_TRUE(w->copyLayerToClipboard(0));
    // The clipboard holds the layer asked for, taken from its own pixels.
    std::unique_ptr<TMTC> got = getClipboardImage();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->getColor(5, 5) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(w->flow()->layerIdx(), 1);
    // A stroke starts from what the work image holds: the active layer's pixels.
    EXPECT_EQ(w->flow()->image().getColor(5, 5), p.getLayerData(1)->imageTC->getColor(5, 5));
}

} // namespace
