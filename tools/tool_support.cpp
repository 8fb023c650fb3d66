/*
 * Gives command-line tools their shared start-up, argument handling, error messages, and loading
 * and saving of pictures and layered documents. A tool calls startTool first, since the name it
 * sets prefixes each message from fail and the signal setting it makes affects later writes.
 * Numeric statuses and errno values are turned into words here, and the load and save functions
 * print their own failure, so a caller only passes on the result. The saving paths share one noted
 * save error kept outside this code: it is cleared before a save and read after a failed one.
 */
#include "tool_support.h"

#include "core/image/canvas.h"
#include "core/image/dib_core.h"
#include "core/mask/mask_manager.h"
#include "document/files/native_image.h"
#include "format/chunk.h"
#include "document/paper/paper.h"
#include "document/view/outside_picture.h"
#include "platform/system/environment.h"
#include "platform/system/file_stream.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tool {
namespace {

// Holds the pointer and not a copy, so the string given to startTool must live as long as messages
// can be printed.
const char *gToolName = "kavrin-tool";

// The chunked files' codes with the PSD codes the document joins to them.
struct SStatusWords
{
    uint8_t code;
    const char *words;
};
// The codes have gaps (7 and 14, for instance), so the table is searched by code and must not be
// indexed by it.
constexpr SStatusWords kFileStatusWords[] = {
    {0, "done"},
    {1, "there is not enough memory"},
    {2, "a block lies outside its layer or mask"},
    {3, "an exception was raised"},
    {4, "the file does not exist"},
    {5, "the file cannot be created"},
    {6, "the file cannot be opened"},
    {8, "the file could not be written in full"},
    {9, "the file is cut short"},
    {10, "a part of the file cannot be reached"},
    {11, "a part runs past the end of the file"},
    {12, "the version is not supported"},
    {13, "the picture is larger than 10000 pixels on a side"},
    {15, "the file is of the wrong type"},
    {16, "the file holds data of an unexpected kind"},
    {17, "a part of the file has an unexpected size"},
    {19, "the thumbnail was skipped"},
    {20, "an item cannot be written"},
    {21, "a layer cannot be created"},
    {22, "a block size, an image size or a position is one no page can have"},
    {23, "a block run holds no blocks"},
    {24, "a block run is of an unknown kind"},
    {25, "the lengths of a block run do not agree"},
    {26, "a block cannot be had"},
    {27, "the data of a block are damaged"},
    {29, "a mask cannot be made"},
    {35, "a mask cannot be added"},
    {37, "nothing was saved or loaded"},
    {38, "the file uses something that is not supported"},
    {39, "an event block cannot be read as events"},
    {40, "there is no usable event recorder"},
    {41, "the recorder did not take the events"},
    {42, "there is nothing to write"},
    {43, "an event segment is cut short"},
    {44, "an event segment has the wrong length"},
    {45, "the recorder did not take an event segment"},
    {48, "an item could not be added to its set"},
    {52, "the file cannot be read"},
    {53, "the file cannot be opened as a PSD file"},
    {55, "the document record is missing"},
    {56, "the merged picture's channel is missing"},
    {57, "a layer is missing"},
    {58, "a mask is missing"},
    {61, "the reader or writer could not be set up"},
    {62, "a value is out of range"},
    {63, "the picture is of a size the format does not take"},
    {64, "the file is not of this format or its header is damaged"},
    {65, "stopped by the user"},
    {66, "the user data were refused"},
};

const char *fileStatusWords(uint8_t code)
{
    for (const SStatusWords &w : kFileStatusWords)
        if (w.code == code)
            return w.words;
    // Reached by a code in one of the table's gaps or past its end; fileStatusText still prints
    // the number beside these words.
    return "an unknown error";
}

// The codec's own enumeration, separate from the file codes above: the same number can mean
// different things in the two, so a status must go to the function for its kind.
const char *codecStatusWords(codec::CodecStatus code)
{
    using codec::CodecStatus;
    switch (code) {
    case CodecStatus::Nothing:
        return "done";
    case CodecStatus::Failed:
        return "the file is not of this format or its header is damaged";
    case CodecStatus::NoSupport:
        return "the file uses something that is not supported";
    case CodecStatus::NoMemory:
        return "there is not enough memory";
    case CodecStatus::Setup:
        return "the decoder or encoder could not be set up";
    case CodecStatus::Handle:
        return "the file handle is not valid";
    case CodecStatus::Param:
        return "a value is out of range";
    case CodecStatus::Range:
        return "the picture is larger than 10000 pixels on a side";
    case CodecStatus::Exception:
    case CodecStatus::ExceptionSomething:
        return "an exception was raised";
    case CodecStatus::ColorMode:
        return "the pixel depth or colour model is not supported";
    case CodecStatus::Compress:
        return "the compression failed";
    case CodecStatus::NoData:
        return "there is nothing to read";
    case CodecStatus::Extract:
        return "the compressed data are damaged";
    case CodecStatus::FileOpen:
        return "the file cannot be opened";
    case CodecStatus::FileRead:
        return "the file is cut short";
    case CodecStatus::FileWrite:
        return "the file could not be written in full";
    case CodecStatus::UserBreak:
        return "stopped by the user";
    case CodecStatus::UserData:
        return "the user data were refused";
    default:
        return "an unknown error";
    }
}

const char kOutOfMemory[] = "out of memory";

// Why the last save through the program's save stream failed, in words ("" when none was noted).
QString lastWriteFailureWords()
{
    // Zero means no error was noted; the empty string then makes cannotBeWritten leave out its
    // parentheses.
    const int error = lastSaveFailure();
    return error != 0 ? writeFailureWords(error) : QString();
}

// "cannot be written (why)", or without the parentheses when why is not known.
QString cannotBeWritten(const QString &why)
{
    return why.isEmpty() ? QStringLiteral("cannot be written")
                         : QStringLiteral("cannot be written (%1)").arg(why);
}

// The system's reason when the save stream noted one (a full disk, a file too large), else the
// writer's.
QString writeFailure(const QImageWriter &writer)
{
    const QString system = lastWriteFailureWords();
    return system.isEmpty() ? writer.errorString() : system;
}

} // namespace

void startTool(const char *name)
{
    gToolName = name;
    // By default this signal ends the process when a write passes the file size limit. Ignored, it
    // lets the write fail with EFBIG instead, which writeFailureWords can put into words.
    std::signal(SIGXFSZ, SIG_IGN);
    ensureRuntimeFolder();
}

QStringList toolArguments(int argc, char **argv)
{
    QStringList args;
    // Starts at 1 to leave out the program's own name.
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

bool asksForHelp(const QStringList &args)
{
    // Matches at any position, so a help option after other arguments counts as well.
    return args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"));
}

int printHelp(const char *usage)
{
    std::fputs(usage, stdout);
    return 0;
}

// Prints to stderr, unlike printHelp, and hands the code back so that the caller can return it as
// the exit status.
int usageError(const char *usage, int code)
{
    std::fputs(usage, stderr);
    return code;
}

void fail(const QString &file, const QString &what)
{
    // The byte arrays made by toLocal8Bit are temporaries that last until the end of this
    // statement, so their data pointers are good only within the call.
    std::fprintf(stderr, "%s: %s: %s\n", gToolName, file.toLocal8Bit().constData(),
                 what.toLocal8Bit().constData());
}

void fail(const QString &what)
{
    std::fprintf(stderr, "%s: %s\n", gToolName, what.toLocal8Bit().constData());
}

QString fileStatusText(uint8_t code)
{
    // Code 9, for example, gives "the file is cut short (err=9)".
    return QStringLiteral("%1 (err=%2)").arg(QLatin1String(fileStatusWords(code))).arg(code);
}

QString codecStatusText(codec::CodecStatus code)
{
    return QStringLiteral("%1 (err=%2)").arg(QLatin1String(codecStatusWords(code))).arg(int(code));
}

// Takes the part after the last dot in lower case, so "a.b.PNG" gives "png". The result is empty
// when there is no suffix or when the Qt image plugins present cannot write that format.
QByteArray pictureFormatOf(const QString &path)
{
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    if (suffix.isEmpty() || !QImageWriter::supportedImageFormats().contains(suffix))
        return {};
    return suffix;
}

void useOffscreenUnlessSet()
{
    // Must run before the Qt application object is made, because the platform plugin is chosen
    // then. A variable set to an empty value counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool checkPictureOutput(const QString &path)
{
    // Lets a tool refuse a bad output name before doing any long work; the message is printed
    // here.
    if (!pictureFormatOf(path).isEmpty())
        return true;
    fail(path, QStringLiteral("the extension names no picture format that can be written "
                              "(.png, .bmp, .jpg...)"));
    return false;
}

bool writePicture(const QImage &picture, const QString &path)
{
    const QByteArray format = pictureFormatOf(path);
    // The format is empty, so this call prints the message and returns false.
    if (format.isEmpty())
        return checkPictureOutput(path);
    // A null image is reported as a failed allocation.
    if (picture.isNull()) {
        fail(path, cannotBeWritten(QString::fromLatin1(kOutOfMemory)));
        return false;
    }
    // Without this, an error noted by an earlier save could be given as the reason for this one.
    clearSaveFailure();
    std::unique_ptr<QSaveFile> file = tryCreateSaveStream(path);
    if (!file) {
        fail(path, cannotBeWritten(lastWriteFailureWords()));
        return false;
    }
    // The writer gets a device and not a file name, so the format has to be passed explicitly.
    QImageWriter writer(file.get(), format);
    if (!writer.write(picture)) {
        // The reason is read before the file is cancelled, while it still belongs to the failed
        // write.
        fail(path, cannotBeWritten(writeFailure(writer)));
        // Makes the pending save unable to be committed, so a half-written picture does not take
        // the target's place.
        file->cancelWriting();
        return false;
    }
    // The save is complete only once this succeeds; an error can still surface here after every
    // byte was accepted.
    if (!commitSaveFile(*file)) {
        fail(path, cannotBeWritten(lastWriteFailureWords()));
        return false;
    }
    return true;
}

bool writeDocumentPicture(TPaper &paper, const QString &path)
{
    TMTC composed;
    if (!composeOutsidePicture(paper, composed)) {
        fail(path, cannotBeWritten(QString::fromLatin1(kOutOfMemory)));
        return false;
    }
    QImage picture = composed.imageView();
    if (picture.isNull()) {
        fail(path, cannotBeWritten(QString::fromLatin1(kOutOfMemory)));
        return false;
    }
    // A document without a resolution (the oldest kind) is written at the usual 72 dpi rather
    // than at whatever the display of the tool's run would give.
    const int32_t perMeter = dpiToPelsPerMeter(paper.m_paperDPI > 0 ? paper.m_paperDPI : 72);
    // QImage keeps its resolution in dots per metre; 72 dpi is about 2835.
    picture.setDotsPerMeterX(perMeter);
    picture.setDotsPerMeterY(perMeter);
    return writePicture(picture, path);
}

// Zero gives an empty string, which callers treat as "reason not known". Values without a case of
// their own get the system's text.
QString writeFailureWords(int error)
{
    switch (error) {
    case 0:
        return {};
    case EFBIG:
        return QStringLiteral("the file is too large for this system's limit");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("no space left on the disk");
    case ENOMEM:
        return QString::fromLatin1(kOutOfMemory);
    case EACCES:
    case EPERM:
        return QStringLiteral("no permission to write there");
    case EROFS:
        return QStringLiteral("the place is read-only");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("the folder does not exist");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString layeredFileStatusText(const QString &path, uint8_t code)
{
    // A file that does not begin as a layered image is none, whatever its length made the header
    // reader say of it (a short text file reads as cut short): the window says the same.
    if (code != CS_FILE_MISSING && code != CS_CANNOT_OPEN && code != CS_NO_MEMORY) {
        QFile file(path);
        // A file shorter than four bytes also fails the comparison. A three-byte text file with
        // code 9 is thus called not an image file, with err=9 kept. If the file cannot be opened
        // here, the ordinary words are used.
        if (file.open(QIODevice::ReadOnly) && file.read(4) != QByteArrayLiteral("QPIM"))
            return QStringLiteral("the file is not a Kavrin image file (.qzi) (err=%1)").arg(code);
    }
    return fileStatusText(code);
}

int loadLayeredFile(const QString &in, TPaper &paper)
{
    uint8_t damage = 0;
    uint8_t code = loadNativeImage(in, paper, &damage);
    // A load can return 0 and still note damage. That counts as a failure too, so the caller gets
    // 2 even though the loader itself reported success.
    if (code == 0)
        code = damage;
    if (code == 0)
        return 0;
    fail(in, layeredFileStatusText(in, code));
    return 2;
}

// Returns 0 or 3, where loadLayeredFile returns 0 or 2, so a tool that uses them as exit statuses
// tells reading from writing failures.
int saveLayeredFile(const QString &out, TPaper &paper)
{
    uint32_t flags = kQziLayers | kQziThumbnail;
    // Masks are asked for only when the document has one; layers and the thumbnail are always
    // requested.
    if (paper.maskMngr().hasMask())
        flags |= kQziMasks;
    // As in writePicture, drops any older error so that the reason printed below belongs to this
    // save.
    clearSaveFailure();
    if (saveNativeImage(out, paper, flags))
        return 0;
    fail(out, cannotBeWritten(lastWriteFailureWords()));
    return 3;
}

} // namespace tool
