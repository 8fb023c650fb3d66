// The text tool: a click opens the text window, whose OK records the font, the text and the
// coverage and commits it onto the layer (or as the selection), undoably; a commit that runs out
// of memory leaves no event and no change. And live == replay for texts of every kind.
#include "doc_commands_fixture.h"

#include "core/image/channel.h"
#include "core/mask/mask_manager.h"
#include "document/events/event_packets.h"
#include "document/selection/figure_fill_ops.h"
#include "document/view/view_geometry.h"
#include "platform/desktop/keys.h"
#include "support/block_memory.h"
#include "support/surface_pixels.h"
#include "support/window_live_replay.h"
#include "windows/text/font_window.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstring>

#include <functional>
#include <vector>

namespace {

using surface_pixels::layerPixels;

using Answer = std::function<void(TFontWindow &)>;

// The current selection's bytes over the canvas (a mask without an image reads as 0).
std::vector<uint8_t> maskPixels(const TPaper &paper)
{
    // Pixels go in row by row, one byte for each canvas pixel whether a mask covers it or not, so
    // results taken at different times can be compared whole and (x, y) is found at y * width + x.
    std::vector<uint8_t> px;
    const CMaskData *md = paper.maskMngr().getMask(paper.maskMngr().getCurIndex());
    for (int32_t y = 0; y < paper.m_paperSize.y; ++y)
        for (int32_t x = 0; x < paper.m_paperSize.x; ++x) {
            // Turns the canvas position into one inside the mask's own image. With viewPos.x at 5,
            // canvas column 3 becomes -2, which lies outside and reads as 0; without a mask the
            // position stays as it is and inside is false.
            const sPos m{x - (md ? md->viewPos.x : 0), y - (md ? md->viewPos.y : 0)};
            const bool inside = md && md->maskTC && m.x >= 0 && m.y >= 0 &&
                                m.x < md->maskTC->width() && m.y < md->maskTC->height();
            px.push_back(inside ? md->maskTC->getColor(m.x, m.y) : 0);
        }
    return px;
}

// The answer keeps the pointer and not a copy of the text, so the text has to live until the
// dialog has been handled; string literals do.
Answer typeAndOK(const char *text)
{
    return [text](TFontWindow &fw) {
        fw.memoText->setPlainText(QString::fromUtf8(text));
        fw.ButtonOK->click();
    };
}

// Drives the text tool on a recording window with real press and release handlers, answers the
// modal text window from a script, and then reads back the layers, the selection and the recorded
// packets.
struct TextToolTest : DocCmdFixture
{
    TextToolTest()
    {
        CAppProfile &p = prof();
        p.undoMax = 20;
        p.fontFace = QStringLiteral("DejaVu Sans");
        p.fontPoint = 20;
        p.fontCharset = -1;
        p.fontSpacing = p.fontLeading = 0;
        p.fontItalic = p.fontBold = false;
        p.fontPreview = true;
        p.fontText.clear();
        // The preview test looks for this colour on the surface as 0x2040C0, with the alpha byte
        // masked off; a change here has to be made there too.
        app.stroke.SetDrawColor(0xFF2040C0u);
        // The tests below rely on these numbers: pixel loops run to 160 and 100 and index with y *
        // 160 + x, and the idle layer is found as 1 - act, which works for exactly two layers.
        w = recordingWindow({160, 100}, 2);
        EXPECT_TRUE(dispatchUndoCount(*w->paper));
        main().active = w.get();
        tool().setWindow(w.get());
        w->changeZoom(1, 1, false);
    }
    // This body runs before the member w is destroyed, so the tool lets go of its window pointer
    // while the window still exists. The modal script goes too, as it refers to the arguments of a
    // click that has returned.
    ~TextToolTest() override
    {
        main().modalScript = nullptr;
        tool().setWindow(nullptr);
    }

    // A click with the tool at a canvas point whose text window answer handles.
    void click(TToolSubKind kind, sPos canvas, const Answer &answer)
    {
        tool().ChangeToolSubMode(kind, true);
        // The script holds kind and answer by reference, so the dialog must open and close before
        // this function returns. A failed ASSERT in it leaves only the script, and the answer is
        // then not run.
        main().modalScript = [&](QDialog &d) {
            auto *fw = dynamic_cast<TFontWindow *>(&d);
            ASSERT_TRUE(fw);
            EXPECT_EQ(fw->targetMask(), kind == TToolSubKind::tskSelectText);
            answer(*fw);
        };
        // The mouse handlers take client positions, so the canvas point is converted at the zoom
        // and scroll in force now.
        const sPos c = convToViewPos(*w->paper, canvas);
        // The key state is switched ahead of each handler, so code that reads it agrees with the
        // button state given in the handler's arguments.
        setKeyDown(VK_LBUTTON, true);
        w->FormMouseDown(TMouseButton::mbLeft, TShiftState(TShiftState::ssLeft), c.x, c.y);
        setKeyDown(VK_LBUTTON, false);
        w->FormMouseUp(TMouseButton::mbLeft, TShiftState(), c.x, c.y);
    }

    // Every packet recorded: (group, code).
    std::vector<std::pair<int, int>> allPackets() const
    {
        // Packets are listed in the order they were recorded, which lets a test compare two
        // indices to see which packet came first.
        std::vector<std::pair<int, int>> out;
        const CEventMngr &ev = w->paper->eventMngr();
        ev.walkPackets(0, ev.topEventPos, [&](const SEventPacketInfo &pk) {
            out.emplace_back(pk.hdr.group, pk.hdr.code);
            return true;
        });
        return out;
    }

    // The coverage box of the recorded text packet.
    sBox recordedBox(int code) const
    {
        // Stays all zero when no packet matches or the record cannot be read, so a caller can tell
        // a missing box by its width of 0.
        sBox box{};
        const CEventMngr &ev = w->paper->eventMngr();
        ev.walkPackets(0, ev.topEventPos, [&](const SEventPacketInfo &pk) {
            // Returning true goes on to the next packet. In group 13 a text painted on the layer
            // has code 16 and a text made into a selection has code 17.
            if (pk.hdr.group != 13 || pk.hdr.code != code)
                return true;
            std::vector<uint8_t> body(pk.bodyLen);
            ev.readDataEx(pk.pos + 2, body.data(), pk.bodyLen);
            SEvAlpha a;
            // The box is copied as bytes because a member of a packed record may be unaligned, and
            // an ordinary reference to it would not be allowed for.
            if (readEventRecord(std::span<const uint8_t>(body), a))
                std::memcpy(&box, &a.box, sizeof box); // a packed field
            // Ends the walk at the first packet with this code, even if its body could not be
            // read.
            return false;
        });
        return box;
    }

    // Belongs to this class and not to its base, so it is destroyed before the base's application
    // objects that the window was made with.
    std::unique_ptr<TDrawWindow> w;
};

// Gives the first match, or v.size() when there is none. Tests therefore check presence with "less
// than size" and absence with "equal to size".
size_t indexOf(const std::vector<std::pair<int, int>> &v, std::pair<int, int> p)
{
    return size_t(std::find(v.begin(), v.end(), p) - v.begin());
}

TEST_F(TextToolTest, OKPaintsTheTextOnTheLayerInsideItsBoxAndUndoes)
{
    const int32_t act = w->paper->ActiveLayer(), idle = 1 - act;
    const std::vector<uint32_t> before = layerPixels(*w->paper, act);
    const std::vector<uint32_t> other = layerPixels(*w->paper, idle);
    click(TToolSubKind::tskFillText, {30, 60}, typeAndOK("Ab\nc"));
    EXPECT_EQ(main().hookedModalCount, 1);
    // Font, text and coverage are separate packets of one event, which is why the single Undo
    // below takes back the whole text.
    ASSERT_EQ(w->paper->eventMngr().eventCnt, 1u);
    const auto packets = allPackets();
    const size_t font = indexOf(packets, {0, 34}), text = indexOf(packets, {0, 33}),
                 cover = indexOf(packets, {13, 16});
    // Once the coverage packet is known to exist, the two comparisons below also prove that font
    // and text were recorded: a missing one would have the index size(), which is above cover.
    // Their order between themselves is left open.
    ASSERT_LT(cover, packets.size());
    EXPECT_LT(font, cover);
    EXPECT_LT(text, cover);
    EXPECT_EQ(indexOf(packets, {13, 17}), packets.size());
    EXPECT_TRUE(w->isModified());

    const sBox box = recordedBox(16);
    ASSERT_GT(box.w, 0);
    const std::vector<uint32_t> after = layerPixels(*w->paper, act);
    int changed = 0;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 160; ++x)
            if (after[size_t(y * 160 + x)] != before[size_t(y * 160 + x)]) {
                ++changed;
                EXPECT_TRUE(boxContainsPoint(box, {x, y})) << x << "," << y;
            }
    // Without a lower bound the loop above would pass on a layer where nothing was drawn, since it
    // checks only the pixels that changed.
    EXPECT_GT(changed, 30);
    // Two lines: the text reaches below the first baseline.
    EXPECT_GT(box.y + box.h, 60);
    EXPECT_EQ(layerPixels(*w->paper, idle), other);

    ASSERT_TRUE(w->Undo());
    EXPECT_EQ(layerPixels(*w->paper, act), before);
    ASSERT_TRUE(w->Redo());
    EXPECT_EQ(layerPixels(*w->paper, act), after);
}

TEST_F(TextToolTest, TheSelectionTextMakesASelectionAndLeavesTheLayer)
{
    select(*w->paper, {});
    const std::vector<uint32_t> layer = layerPixels(*w->paper, w->paper->ActiveLayer());
    // Read after the selection is set up and before the click, as the state that Undo has to bring
    // back.
    const std::vector<uint8_t> empty = maskPixels(*w->paper);
    click(TToolSubKind::tskSelectText, {30, 60}, typeAndOK("Ab"));
    const auto packets = allPackets();
    EXPECT_LT(indexOf(packets, {13, 17}), packets.size());
    EXPECT_EQ(indexOf(packets, {13, 16}), packets.size());
    EXPECT_EQ(layerPixels(*w->paper, w->paper->ActiveLayer()), layer);
    const std::vector<uint8_t> selected = maskPixels(*w->paper);
    const sBox box = recordedBox(17);
    int inside = 0;
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 160; ++x)
            if (selected[size_t(y * 160 + x)] != 0) {
                ++inside;
                EXPECT_TRUE(boxContainsPoint(box, {x, y})) << x << "," << y;
            }
    EXPECT_GT(inside, 30);

    ASSERT_TRUE(w->Undo());
    EXPECT_EQ(maskPixels(*w->paper), empty);
    ASSERT_TRUE(w->Redo());
    EXPECT_EQ(maskPixels(*w->paper), selected);
}

TEST_F(TextToolTest, ASelectionThatRunsOutOfMemoryLeavesNoEventAndNoChange)
{
    select(*w->paper, {{5, 5, 255}});
    const std::vector<uint32_t> layer = layerPixels(*w->paper, w->paper->ActiveLayer());
    const std::vector<uint8_t> mask = maskPixels(*w->paper);
    // The event count alone would not show packets already written for an event that was then
    // given up, such as the font and the text. The recorded length has to return to this value as
    // well.
    const uint32_t length = w->paper->eventMngr().curLength;
    click(TToolSubKind::tskSelectText, {30, 60}, [](TFontWindow &fw) {
        fw.memoText->setPlainText(QStringLiteral("Ab"));
        // The limit starts only after the text has been set, so it is the commit that fails, and
        // it ends with this scope, before the checks below run.
        const ScopedBlockMemoryLimit none(0);
        fw.ButtonOK->click();
    });
    EXPECT_EQ(w->paper->eventMngr().eventCnt, 0u);
    EXPECT_EQ(w->paper->eventMngr().curLength, length);
    EXPECT_EQ(maskPixels(*w->paper), mask);
    EXPECT_EQ(layerPixels(*w->paper, w->paper->ActiveLayer()), layer);
    EXPECT_FALSE(w->isModified());
    EXPECT_FALSE(w->canUndo());
}

TEST_F(TextToolTest, CancelAndOtherToolsLeaveTheDocument)
{
    const std::vector<uint32_t> layer = layerPixels(*w->paper, w->paper->ActiveLayer());
    click(TToolSubKind::tskFillText, {30, 60}, [](TFontWindow &fw) {
        fw.memoText->setPlainText(QStringLiteral("Ab"));
        fw.ButtonCancel->click();
    });
    EXPECT_EQ(main().hookedModalCount, 1);
    // The press of another group's tool through the text handler opens nothing.
    tool().ChangeToolSubMode(TToolSubKind::tskDrawLocus, true);
    const sPos c = convToViewPos(*w->paper, sPos{30, 60});
    TDrawWindow::textToolDown(*w, TShiftState(TShiftState::ssLeft), &c);
    EXPECT_EQ(main().hookedModalCount, 1);
    EXPECT_EQ(w->paper->eventMngr().eventCnt, 0u);
    EXPECT_EQ(layerPixels(*w->paper, w->paper->ActiveLayer()), layer);
    EXPECT_FALSE(w->isModified());
}

// While the text window is open, a repaint of the document window (a zoom, a scroll, any
// invalidation) draws its preview again over the fresh view.
TEST_F(TextToolTest, TheOpenWindowsPreviewOutlivesRepaintsOfTheView)
{
    // Surface pixels of the text's colour over the preview's place.
    const auto textPixels = [&](const TFontWindow &fw) {
        // The text's area is in canvas pixels and both corners are converted at the current view,
        // so the count follows a zoom or scroll: at 2:1 an area 40 pixels wide covers 80 surface
        // columns. Parts beyond the surface are cut off by the loop bounds.
        const sRect r = fw.dirtyArea();
        const sPos a = convToViewPos(*w->paper, sPos{r.x0, r.y0});
        const sPos b = convToViewPos(*w->paper, sPos{r.x1, r.y1});
        int n = 0;
        for (int32_t y = std::max(a.y, 0); y < std::min(b.y, w->m_surface.height()); ++y)
            for (int32_t x = std::max(a.x, 0); x < std::min(b.x, w->m_surface.width()); ++x)
                n += (w->m_surface.getColor(x, y) & 0xFFFFFF) == 0x2040C0u;
        return n;
    };
    struct SStep
    {
        const char *name;
        std::function<void()> run;
    };
    // The steps build on each other: the scroll happens while the view is still zoomed to 2:1.
    const SStep steps[] = {
        {"invalidated", [&] { w->invalidate(false); }},
        {"zoomed", [&] { w->changeZoom(2, 1, false); }},
        {"scrolled", [&] { w->scrollViewBy(-7, -5); }},
    };
    int closedWith = -1;
    click(TToolSubKind::tskFillText, {30, 60}, [&](TFontWindow &fw) {
        // Set for as long as the repaints below need to find the open dialog, and cleared before
        // the script ends, because the dialog does not outlive the click.
        main().hookedFont = &fw;
        fw.memoText->setPlainText(QStringLiteral("Ab"));
        ASSERT_TRUE(fw.isDirty());
        // Checked once before the steps, so a failure inside the loop means that the repaint lost
        // the preview and not that it was never drawn.
        ASSERT_GT(textPixels(fw), 10);
        for (const SStep &step : steps) {
            SCOPED_TRACE(step.name);
            step.run();
            w->FormPaint();
            EXPECT_GT(textPixels(fw), 10);
        }
        fw.ButtonCancel->click();
        closedWith = fw.result();
        main().hookedFont = nullptr;
    });
    EXPECT_EQ(closedWith, int(kavrin::mrCancel));
    // Cancelled: the view goes back to the document.
    w->invalidate(false);
    w->FormPaint();
    // Counts over the whole surface and not just the text's old place, as the zoom and the scroll
    // have moved where the preview was drawn.
    int left = 0;
    for (int32_t y = 0; y < w->m_surface.height(); ++y)
        for (int32_t x = 0; x < w->m_surface.width(); ++x)
            left += (w->m_surface.getColor(x, y) & 0xFFFFFF) == 0x2040C0u;
    EXPECT_EQ(left, 0);
}

// With a selection, the text is committed only inside it; the preview shows no more than that.
TEST_F(TextToolTest, ThePreviewInASelectionShowsWhatOKDraws)
{
    const int32_t act = w->paper->ActiveLayer();
    // The selection's left edge runs through the "A"; its top cuts the letters' tops.
    ASSERT_TRUE(eventSelectRect(*w->paper, w->flow(), act, {40, 48}, {150, 95},
                                eMaskAddType::matNew, false));
    const std::vector<uint32_t> layer = layerPixels(*w->paper, act);
    std::vector<uint32_t> preview;
    // The click at x 30 is 10 pixels left of the selection's edge at 40, and its y of 60 is 12
    // below the top at 48, so the selection cuts the text on both sides.
    click(TToolSubKind::tskFillText, {30, 60}, [&](TFontWindow &fw) {
        main().hookedFont = &fw;
        fw.memoText->setPlainText(QStringLiteral("Ab"));
        ASSERT_TRUE(fw.isDirty());
        w->invalidate(false);
        w->FormPaint();
        // Taken while the dialog is open, before OK. The same invalidate and paint are repeated
        // after the commit, so the two pictures differ only if the preview and the committed text
        // do.
        preview = surface_pixels::surfacePixels(w->m_surface);
        fw.ButtonOK->click();
        main().hookedFont = nullptr;
    });
    // Had nothing been committed, a preview that showed nothing would match it and the comparison
    // below would pass without testing anything.
    ASSERT_NE(layerPixels(*w->paper, act), layer) << "the text was committed";
    w->invalidate(false);
    w->FormPaint();
    const std::vector<uint32_t> committed = surface_pixels::surfacePixels(w->m_surface);
    ASSERT_EQ(committed.size(), preview.size());
    int differ = 0;
    for (size_t i = 0; i < preview.size(); ++i)
        differ += committed[i] != preview[i];
    EXPECT_EQ(differ, 0);
}

// ---- live == replay

struct TextToolLiveReplay : DocWinFixture
{
    TextToolLiveReplay()
    {
        CAppProfile &p = prof();
        p.undoMax = 100;
        p.fontCharset = -1;
        p.fontPreview = true;
        p.fontUseFont = false;
        app.stroke.SetDrawMode(TDrawMode::DM_PEN);
        app.stroke.SetDrawColor(0xFF3060A0u);
    }
    ~TextToolLiveReplay() override { resetKeyState(); }
    LiveReplayApp app;
};

// Two layers and a current selection that is not enabled, so that texts go onto the layer
// unlimited and a selection text has a selection to replace.
bool textStart(TDrawWindow &w, uint32_t)
{
    if (!window_live_replay::plainStart(w, {240, 160}, 2, {320, 240}))
        return false;
    // The mask has the canvas's size and is added behind any existing ones, then made current
    // through the highest index. The start ignores its seed, so each run begins alike.
    auto md = std::make_unique<CMaskData>(0, 240, 160);
    CMaskMngr &mm = w.paper->maskMngr();
    mm.insertAt(mm.getMaskCount(), md);
    mm.setCurIndex(mm.getMaxIndex());
    w.paper->bEnbMask = false;
    return true;
}

// The same with the active layer moved 25 px right and 15 px down of the canvas.
bool movedLayerStart(TDrawWindow &w, uint32_t seed)
{
    if (!textStart(w, seed))
        return false;
    w.paper->getLayerData(w.paper->ActiveLayer())->viewPos = {-25, -15};
    return true;
}

// The client of 320 by 240 exceeds the canvas of 240 by 160 by 80 each way, which leaves margins
// of 40. So "text 80 100" clicks the canvas point (40, 60).
TEST_F(TextToolLiveReplay, TextsReplayAsTheyWereMade)
{
    struct Case
    {
        const char *name;
        // In the raw strings \n stays a backslash and an n, which the script parser turns into a
        // line break inside the text. The "two texts" case is an ordinary literal, where \n really
        // ends the line and starts a second step.
        const char *script;
    };
    // Client pixels; the canvas lies at (40, 40) at 1:1.
    const Case cases[] = {
        {"horizontal", R"(text 80 100 "Hello" "DejaVu Sans" 22)"},
        {"vertical", R"(text 200 60 "縦書き、テスト" "Noto Sans CJK JP" 24 vertical)"},
        {"bold italic", R"(text 70 120 "Bold it" "DejaVu Sans" 26 bold italic)"},
        {"negative spacing and leading, multi-line",
         R"(text 60 80 "ab\ncd\nef" "DejaVu Sans" 20 spacing -3 leading -6)"},
        {"two texts",
         "text 60 90 \"one\" \"DejaVu Sans\" 18\ntext 150 150 \"two\" \"Noto Sans CJK JP\" 30"},
        {"into the selection", R"(text 80 120 "Mask" "DejaVu Sans" 36 bold mask)"},
        {"vertical into the selection",
         R"(text 220 50 "選択" "Noto Sans CJK JP" 40 vertical spacing 4 mask)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t events = 0;
        expectWindowLiveEqualsReplay(textStart, QString::fromUtf8(c.script), 1, &events, true);
        // A script that recorded nothing would replay to equal pixels as well, so at least one
        // event is required.
        EXPECT_GE(events, 1u);
    }
    // On a moved layer, placed by the first click or moved by a second one.
    const Case moved[] = {
        {"first click", R"(text 90 110 "Moved" "DejaVu Sans" 22)"},
        {"second click", R"(text 60 60 "Moved" "DejaVu Sans" 22 at 90 110)"},
        {"second click into the selection", R"(text 60 60 "Sel" "DejaVu Sans" 30 mask at 120 90)"},
    };
    for (const Case &c : moved) {
        SCOPED_TRACE(c.name);
        uint32_t events = 0;
        expectWindowLiveEqualsReplay(movedLayerStart, QString::fromUtf8(c.script), 1, &events,
                                     true);
        EXPECT_GE(events, 1u);
    }
}

// A second click moves the text to the canvas point under the pointer, also on a moved layer:
// the text lands where a first click there puts it.
TEST_F(TextToolTest, ASecondClickOnAMovedLayerPlacesTheTextUnderThePointer)
{
    const int32_t act = w->paper->ActiveLayer();
    w->paper->getLayerData(act)->viewPos = {-30, -20};
    const std::vector<uint32_t> before = layerPixels(*w->paper, act);
    // Parses a script and applies its first step only. An ASSERT failing in here leaves just this
    // lambda, and the check that the layer changed then stops the test after the first placement.
    const auto place = [&](const char *script) {
        std::vector<SInputStep> steps;
        QString error;
        ASSERT_TRUE(parseInputScript(QString::fromUtf8(script), steps, error))
            << error.toStdString();
        ASSERT_TRUE(applyInputStep(*w, steps[0]));
    };
    const sPos at = convToViewPos(*w->paper, sPos{70, 50});
    place(QStringLiteral("text %1 %2 \"Ab\" \"DejaVu Sans\" 20")
              .arg(at.x)
              .arg(at.y)
              .toUtf8()
              .constData());
    const std::vector<uint32_t> direct = layerPixels(*w->paper, act);
    ASSERT_NE(direct, before);
    // Both placements have to start from the same pixels; otherwise the second text would be drawn
    // over the first and could not be compared with it.
    ASSERT_TRUE(w->Undo());
    // The first click is put well away from the target, at canvas (10, 10) against (70, 50), so a
    // second click that was ignored or shifted by the layer's offset gives different pixels.
    const sPos first = convToViewPos(*w->paper, sPos{10, 10});
    place(QStringLiteral("text %1 %2 \"Ab\" \"DejaVu Sans\" 20 at %3 %4")
              .arg(first.x)
              .arg(first.y)
              .arg(at.x)
              .arg(at.y)
              .toUtf8()
              .constData());
    EXPECT_EQ(layerPixels(*w->paper, act), direct);
}

TEST(TextToolScript, TheTextStepParsesQuotedWordsAndRefusesBadOnes)
{
    std::vector<SInputStep> steps;
    QString error;
    ASSERT_TRUE(parseInputScript(
        QString::fromUtf8(
            R"(text 10 -20 "a \"b\" # c\nd\\" "Noto Sans CJK JP" 30 bold italic vertical spacing -5 leading 7 mask # note)"),
        steps, error))
        << error.toStdString();
    ASSERT_EQ(steps.size(), 1u);
    const SInputTextStep &t = steps[0].textStep;
    EXPECT_EQ(steps[0].kind, eInputStepKind::Text);
    EXPECT_EQ(steps[0].x, 10);
    EXPECT_EQ(steps[0].y, -20);
    // Inside quotes the escapes for a quote, a line break and a backslash are resolved and # is
    // plain text; the # after the last option starts a comment.
    EXPECT_EQ(t.text, QStringLiteral("a \"b\" # c\nd\\"));
    EXPECT_EQ(t.face, QStringLiteral("Noto Sans CJK JP"));
    EXPECT_EQ(t.size, 30);
    EXPECT_TRUE(t.bold && t.italic && t.vertical && t.mask);
    EXPECT_EQ(t.spacing, -5);
    EXPECT_EQ(t.leading, 7);
    EXPECT_FALSE(t.moved);
    // Parses into the vector that already holds the first step, so the checks on steps[0] also
    // show that a new parse replaces the old steps. Negative coordinates are accepted after "at".
    ASSERT_TRUE(parseInputScript(QStringLiteral(R"(text 1 2 "x" "F" 9 at -3 40)"), steps, error));
    EXPECT_TRUE(steps[0].textStep.moved);
    EXPECT_EQ(steps[0].textStep.moveTo, (sPos{-3, 40}));

    // In turn: an unclosed quote, no size, a size of 0, an option without its number, an unknown
    // option, an unknown escape and a target with only one coordinate.
    const char *bad[] = {
        R"(text 10 20 "open)",
        R"(text 10 20 "x" "DejaVu Sans")",
        R"(text 10 20 "x" "DejaVu Sans" 0)",
        R"(text 10 20 "x" "DejaVu Sans" 12 spacing)",
        R"(text 10 20 "x" "DejaVu Sans" 12 underline)",
        R"(text 10 20 "\q" "DejaVu Sans" 12)",
        R"(text 10 20 "x" "DejaVu Sans" 12 at 5)",
    };
    for (const char *b : bad) {
        EXPECT_FALSE(parseInputScript(QString::fromUtf8(b), steps, error)) << b;
        // The error names the script line, counted from 1.
        EXPECT_TRUE(error.startsWith(QStringLiteral("line 1: "))) << error.toStdString();
    }
}

} // namespace
