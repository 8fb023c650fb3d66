#include "platform/widgets/application.h"

#include "platform/desktop/messages.h"

#include <QAbstractEventDispatcher>
#include <QThread>

#include <atomic>
#include <new>

namespace {

std::atomic<int> gCaught{0};
// Handlers running on this thread, one inside another when a handler dispatches events.
thread_local int tlDepth = 0;

} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // A warning noted outside any handler (at start-up, before the loop runs) is shown once the
    // loop waits. Not in a modal loop a handler runs: the operation that opened it has not
    // unwound, and the box would stand beside the question it is asking.
    if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance(thread()))
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [] {
            if (tlDepth == 0)
                flushMemoryWarning();
        });
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    bool done = false;
    ++tlDepth;
    try {
        done = QApplication::notify(receiver, event);
    } catch (const std::bad_alloc &) {
        gCaught.fetch_add(1, std::memory_order_relaxed);
        // A handler that ran short consented to nothing: every event starts accepted, and a
        // close left so would go ahead without the question its handler could not ask.
        event->ignore();
        done = false;
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
    }
    --tlDepth;
    if (tlDepth == 0 && QThread::currentThread() == thread())
        flushMemoryWarning();
    return done;
}

int TApplication::caughtByLastNet()
{
    return gCaught.load(std::memory_order_relaxed);
}
