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
    NotDelivered, // announced by another program that did not hand its data over
};
// The data of fmt. Another program's data on an X display is fetched by the program itself, for
// as long as the owner keeps handing it over (Qt's own fetch gives any transfer five seconds);
// elsewhere Qt's fetch is all there is, and a transfer it gives up on reads as absent. Throws
// std::bad_alloc when the data cannot be held.
ClipboardData clipboardFetch(const QString &fmt, QByteArray &data);
// How long a fetch waits for another program that hands nothing over before it gives up
// (5 seconds unless set).
void setClipboardPatience(std::chrono::milliseconds patience);
// The most a fetch takes from another program: more than the largest picture the program takes,
// in any format.
inline constexpr int64_t kClipboardMaxBytes = int64_t(1) << 30;

// Renders the data of a promised format on request; an empty result means "not available".
using ClipboardRenderer = std::function<QByteArray(const QString &fmt)>;
// Installs the renderer of promised formats (an empty one renders nothing).
void setClipboardRenderer(ClipboardRenderer renderer);

// count bytes read from stream into a new zero-filled block for the clipboard. A null array (with
// nothing kept) when count is negative, the memory cannot be had, or the read falls short.
QByteArray streamToGlobal(QIODevice &stream, qint64 count);
