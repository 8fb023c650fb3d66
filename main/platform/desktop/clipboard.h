// Clipboard helpers. A format is a MIME type name; the program's private formats are
// "application/x-kavrin-<name>". Data is a byte array (the memory block of the format).
//
// Like the system clipboard the program was written for, the clipboard here is owned by whoever
// emptied it last, and the owner adds formats one by one: clipboardEmpty takes ownership, then
// clipboardSetData and clipboardPromise add to what the program already put there. A promised
// format has no data yet; it is rendered by the installed renderer when someone asks for it.
// Every helper answers false without a GUI application.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// Data of the format is on the clipboard.
bool clipboardHasFormat(const QString &fmt);
// Data of fmt can be asked for: what the program put there itself only when its data can be had (a
// promise that renders nothing is not), another program's when it announces the format (its data
// is fetched only when read, which may take long or fail).
bool clipboardOffers(const QString &fmt);
// Empties the clipboard and takes ownership when forced or when the program does not own it;
// true only when it emptied. What the program owns is emptied even when memory is short;
// another program's contents throw std::bad_alloc then.
bool clipboardEmpty(bool force);
// The program put the clipboard's current contents there.
bool clipboardOwned();
// The formats announced on the clipboard, with data or promised, in the owner's order.
QStringList clipboardFormats();
// Announces fmt for delayed rendering; false for an empty format name.
bool clipboardPromise(const QString &fmt);
// Puts data under fmt (beside the formats the program already put there); true when the clipboard
// holds that very data afterwards.
bool clipboardSetData(const QString &fmt, const QByteArray &data);
// Hands the data of fmt to callback and answers its result; false when the format is absent or
// its data cannot be had (a promise that renders nothing).
bool clipboardReadData(const QString &fmt, const std::function<bool(const QByteArray &)> &callback);

// What a read of the clipboard found.
enum class ClipboardData
{
    Got,          // the data, not empty
    Absent,       // the format is not there, or its data is empty
    NotDelivered, // announced by another program that did not hand its data over: it did not
                  // answer, stopped, was slower than any working program, or handed over more
                  // than kClipboardMaxBytes
    GivenUp,      // the person gave the fetch up
};
// The data of fmt. Another program's data on an X display is fetched by the program itself, with
// every wait bounded (platform/desktop/x11_selection.h) and the installed wait (below) called
// meanwhile; elsewhere Qt's fetch is all there is, and a transfer it gives up on reads as absent.
// Throws std::bad_alloc when the data cannot be held.
ClipboardData clipboardFetch(const QString &fmt, QByteArray &data);
// How long a fetch waits for another program that hands nothing over before it gives up
// (5 seconds unless set); a transfer in pieces has besides the time its size takes at the
// slowest pace of a working program.
void setClipboardPatience(std::chrono::milliseconds patience);
std::chrono::milliseconds clipboardPatience();
// The most a fetch takes from another program: more than the largest picture the program takes,
// in any format.
inline constexpr int64_t kClipboardMaxBytes = int64_t(1) << 30;

// What the program does while it fetches another program's data: the window layer installs one,
// which keeps the windows painted and lets the person give up.
class IClipboardWait
{
  public:
    virtual ~IClipboardWait() = default;
    // A fetch from another program begins, and ends (on every way out).
    virtual void fetchBegins() = 0;
    virtual void fetchEnds() = 0;
    // Called while the fetch runs, every few hundredths of a second: got bytes so far of the
    // size announced (0: none said). False gives the fetch up.
    virtual bool fetchGoesOn(int64_t got, int64_t announced) = 0;
};
// Installs wait (null: none, the fetch holds the thread); answers the one installed before.
IClipboardWait *setClipboardWait(IClipboardWait *wait);

// Reads the clipboard without holding the program, for a window that shows at once and takes what
// it reads when it comes: another program's on an X display through a transfer that the event
// loop drives (the installed wait is not called: nothing waits); anything else at once. done is
// called once: before the function returns when the answer is at hand (the function then answers
// null), else later from the event loop. Destroyed before that, the read lets its transfer go and
// calls nothing.
class CClipboardBackgroundRead
{
  public:
    using DataDone = std::function<void(ClipboardData result, const QByteArray &data)>;
    using FormatsDone = std::function<void(const QStringList &formats)>;
    // The data of fmt (clipboardFetch). enough, when given, is asked with another program's data
    // so far: true ends the transfer with that much (the rest let go).
    static std::unique_ptr<CClipboardBackgroundRead>
    data(const QString &fmt, const std::function<bool(const QByteArray &)> &enough, DataDone done);
    // The formats announced (clipboardFormats).
    static std::unique_ptr<CClipboardBackgroundRead> formats(FormatsDone done);
    ~CClipboardBackgroundRead();
    CClipboardBackgroundRead(const CClipboardBackgroundRead &) = delete;
    CClipboardBackgroundRead &operator=(const CClipboardBackgroundRead &) = delete;

    struct SState;

  private:
    explicit CClipboardBackgroundRead(std::unique_ptr<SState> state);
    std::unique_ptr<SState> m;
};

// Renders the data of a promised format on request; an empty result means "not available".
using ClipboardRenderer = std::function<QByteArray(const QString &fmt)>;
// Installs the renderer of promised formats (an empty one renders nothing).
void setClipboardRenderer(ClipboardRenderer renderer);

// count bytes read from stream into a new zero-filled block for the clipboard. A null array (with
// nothing kept) when count is negative, the memory cannot be had, or the read falls short.
QByteArray streamToGlobal(QIODevice &stream, qint64 count);
