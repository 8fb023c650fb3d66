/*
 * Turns a failed open into the Japanese text shown to the user, and checks beforehand that a path
 * names a file. An opener passes its status code to openFailureReason, which first looks at the
 * file on disk and only then reads the code by the rules of the file's type; openFailedText joins
 * path, code and reason into one message. The reason is worked out after the failure by looking at
 * the file again, so it describes the file as it is at that moment. Apart from constant strings
 * nothing is kept between calls, and only fileExistsOrWarn shows a warning itself.
 */
#include "app/documents/document_windows.h"

#include "document/files/native_image.h"
#include "document/files/psd_file.h"
#include "format/chunk.h"
#include "platform/codec/codec_status.h"
#include "platform/codec/psd_codec.h"
#include "platform/desktop/messages.h"
#include "platform/system/file_stream.h"

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <new>

// What exists but is neither a file nor a folder is told as not found. Both texts go in through
// one arg call, so a "%1" inside the path is left as it is.
bool fileExistsOrWarn(const QString &path, bool warn)
{
    const QFileInfo info(path);
    if (info.exists() && info.isFile())
        return true;
    // A folder is there: "not found" would send the person looking for something that exists.
    if (warn)
        showWarning(QStringLiteral("%1\r    path = %2")
                        .arg(info.isDir() ? QStringLiteral("フォルダはファイルとして開けません！")
                                          : QStringLiteral("ファイルが見つかりません！"),
                             path));
    return false;
}

QString unreadableFileText(const QString &path)
{
    return QStringLiteral("画像ファイルを開くことができませんでした！\r    path = %1").arg(path);
}

QString unreadablePictureText(const QString &path, int status)
{
    const QString reason = openFailureReason(path, fileTypeOfPath(path), status);
    return reason.isEmpty() ? unreadableFileText(path) : unreadableFileText(path) + u'\r' + reason;
}

QString newWindowFailedText()
{
    return QStringLiteral("新規ウインドウの作成に失敗しました！");
}

// ---- why an open failed

namespace {

// Filled by a call during static initialisation, so unreadableReason has to work before main
// starts.
const QString kCannotOpen = unreadableReason(eUnreadable::CannotOpen);
const QString kCutShort = QStringLiteral("ファイルが途中で切れています");
const QString kDamaged = QStringLiteral("ファイルの内容が壊れています");
const QString kNotNative = QStringLiteral("Kavrin の画像ファイル (.qzi) ではありません");
const QString kNotPsd = QStringLiteral("PSD ファイルとして読める内容ではありません");
const QString kNewerVersion = QStringLiteral("このプログラムより新しい版で保存されたファイルです");
const QString kBadSize =
    QStringLiteral("画像の大きさが扱える範囲 (幅・高さとも 1～10000 ピクセル) にありません");
const QString kUnsupportedPsd = QStringLiteral(
    "対応していない色の種類か深さです (読めるのは 8 ビットのグレーと RGB、1 ビットの白黒)");
const QString kUnsupportedPicture = QStringLiteral("対応していない色の種類か深さです");
const QString kNoImageData = QStringLiteral("画像データがありません");
const QString kBrokenImageData = QStringLiteral("画像データが壊れています");
const QString kNoMemory = QStringLiteral("メモリが足りません");
const QString kUnexpected = QStringLiteral("読み込み中に予期しないエラーが起きました");
const QString kLegacyVersion1 = QStringLiteral("この版の .wpb ファイルには対応していません");

QString nativeReason(const QByteArray &head, int status)
{
    // The first bytes outrank the status: without "QPIM" at the start the file is called not
    // native, whatever code the loader gave. An empty head, from a file that could not be opened
    // again, ends here too.
    if (head != QByteArrayLiteral("QPIM"))
        return kNotNative;
    switch (status) {
    case CS_READ_FAILED:
    case CS_SEEK_FAILED:
    case CS_PAST_END:
        return kCutShort;
    case CS_BAD_VERSION:
        return kNewerVersion;
    case CS_TOO_LARGE:
        return kBadSize;
    case CS_NO_MEMORY:
    case CS_LAYER_NOT_CREATED:
        return kNoMemory;
    case CS_CANNOT_OPEN:
        return kCannotOpen;
    case CS_EXCEPTION:
        return kUnexpected;
    default:
        return kDamaged;
    }
}

// The reading library tells why it would not open the file (the importer keeps only "no handle").
// What a reader's code says: failed, the reader's words for a file not of its kind; unsupported,
// for a kind it does not read.
QString codecReason(codec::CodecStatus status, const QString &failed, const QString &unsupported)
{
    // The two texts passed in are the only part that differs between PSD and flat pictures. A code
    // without a case here counts as damaged content.
    switch (status) {
    case codec::CodecStatus::Failed:
        return failed;
    case codec::CodecStatus::FileRead:
        return kCutShort;
    case codec::CodecStatus::FileOpen:
        return kCannotOpen;
    case codec::CodecStatus::Range:
        return kBadSize;
    case codec::CodecStatus::NoMemory:
        return kNoMemory;
    case codec::CodecStatus::ColorMode:
    case codec::CodecStatus::NoSupport:
        return unsupported;
    case codec::CodecStatus::Extract:
        return kBrokenImageData;
    default:
        return kDamaged;
    }
}

QString psdOpenReason(const QString &path)
{
    // Opened only for the status it returns; the handle is released when the function ends.
    std::unique_ptr<codec::CPsdFile> file;
    return codecReason(codec::CPsdFile::open(&path, file), kNotPsd, kUnsupportedPsd);
}

QString psdReason(const QString &path, int status)
{
    switch (status) {
    // This code says only that no handle was had, so the file is opened a second time to learn the
    // cause.
    case CS_PSD_NO_HANDLE:
        return psdOpenReason(path);
    case CS_PSD_BAD_TYPE:
        return kUnsupportedPsd;
    case CS_PSD_NOT_READABLE:
    case CS_PSD_NO_MERGED_CHANNEL:
    case CS_PSD_NO_LAYER:
        return kNoImageData;
    // A mask that could not be made or added is told as a shortage of memory, just as a layer is.
    case CS_NO_MEMORY:
    case CS_LAYER_NOT_CREATED:
    case CS_PSD_MASK_NOT_MADE:
    case CS_PSD_MASK_NOT_ADDED:
        return kNoMemory;
    case CS_EXCEPTION:
        return kUnexpected;
    default:
        return kDamaged;
    }
}

// What the picture reader's code says of a BMP, JPEG or PNG file.
QString pictureReason(frmtType type, int status)
{
    const QString kind = type == frmtPNG    ? QStringLiteral("PNG")
                         : type == frmtJPEG ? QStringLiteral("JPEG")
                                            : QStringLiteral("BMP");
    // The status arrives as a plain int and is turned back into the reader's code, so the caller
    // must pass that code unchanged.
    return codecReason(codec::CodecStatus(status),
                       QStringLiteral("%1 ファイルとして読める内容ではありません").arg(kind),
                       kUnsupportedPicture);
}

QString legacyReason(const QByteArray &head)
{
    return head == QByteArrayLiteral("WPB ") ? kLegacyVersion1 : kDamaged;
}

} // namespace

QString openFailureReason(const QString &path, frmtType type, int status)
{
    const bool picture = type == frmtBMP || type == frmtJPEG || type == frmtPNG;
    if (type != frmtQZI && type != frmtPSD && type != frmtWPB && !picture)
        return {};
    // What the file shows comes before the status: an unreadable file gets that reason even if the
    // loader's code says something else.
    if (const eUnreadable why = whyUnreadable(path); why != eUnreadable::None)
        return unreadableReason(why);
    if (picture)
        return pictureReason(type, status);
    // Pictures have returned by now, as their reason needs no header. The PSD branch ignores these
    // four bytes; the other two decide by them.
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(4) : QByteArray();
    switch (type) {
    case frmtQZI:
        return nativeReason(head, status);
    case frmtPSD:
        return psdReason(path, status);
    default:
        return legacyReason(head);
    }
}

QString openFailedText(const QString &path, int status, const QString &reason)
{
    // With status 5 and a reason, the text is the path, then the failure line ending in "(err=5)",
    // then the reason, parted by carriage returns.
    QString text = QStringLiteral("%1\rのオープンに失敗しました!  (err=%2)").arg(path).arg(status);
    if (!reason.isEmpty())
        text += u'\r' + reason;
    return text;
}

QString openShortOfMemoryText(const QString &path)
{
    // Put together once the open has given its memory back; should even that fail, the words
    // without the file.
    try {
        // Uses the ready-made reason instead of openFailureReason, so the file is not read again
        // while memory is short.
        return openFailedText(path, CS_NO_MEMORY, kNoMemory);
    } catch (const std::bad_alloc &) {
        return literalText(kNotDoneMemoryMessage);
    }
}
