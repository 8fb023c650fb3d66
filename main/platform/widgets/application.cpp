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

const char16_t kNotDone[] = u"メモリ不足のため実行できませんでした！";

} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // A box noted inside a modal loop (a dialog's preview ran short) is shown while the loop
    // waits for the person, not only once the dialog has closed.
    if (QAbstractEventDispatcher *d = QAbstractEventDispatcher::instance(thread()))
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [] { flushMemoryWarning(); });
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    bool done = false;
    ++tlDepth;
    try {
        done = QApplication::notify(receiver, event);
    } catch (const std::bad_alloc &) {
        gCaught.fetch_add(1, std::memory_order_relaxed);
        showMemoryWarning(literalText(kNotDone));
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
