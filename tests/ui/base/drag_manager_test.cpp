// The drag manager is one for the process: what a drag leaves behind in it (the end it calls, its
// source's controls) must go with that drag, or a later drag calls into a control long gone.
#include "ui/base/drag_manager.h"
#include "ui/base/graphic_control.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// An end that counts its calls and lets the test see whether the manager still holds it.
struct EndProbe
{
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    TDragManager::EndDrag end()
    {
        return [calls = calls](TGraphicControl *, TGraphicControl *) { ++*calls; };
    }
    // Nothing but the probe holds the end's captures any more.
    bool released() const { return calls.use_count() == 1; }
};

TEST(DragManager, AnEndIsCalledOnceAndNotKeptAfterItsDrag)
{
    TDragManager &drag = TDragManager::instance();
    struct SCase
    {
        const char *name;
        bool drop;
    };
    for (const SCase c : {SCase{"dropped on nothing", true}, SCase{"cancelled", false}}) {
        SCOPED_TRACE(c.name);
        TGraphicControl source;
        EndProbe probe;
        ASSERT_TRUE(drag.beginDrag(&source, probe.end()));
        EXPECT_FALSE(drag.beginDrag(&source)) << "one drag at a time";
        if (c.drop)
            drag.drop(QPoint(-10000, -10000));
        else
            drag.cancel();
        EXPECT_FALSE(drag.dragging());
        EXPECT_EQ(*probe.calls, 1);
        EXPECT_TRUE(probe.released());
    }
}

TEST(DragManager, ASourceDestroyedDuringItsDragTakesTheDragAndItsEndAlong)
{
    TDragManager &drag = TDragManager::instance();
    EndProbe probe;
    {
        TGraphicControl source;
        ASSERT_TRUE(drag.beginDrag(&source, probe.end()));
    }
    EXPECT_FALSE(drag.dragging());
    EXPECT_EQ(*probe.calls, 0) << "its end belongs to the source that is gone";
    EXPECT_TRUE(probe.released());

    // The next drag ends on its own end alone.
    TGraphicControl next;
    EndProbe second;
    ASSERT_TRUE(drag.beginDrag(&next, second.end()));
    drag.cancel();
    EXPECT_EQ(*second.calls, 1);
    EXPECT_EQ(*probe.calls, 0);
}

} // namespace
