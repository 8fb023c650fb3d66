// TDrawWindow: saving by the target's type (native, PSD, flattened BMP, JPEG and PNG), saving
// under a new name, the automatic BMP named by the date, one layer as an image, and the export of
// the recorded events. Every writer goes through a temporary file: a failed save keeps the old
// file and says so.
#include "windows/docwin/saving.h"

#include "core/image/canvas.h"
#include "core/image/dib_core.h"
#include "core/mask/mask_manager.h"
#include "core/profile/app_profile.h"
#include "document/events/event_file.h"
#include "document/files/file_types.h"
#include "document/files/native_image.h"
#include "document/files/psd_file.h"
#include "document/paper/flow_image.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/selection/selection_ops.h"
#include "document/view/composition.h"
#include "platform/codec/bmp_codec.h"
#include "platform/codec/jpeg_codec.h"
#include "platform/codec/png_codec.h"
#include "platform/desktop/cursor.h"
#include "platform/desktop/messages.h"
#include "platform/system/clock.h"
#include "platform/system/file_stream.h"
#include "platform/system/paths.h"
#include "ui/forms/mru_list.h"
#include "windows/docwin/draw_window.h"
#include "windows/shell_host.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace {

CAppProfile &profile()
{
    return *gAppProfile;
}

// The folder a dialog proposes: the document's own when asked for and it exists, else the save
// folder (bit 1) or the load folder.
QString proposedFolder(const QString &docPath, const QString &saveFolder)
{
    const QString own = QFileInfo(docPath).absolutePath();
    // An empty document path is tested on its own because QDir takes an empty string for the
    // current directory, which exists and would be proposed.
    if ((profile().FileIODir & 1) != 0 && !docPath.isEmpty() && QDir(own).exists())
        return own;
    // With FileIODir at 3 and a document that has no path yet, the first test fails and bit 1
    // picks saveFolder; at 1 the same document gets loadPath.
    return (profile().FileIODir & 2) != 0 ? saveFolder : profile().loadPath;
}

// Where a confirmed dialog's folder is kept.
void storeFolder(const QString &path, QString &saveFolder)
{
    const QString dir = QFileInfo(path).absolutePath();
    // The same bit is tested as in proposedFolder, so the folder kept here is the one proposed
    // next. saveFolder refers to a profile field (savePath or eventPath); with the bit clear,
    // pictures and events share loadPath.
    if ((profile().FileIODir & 2) != 0)
        saveFolder = dir;
    else
        profile().loadPath = dir;
}

// The warning of a failed save: the path, then why when the writer could tell.
QString saveFailedMessage(const QString &path)
{
    // The reason is one noted during the write, so a caller clears the old one with
    // clearSaveFailure before it starts writing.
    return withSaveFailureReason(QStringLiteral("%1\rの保存に失敗しました!").arg(path));
}

} // namespace

// The sign of biHeight is carried over untouched: in a DIB a negative height means the rows run
// from the top down.
codec::BitmapInfoHeader codecHeaderOf(const tagBITMAPINFOHEADER &info)
{
    codec::BitmapInfoHeader h;
    h.biSize = info.biSize;
    h.biWidth = info.biWidth;
    h.biHeight = info.biHeight;
    h.biPlanes = info.biPlanes;
    h.biBitCount = info.biBitCount;
    h.biCompression = info.biCompression;
    h.biSizeImage = info.biSizeImage;
    h.biXPelsPerMeter = info.biXPelsPerMeter;
    h.biYPelsPerMeter = info.biYPelsPerMeter;
    h.biClrUsed = info.biClrUsed;
    h.biClrImportant = info.biClrImportant;
    return h;
}

// The span owns nothing, so bits must outlive its use. DIB rows are padded to 4 bytes: 10 pixels
// at 24 bits take 32 bytes, and a height of 4 or -4 gives 128 in all.
std::span<const uint8_t> dibBitsOf(const tagBITMAPINFOHEADER &info, const uint8_t *bits)
{
    // The height is widened before it is negated, since the lowest 32-bit value has no positive
    // counterpart in 32 bits.
    const int64_t h = info.biHeight < 0 ? -int64_t(info.biHeight) : int64_t(info.biHeight);
    return {bits, size_t(codec::dibRowBytes(info.biWidth, info.biBitCount) * uint64_t(h))};
}

// Puts white behind the picture for as long as the object lives, when the canvas colour is hidden.
// The paper itself is changed, so it must outlive this object, and the display image has to be
// read before the destructor runs.
CExportCanvas::CExportCanvas(TPaper &paper) : m_paper(paper)
{
    if (!paper.bVisCanvasCol) {
        m_shown = true;
        m_colour = paper.m_canvascolor;
        paper.m_canvascolor = 0xFFFFFF;
        paper.bVisCanvasCol = true;
    }
    // Needed even when nothing was switched above: the display image may still lag behind the
    // layers.
    UpdateVRAM(paper, false, false);
}

CExportCanvas::~CExportCanvas()
{
    // Colour and visibility go back before the display image is composed again, otherwise the
    // white would stay on screen after the export.
    if (m_shown) {
        m_paper.m_canvascolor = m_colour;
        m_paper.bVisCanvasCol = false;
        UpdateVRAM(m_paper, true, true);
    } else if (m_paper.isVramDirty()) {
        m_paper.drawOptionalImage();
    }
}

QString makeAutoBmpFileName(const QString &folder)
{
    const SSystemTime t = getSystemTimeUtc();
    const QDateTime utc(QDate(t.wYear, t.wMonth, t.wDay),
                        QTime(t.wHour, t.wMinute, t.wSecond), Qt::UTC);
    // The name carries the local day: 20:00 UTC in a zone nine hours ahead is already 05:00 on the
    // next day. Should the clock's fields not form a valid time, the UTC day is used as it stands.
    const QDate d = utc.isValid() ? utc.toLocalTime().date() : QDate(t.wYear, t.wMonth, t.wDay);
    const QString base = QDir(folder).filePath(QString::asprintf("%d-%.2d-%.2d", d.year(),
                                                                 d.month(), d.day()));
    QString path = base + QStringLiteral(".bmp");
    // The first file of a day has no number, the second gets (2), the third (3), and so on until a
    // name is free, so an existing picture is not chosen as the target.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QStringLiteral("%1(%2).bmp").arg(base).arg(n);
    return path;
}

uint32_t TDrawWindow::nativeSaveFlags() const
{
    const CMaskMngr &mm = paper->maskMngr();
    // Bits 1 and 4 are set in every case. A single mask with none active does not add 2; such a
    // document with events to save gives 1 + 4 + 8 = 13.
    uint32_t flags = 1 | 4;
    if (mm.getMaskCount() > 1 || hasActiveMask(*paper))
        flags |= 2;
    if (canSaveEvent())
        flags |= 8;
    return flags;
}

bool TDrawWindow::saveNative(const QString &path)
{
    return saveNativeImage(path, *paper, nativeSaveFlags());
}

bool TDrawWindow::savePsd(const QString &path)
{
    // Status 0 is success. A failure is reported here whatever dlg savePaper was given, which is
    // why savePaper then keeps its own warning back.
    const uint8_t status = savePsdFile(path, *paper, profile().psdSaveVer, true);
    // Which file, on a line of its own: the message names only the format.
    if (status != 0)
        showWarning(withSaveFailureReason(QStringLiteral("%1の保存に失敗しました! (err=%2)")
                                              .arg(QStringLiteral("PSD "))
                                              .arg(status) +
                                          QStringLiteral("\r    path = %1").arg(path)));
    return status == 0;
}

bool TDrawWindow::savePng(const QString &path, const TMTC &image)
{
    // The picture is written from a 24-bit copy, which has no alpha; what lies behind transparent
    // parts must already be in the image, as CExportCanvas sees to in savePaper.
    tagBITMAPINFOHEADER info{};
    std::unique_ptr<uint8_t[]> bits;
    if (!image.makeBMP24(paper->m_paperDPI, info, bits)) {
        noteSaveFailure(ENOMEM); // the picture to write could not be had
        return false;
    }
    return codec::succeeded(codec::pngSaveImage(
        path, codecHeaderOf(info), dibBitsOf(info, bits.get()), -1));
}

// Answers 0 when saved, 1 when it failed and 2 when the user cancelled the options; savePaper
// shows no message for 2.
int32_t TDrawWindow::saveJpeg(const QString &path, const TMTC &image)
{
    TJpegSaveOption opt;
    // Asked before the copy is made, so cancelling costs no memory and leaves the target file
    // untouched.
    if (!mainForm().showJpegOptionDialog(opt))
        return 2;
    tagBITMAPINFOHEADER info{};
    std::unique_ptr<uint8_t[]> bits;
    if (!image.makeBMP32(paper->m_paperDPI, sBox{0, 0, image.width(), image.height()}, info,
                         bits)) {
        noteSaveFailure(ENOMEM);
        return 1;
    }
    // The codec's switches are -1 for on and 0 for off. Smoothing has no switch in the dialog's
    // options, so its amount decides: 30 gives -1 and 30, 0 gives 0 and 0.
    const codec::JpegSaveOptions rec{opt.Progressive ? -1 : 0, opt.Grayscale ? -1 : 0,
                                     opt.Smooth > 0 ? -1 : 0, opt.Quality, opt.Smooth};
    const codec::CodecStatus st = codec::jpegSaveImage(
        path, codecHeaderOf(info), dibBitsOf(info, bits.get()), rec);
    return codec::succeeded(st) ? 0 : 1;
}

// The path's type picks the writer, and each branch leaves its outcome in ok, silent, done and
// failure. The message is chosen from these after the switch. With dlg false this method shows no
// box of its own, though the JPEG options and the PSD warning still appear.
bool TDrawWindow::savePaper(const QString &path, bool dlg)
{
    WaitCursor hourglass;
    // A reason left from an earlier save would otherwise be given for this one.
    clearSaveFailure();
    const frmtType type = fileTypeOfPath(path);
    QString done;
    QString failure;
    bool ok = false;
    bool silent = false;
    {
        // The inner block ends the canvas before a message box opens, so the window behind the box
        // shows the document's own canvas again. The native format gets no canvas: the paper is
        // handed over with its real colour and visibility.
        std::unique_ptr<CExportCanvas> canvas;
        if (type != frmtQZI)
            canvas = std::make_unique<CExportCanvas>(*paper);
        // A reference, not a copy: it shows the export's white only while canvas lives.
        const TMTC &image = paper->vram();
        switch (type) {
        case frmtQZI:
            ok = saveNative(path);
            // Only a native save clears the modified flag. After an export to another type the
            // document still counts as changed.
            if (ok)
                setModifiedFlag(false);
            done = QStringLiteral("%1 として保存しました").arg(path);
            break;
        case frmtBMP:
            ok = image.saveBitmap(path, paper->m_paperDPI);
            done = QStringLiteral("画像をビットマップで保存しました");
            break;
        case frmtJPEG: {
            const int32_t r = saveJpeg(path, image);
            ok = r == 0;
            silent = r == 2;
            done = QStringLiteral("画像をJPEGで保存しました");
            break;
        }
        case frmtPNG:
            ok = savePng(path, image);
            done = QStringLiteral("%1形式で画像を保存しました").arg(QStringLiteral("PNG"));
            break;
        case frmtPSD:
            ok = savePsd(path);
            silent = !ok; // savePsd has said why
            done = QStringLiteral("%1 として保存しました").arg(path);
            break;
        case frmtWPB:
            // The type is recognised but has no writer here; ok stays false and these words
            // replace the general failure message.
            failure = QStringLiteral("この形式での保存はサポートしていません!");
            break;
        default:
            failure = QStringLiteral("%1 は未対応の形式です").arg(path);
            break;
        }
    }
    if (dlg && !silent) {
        if (ok)
            showInformation(done);
        else
            showWarning(failure.isEmpty() ? saveFailedMessage(path) : failure);
    }
    // True after cancelled JPEG options or a failed PSD, where the user has already answered or
    // been told. It is set whatever dlg is, and any successful save resets it.
    m_saveFailureToldUser = !ok && silent;
    if (ok)
        mainForm().fileMRUList()->InsertItem(0, path);
    return ok;
}

bool TDrawWindow::doSaveAs()
{
    // A pending transform's preview is in the layers already: it is applied or dropped first, or
    // the file would hold a transform the document then cancels.
    if (isStrokingNow() || !settlePendingTransform())
        return false;
    // m_filename may be a bare title or, after a save under a new name, a full path; fileName()
    // reduces both to the last part.
    QString path = QDir(proposedFolder(filePath, profile().savePath))
                       .filePath(QFileInfo(paper->m_filename).fileName());
    if (!mainForm().execFileDialog(ofAllImagesW, path))
        return false;
    // Two windows owning one file would each save over the other's work, and a close of either
    // would ask nothing about what it lost.
    for (const TDrawWindow *other : mainForm().documentWindows())
        if (other != this && sameDocumentFile(other->filePath, path)) {
            // Refused before savePaper is reached, so the file the other window owns is not
            // written.
            showWarning(QStringLiteral("このファイルは他のウインドウで開かれています！\r    path = %1")
                            .arg(path));
            return false;
        }
    // The document takes the new path only once the file is written: after a failure or a
    // cancelled JPEG dialog it keeps its old one.
    const bool saved = savePaper(path, true);
    if (saved) {
        filePath = path;
        paper->m_filename = path;
        storeFolder(path, profile().savePath);
    }
    updateCaption(false);
    return saved;
}

bool TDrawWindow::saveAutoBmp()
{
    if (!canSave())
        return false;
    // Unlike proposedFolder, the document's own folder is used whenever it exists, without asking
    // bit 0 of FileIODir.
    const QString own = QFileInfo(filePath).absolutePath();
    QString folder;
    if (!filePath.isEmpty() && QDir(own).exists())
        folder = own;
    else
        folder = (profile().FileIODir & 2) != 0 ? profile().savePath : profile().loadPath;
    const QString path = makeAutoBmpFileName(folder);
    // The name ends in .bmp, so savePaper takes its bitmap branch. filePath is left alone: the
    // document does not become this picture.
    const bool saved = savePaper(path, true);
    if (saved)
        storeFolder(path, profile().savePath);
    return saved;
}

bool TDrawWindow::saveLayer(int32_t idx)
{
    // A negative index stands for the active layer, and is resolved before the name is built so
    // that the name shows the real number.
    if (idx < 0)
        idx = paper->ActiveLayer();
    const CLayerData *ld = paper->getLayerData(idx);
    if (!canSave() || !ld)
        return false;
    // Layer 2 titled sky in a document cat.x.bmp is proposed as cat.x[2](sky); completeBaseName
    // drops just the last extension.
    const QString name =
        hasFileName()
            ? QStringLiteral("%1[%2](%3)").arg(QFileInfo(filePath).completeBaseName()).arg(idx).arg(
                  ld->title)
            : QStringLiteral("名称未設定[%1](%2)").arg(idx).arg(ld->title);
    QString folder = QFileInfo(filePath).absolutePath();
    if (!hasFileName() || !QDir(folder).exists())
        folder = (profile().FileIODir & 2) != 0 ? profile().savePath : profile().loadPath;
    QString path = QDir(folder).filePath(name);
    if (!mainForm().execFileDialog(ofLayerImagesW, path))
        return false;
    // This overload only finds the path; the other one writes the file and tells the user how it
    // went.
    const bool saved = saveLayer(path, idx);
    if (saved)
        storeFolder(path, profile().savePath);
    return saved;
}

bool TDrawWindow::saveLayer(const QString &path, int32_t idx)
{
    if (idx < 0)
        idx = paper->ActiveLayer();
    const CLayerData *ld = paper->getLayerData(idx);
    if (!ld || !ld->imageTC)
        return false;
    const frmtType type = fileTypeOfPath(path);
    // Checked before the work image is touched, so a refused type has nothing to put back.
    if (type != frmtBMP && type != frmtPNG) {
        showWarning(QStringLiteral("%1 は未対応の形式です").arg(QFileInfo(path).suffix()));
        return false;
    }
    clearSaveFailure();
    TFlowImage *flow = flowImage.get();
    // The work image is shared with the active layer and is borrowed here for layer idx. Each way
    // out below this line has to give it back with a second setFlow, or later work would find the
    // wrong layer's pixels in it.
    paper->setFlow(*flow, idx, true);
    // The area is the layer image's own size, which need not be the page's.
    const sBox box{0, 0, ld->imageTC->width(), ld->imageTC->height()};
    tagBITMAPINFOHEADER info{};
    std::unique_ptr<uint8_t[]> bits;
    if (!flow->image().makeBMP32(paper->m_paperDPI, box, info, bits)) {
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        // The early return needs its own hand-back, since it does not reach the one after the
        // writers.
        paper->setFlow(*flow, paper->ActiveLayer(), true);
        return false;
    }
    const std::span<const uint8_t> data = dibBitsOf(info, bits.get());
    bool ok;
    if (type == frmtBMP)
        ok = codec::succeeded(codec::bmpSaveImage(path, codecHeaderOf(info), data));
    else
        ok = codec::succeeded(codec::pngSaveImage(path, codecHeaderOf(info), data, -1));
    // The work image belongs to the active layer again.
    paper->setFlow(*flow, paper->ActiveLayer(), true);
    if (ok)
        showInformation(QStringLiteral("レイヤを保存しました"));
    else
        showWarning(withSaveFailureReason(QStringLiteral("レイヤの保存に失敗しました！")));
    return ok;
}

bool TDrawWindow::exportEventDlg()
{
    if (!canSaveEvent() || isStrokingNow())
        return false;
    // A document cat.bmp is proposed as cat.qe5, in its own folder or the one for events.
    QString path =
        QDir(proposedFolder(filePath, profile().eventPath))
            .filePath(QFileInfo(paper->m_filename).completeBaseName() + QStringLiteral(".qe5"));
    if (!mainForm().execSaveEventDialog(path))
        return false;
    clearSaveFailure();
    const bool ok = exportEventFile(path, *paper, true, -1, -1, true);
    // Success shows no message here; the folder is remembered only then, so a failed target is not
    // proposed again because of this call.
    if (ok)
        storeFolder(path, profile().eventPath);
    else
        showWarning(saveFailedMessage(path));
    return ok;
}
