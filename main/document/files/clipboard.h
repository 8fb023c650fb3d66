// The document's clipboard: pictures exchanged with other programs as a bitmap ("image/bmp",
// with "image/png" rendered from it when asked), and what only this program understands in
// private formats: the attributes of a copied layer and the canvas box a copied picture came from
// (the bytes are described in document/files/clipboard_data.h).
//
// Built on the platform clipboard (platform/desktop/clipboard.h): the formats are added to what
// the program already put there; a format counts as present only when its data can be had, so a
// format announced without data reads as absent. Every function answers false or null on failure
// and shows nothing, except that a shortage of memory is noted as the memory warning
// (messages.h); without a GUI application everything fails.
#pragma once

#include "core/base/geometry.h"
#include "document/files/clipboard_data.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class CClipboardBackgroundRead;
class CLayerData;
class CMaskData;
class TFlowImage;
class TMTC;
class TPaper;

// A picture can be had: the bitmap, or a picture of another program in a format Qt reads (as
// another program announces it: its data is fetched only by the paste).
bool clipboardHasImage();
// Width, height (positive) and bits per pixel of the bitmap's header; for a picture of another
// program without a bitmap its size and 32 bits when it has alpha, else 24. False when there is
// no picture or its header is unusable (sides outside 1..10000).
bool getClipboardDibInfo(int32_t &width, int32_t &height, int32_t &bitCount);
// Why the clipboard's picture could not be had.
enum class TClipboardMiss : uint8_t
{
    None,          // it was had
    NoPicture,     // none there, or none that can be read
    ShortOfMemory, // the memory warning is noted
    NotDelivered,  // another program announced it and did not hand it over
    GivenUp,       // the person gave the fetch up
};
// A new 32-bit image of the clipboard's picture, or null. The bitmap is read as
// clipboardBitmapToImage reads it, a 32-bit one keeping its alpha only when layer attributes can
// be read too; without a usable bitmap, the first other picture format Qt reads, made opaque.
// miss, when given, says why there is none. The busy cursor shows while the picture is fetched
// and read; another program's fetch lets the windows paint and the person give up
// (platform/desktop/clipboard.h), after which nothing more is fetched.
std::unique_ptr<TMTC> getClipboardImage(TClipboardMiss *miss = nullptr);
// The warning of a paste that found no picture: the words of each miss, none where the memory
// warning is noted or the person gave up.
void warnClipboardMiss(TClipboardMiss miss);
// The warning of a paste that finds no picture it can read or have.
inline constexpr char16_t kNoClipboardPictureMessage[] =
    u"ビットマップデータがクリップボードにありません!";
// The warning of a picture another program announced and did not hand over.
inline constexpr char16_t kClipboardNotDeliveredMessage[] =
    u"クリップボードの画像を持つプログラムから画像を受け取れませんでした!";

// The size of the clipboard's picture for the new document dialog, found without holding the
// program: the copied area when the program's clip box came with the picture, else the picture's
// own size; 0 x 0 when there is none. The program's own picture answers at once; another
// program's from the first bytes of its data, read in the background while the event loop runs
// (platform/desktop/clipboard.h). answer is called once: before the constructor returns when
// the size is at hand, else later from the event loop. Destroyed before that, the probe lets its
// read go and calls nothing.
class CClipboardPictureSize
{
  public:
    explicit CClipboardPictureSize(std::function<void(sSize)> answer);
    ~CClipboardPictureSize();
    CClipboardPictureSize(const CClipboardPictureSize &) = delete;
    CClipboardPictureSize &operator=(const CClipboardPictureSize &) = delete;

    bool answered() const { return m_answered; }

  private:
    void formatsCame(const QStringList &formats);
    void readNext();
    void pictureCame(const QString &fmt, const QByteArray &data);
    void give(sSize size);

    std::function<void(sSize)> m_answer;
    QStringList m_formats;
    QStringList m_pictures; // the formats still to read, in order
    sSize m_size{};
    bool m_answered = false;
    std::unique_ptr<CClipboardBackgroundRead> m_read;
};

// Start-up calls it once, while memory is to be had: lets Qt's picture readers take pictures as
// large as the clipboard's (kClipMaxSide on a side; their own limit would refuse a print-sized
// page), and reads once which picture formats they read (Qt gathers the list from its plugins each
// time it is asked, and does not survive a shortage while it does).
void prepareClipboardPictures();

// Put box of image (clipped to it) on the clipboard as a 24-bit or 32-bit bitmap, and promise the
// same picture as PNG. False, with nothing put, when nothing of the box is left or the memory
// cannot be had. They do not empty the clipboard: the caller does that first when it wants to.
bool copyImageToClipboard24(const TMTC &image, sBox box);
bool copyImageToClipboard32(const TMTC &image, sBox box);

// The layer's record under "qzLayerAttr".
bool putLayerAttrToClipboard(const CLayerData &layer);
// Reads it back (parseLayerAttrData); false when absent or malformed.
bool getLayerAttrFromClipboard(SOlyHeader &header, QString &title);

// The 16 bytes of box under "qzClipBox", and back; false when absent or shorter than 16 bytes.
bool putClipBoxToClipboard(const sBox &box);
bool getClipBoxFromClipboard(sBox &box);

// Announce "qzLayerAttr" or "qzClipBox" without data: whatever data of that format the program
// put there before is gone, and the format reads as absent. True when the clipboard could be had.
bool clipboardPromiseLayerAttr();
bool clipboardPromiseClipBox();

// The copies of the edit menu. Each is made whole or not at all: one that fails, or runs short of
// memory part-way (which is said), leaves the clipboard empty, since what an earlier copy put there
// beside what this one put before it failed would paste as neither. A copy over the program's own
// earlier one announces the private formats it does not supply without data.
// The display image as composed for output (the caller composes it), through the active selection
// when the selection is on.
bool clipboardCopyCanvas(TPaper &paper);
// Layer idx with its attributes, through mask (and the mask's box beside it) when one is given;
// flow is the work image, which holds the layer it is bound to again afterwards. The masked copy
// of the layer is handed to masked when asked for.
bool clipboardCopyLayer(TPaper &paper, TFlowImage *flow, int32_t idx, const CMaskData *mask,
                        std::unique_ptr<CLayerData> *masked = nullptr);
