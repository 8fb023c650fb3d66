// The clipboard of another program on an X display, fetched by the program itself.
//
// Qt's own X clipboard gives a transfer five seconds in all, however steadily the data comes: a
// picture of a few hundred megabytes from a busy program reads as nothing. The fetch here waits as
// long as the owner keeps handing data over, and gives up only when it hands nothing over for the
// patience given (the owner is gone, stuck, or never answers). Large data comes in pieces (the
// incremental transfer of the X clipboard conventions); small data in one.
//
// It talks to the display on a connection of its own, so Qt's event handling never sees its
// events; the caller's thread waits meanwhile.
#pragma once

#include <QByteArray>

#include <chrono>
#include <cstdint>

enum class X11Fetch
{
    Got,          // data holds everything the owner handed over
    Refused,      // the owner has no data of that type, or nobody owns the clipboard
    NotDelivered, // the owner stopped handing data over, or handed more than maxBytes
    NoDisplay,    // no X display could be reached
};

// Fetches the data of type target (an X atom name such as "image/png") from the owner of the
// CLIPBOARD selection into data. Throws std::bad_alloc when the data cannot be held, after
// letting the transfer go.
X11Fetch fetchX11Clipboard(const QByteArray &target, QByteArray &data,
                           std::chrono::milliseconds patience, int64_t maxBytes);
