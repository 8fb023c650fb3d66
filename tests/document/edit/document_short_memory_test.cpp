// Memory that runs short in the middle of a document operation under a real cap on the address
// space. Each case runs in a child process whose address space is capped a little above what it
// holds when the operation begins; the operation either does all it should or fails with the
// document, its undo and its stream as they were. Block memory, reserved ahead, does not run out
// under such a cap: only an allocation of its own does, such as a big mask's tile table. (Every
// allocation of the whole-document changes fails in turn in the allocation failure sweeps.)
// Address sanitizer builds reserve more address space than any cap allows: the cases are skipped.
#include "core/mask/mask_manager.h"
#include "core/tiles/work_threads.h"
#include "document/selection/selection_ops.h"
#include "document/edit/canvas_ops.h"
#include "document/edit/image_commands.h"
#include "edit_rig.h"
#include "support/address_sanitizer.h"
#include "support/address_space.h"

#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int64_t kMiB = 1024 * 1024;

// While alive, this process's address space is capped at what it held at the start plus budget
// bytes (the soft limit only, so that the cap can be lifted to look at the result).
class ScopedAddressSpaceCap
{
  public:
    explicit ScopedAddressSpaceCap(int64_t budget)
    {
        getrlimit(RLIMIT_AS, &m_previous);
        kavrin::test::limitAddressSpace(rlim_t(kavrin::test::heldAddressSpace()) + rlim_t(budget));
    }
    ~ScopedAddressSpaceCap() { setrlimit(RLIMIT_AS, &m_previous); }
    ScopedAddressSpaceCap(const ScopedAddressSpaceCap &) = delete;
    ScopedAddressSpaceCap &operator=(const ScopedAddressSpaceCap &) = delete;

  private:
    rlimit m_previous{};
};

// Every work thread started before the cap, as the program starts them: the pool is made with
// all its threads.
void startEveryWorkThread()
{
    (void)workThreads();
}

// Runs prepare, then run under the cap of budget bytes, then check; the child ends with 0 when
// check answers "" and prints what went wrong otherwise.
void expectInChild(const std::function<void()> &prepare, int64_t budget,
                   const std::function<void()> &run, const std::function<std::string()> &check)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            prepare();
            startEveryWorkThread();
            {
                const ScopedAddressSpaceCap cap(budget);
                run();
            }
            const std::string wrong = check();
            if (!wrong.empty())
                std::fprintf(stderr, "%s\n", wrong.c_str());
            std::fflush(stderr);
            std::_Exit(wrong.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The mask list as text without reading the images' pixels (a big mask's checksum would take
// long): each mask's object, identity, title, place and image size.
std::string maskListOf(const TPaper &paper)
{
    const CMaskMngr &mm = paper.maskMngr();
    std::string out = "current " + std::to_string(mm.getCurIndex()) + "\n";
    for (int32_t i = 0; i < mm.getMaskCount(); ++i) {
        const CMaskData &md = *mm.getMask(i);
        char line[200];
        std::snprintf(line, sizeof line, "%p id=%d \"%s\" view=%d,%d image=%dx%d\n",
                      static_cast<const void *>(&md), md.uniqueID, md.title.toUtf8().constData(),
                      md.viewPos.x, md.viewPos.y, md.hasMask() ? md.maskTC->width() : 0,
                      md.hasMask() ? md.maskTC->height() : 0);
        out += line;
    }
    return out;
}

// A recording document whose current mask is a big selection (its tile table alone takes tens of
// megabytes) with an empty mask above it.
struct BigMaskSession : EditSession
{
    BigMaskSession() : EditSession(5) {}

    bool prepare()
    {
        if (!start())
            return false;
        CMaskMngr &mm = paper().maskMngr();
        auto md = std::make_unique<CMaskData>(0, kBigSide, kBigSide);
        if (!md->hasMask() || !md->maskTC->setPixel(7, 9, 255))
            return false;
        md->title = mm.getMask(0)->title;
        if (!mm.replaceMask(0, md) || mm.insertMask(1) != 1)
            return false;
        mm.setCurIndex(0);
        return true;
    }
    // Masks, undo counts and the stream's length.
    std::string state()
    {
        return maskListOf(paper()) + "undo " + std::to_string(undo().getUndoCnt()) + " redo " +
               std::to_string(undo().getRedoCnt()) + " stream " +
               std::to_string(ev().topEventPos);
    }

    static constexpr int32_t kBigSide = 24000;
};

// A copy of a mask whose tile table cannot be had fails: the list keeps what it had and no event
// stays recorded (a copy that came out empty would stand in for the selection).
TEST(DocumentShortMemory, MaskCopiesWithoutRoomForTheirTableFail)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    using Op = std::function<bool(BigMaskSession &)>;
    const std::pair<const char *, Op> cases[] = {
        {"duplicate",
         [](BigMaskSession &s) { return eventSelectDuplicate(s.paper(), s.flow(), 0, 0, true); }},
        {"bind onto the empty mask",
         [](BigMaskSession &s) {
             return eventSelectBind(s.paper(), s.flow(), 0, 1, 0, eMaskAddType::matNew, true);
         }},
        {"copy in the list",
         [](BigMaskSession &s) {
             std::unique_ptr<CMaskData> old;
             return s.paper().maskMngr().copyMask(1, 0, old);
         }},
    };
    for (const auto &[name, op] : cases) {
        SCOPED_TRACE(name);
        LiveReplayApp app;
        const ScopedUndoMax undoMax(20);
        BigMaskSession s;
        std::string before;
        bool copied = false;
        expectInChild(
            [&] {
                if (s.prepare())
                    before = s.state();
            },
            8 * kMiB, [&] { copied = !before.empty() && op(s); },
            [&]() -> std::string {
                if (before.empty())
                    return "the document could not be prepared";
                if (copied)
                    return "the copy was made";
                const std::string after = s.state();
                return after == before ? "" : "before:\n" + before + "\nafter:\n" + after;
            });
    }
}

} // namespace
