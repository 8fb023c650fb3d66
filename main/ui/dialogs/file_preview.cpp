/*
 * Turns the file selected in a dialog into a thumbnail canvas, a pixel size and a modification
 * time, and paints them in a side panel. A selection runs through the time check, then a loader
 * picked by file type, then the scaling into the canvas; a failure on the way disables the preview
 * and blanks the canvas. The panel holds only a pointer to that state, so it has to be told
 * through showPreview after each new selection before its captions and enabled look match.
 */
#include "ui/dialogs/file_preview.h"

#include "core/codec/image_codec.h"
#include "core/scale/scale_canvas.h"
#include "document/events/event_file.h"
#include "document/files/native_image.h"
#include "platform/desktop/cursor.h"
#include "platform/desktop/font.h"
#include "ui/base/caption_fit.h"
#include "ui/dialogs/paint_box.h"
#include "ui/graphics/appearance.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// The layered file's own head reader; tests may put another in its place.
TNativeHeadReader &headReader()
{
    // Being local to the function, the reader is set up at the first call, so no other static
    // object's construction order matters.
    static TNativeHeadReader reader = readImageHeadSize;
    return reader;
}

} // namespace

TNativeHeadReader installPreviewHeadReader(TNativeHeadReader reader)
{
    // The caller gets the former reader back and can reinstall it later. A preview already loaded
    // is not read again.
    return std::exchange(headReader(), std::move(reader));
}

// ---- CFilePreview

CFilePreview::CFilePreview() : prevTC(kPreviewCanvasSize, kPreviewCanvasSize, false)
{
    clearCanvas();
}

void CFilePreview::clearCanvas()
{
    prevTC.fillBox(0, 0, prevTC.width(), prevTC.height(), 0, 255);
}

void CFilePreview::select(const QString &path, bool showImage)
{
    // Path and type are kept even when loading fails, so reload can try the same file again.
    pathPrev = path;
    frmtPrev = fileTypeOfPath(path);
    try {
        // The time is read first; a missing file, a folder or an invalid time ends here without
        // opening the contents.
        FenbPrev = QFileInfo::exists(path) && readFileTime();
        if (FenbPrev)
            FenbPrev = loadPreview(showImage);
    } catch (const std::exception &) {
        // A reader that throws counts as an unreadable file, so browsing the dialog is not
        // interrupted.
        FenbPrev = false;
    }
    // Clears the picture of the file selected before. Its size and time may remain in the fields,
    // which is why the text methods test FenbPrev first.
    if (!FenbPrev)
        clearCanvas();
}

void CFilePreview::reload(bool showImage)
{
    select(pathPrev, showImage);
}

bool CFilePreview::readFileTime()
{
    const QFileInfo info(pathPrev);
    if (info.isDir() || !info.isFile())
        return false;
    // Local time, because timeText prints the date and time parts as they stand.
    timePrev = info.lastModified().toLocalTime();
    return timePrev.isValid();
}

bool CFilePreview::loadPreview(bool showImage)
{
    std::unique_ptr<TMTC> image;
    sSize size{};
    switch (frmtPrev) {
    case frmtQZI:
        // Without a head reader this answers a bad tag: the preview stays disabled.
        if (readFileThumbnail(pathPrev, image, &size, headReader()) != 0)
            return false;
        // The image may be null here: a file without a thumbnail still gets an enabled preview
        // with its size.
        return putImage(image.get(), size, showImage);
    case frmtWPE:
    case frmtQES:
    case frmtQE3:
    case frmtQE4:
    case frmtQE5:
        if (readEventFileThumbnail(pathPrev, image, size) != 0)
            return false;
        return putImage(image.get(), size, showImage);
    case frmtBMP:
    case frmtJPEG:
    case frmtPNG:
    case frmtPSD: {
        WaitCursor wait;
        // A PSD shows its document's size; any other image its own.
        image = loadPsdImage(pathPrev, size);
        // Null from the PSD loader sends the file to the general image loader, whichever of the
        // four types its name gave.
        if (!image) {
            image = loadImageFile(pathPrev, nullptr);
            if (!image)
                return false;
            size = {image->width(), image->height()};
        }
        // An opened picture shows its clear parts over the white canvas; the colour values
        // under them are not what the document shows.
        image->convert32to24(0xFFFFFFFF);
        return putImage(image.get(), size, showImage);
    }
    default:
        return false;
    }
}

bool CFilePreview::putImage(const TMTC *image, sSize size, bool showImage)
{
    if (showImage && image) {
        if (!scaleCanvasInto(prevTC, *image, true, 0))
            return false;
    } else {
        // A switched-off or absent picture is no failure: the canvas is blanked, the size is still
        // taken and the preview stays enabled.
        clearCanvas();
    }
    imgSize = size;
    return true;
}

QString CFilePreview::sizeText() const
{
    if (!FenbPrev)
        return QString::fromUtf8("大きさ:");
    return QString::fromUtf8("大きさ: %1 × %2").arg(imgSize.x).arg(imgSize.y);
}

QString CFilePreview::timeText() const
{
    if (!FenbPrev)
        return QString::fromUtf8("更新日:");
    const QDate d = timePrev.date();
    const QTime t = timePrev.time();
    // Padding with zeros keeps the text at a constant width: month 3 and minute 7 become 03 and
    // 07.
    return QString::fromUtf8("更新日: %1/%2/%3 %4:%5")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

// ---- TOpenFrame

TOpenFrame::TOpenFrame(QWidget *parent) : QWidget(parent)
{
    // The program's interface font, as on its forms: the labels' widths are made for it.
    QFont f = font();
    f.setFamily(QStringLiteral("MS UI Gothic"));
    f.setPixelSize(12);
    pickInterfaceFont(f, SHIFTJIS_CHARSET);
    setFont(f);
    setFixedWidth(140);
    setMinimumHeight(252);
    resize(140, 252);
    QPalette pal = palette();
    const TColor32 face = clBtnFace32();
    pal.setColor(QPalette::Window, QColor(face.r, face.g, face.b));
    setPalette(pal);
    setAutoFillBackground(true);

    PaintBox1 = new TPaintBox(this);
    // 128 is the 126-pixel canvas plus one pixel of frame on each side.
    PaintBox1->setGeometry(0, 5, 128, 128);
    PaintBox1->setEnabled(false);
    PaintBox1->OnPaint = [this](QPainter &p) { PaintBox1Paint(p); };
    LabelSize = new QLabel(QString::fromUtf8("大きさ: 0 x 0"), this);
    LabelSize->setGeometry(0, 142, 140, 16);
    LabelSize->setEnabled(false);
    LabelUpdateTime = new QLabel(QString::fromUtf8("更新日: 0000/00/00 00:00"), this);
    // The panel's width rather than 130: with the fonts found here the full date needs it.
    LabelUpdateTime->setGeometry(0, 166, 140, 16);
    LabelUpdateTime->setEnabled(false);
    CheckBoxPreview = new QCheckBox(QString::fromUtf8("プレビュー(&P)"), this);
    CheckBoxPreview->setGeometry(0, 186, 97, 20);
    CheckBoxPreview->setChecked(true);
    // The panel is 140 wide unless a caption needs more in the font in use; the update time's
    // first caption, all zeros, is as wide as any date it shows.
    int right = 140;
    // All three start at x = 0, so the widest caption decides: one that needs 150 gives a panel of
    // 150, while anything up to 140 leaves it at 140.
    for (QWidget *w : {static_cast<QWidget *>(LabelSize), static_cast<QWidget *>(LabelUpdateTime),
                       static_cast<QWidget *>(CheckBoxPreview)})
        right = std::max(right, w->x() + fitCaptionWidth(w));
    setFixedWidth(right);
}

TOpenFrame::~TOpenFrame() = default;

void TOpenFrame::attach(const CFilePreview &preview)
{
    // Only the address is kept, so the preview must outlive the panel's painting.
    m_preview = &preview;
}

void TOpenFrame::showPreview(const CFilePreview &preview)
{
    m_preview = &preview;
    LabelSize->setText(preview.sizeText());
    LabelUpdateTime->setText(preview.timeText());
    setPreviewEnabled(preview.enabled());
    PaintBox1->update();
}

void TOpenFrame::setPreviewEnabled(bool on)
{
    LabelSize->setEnabled(on);
    LabelUpdateTime->setEnabled(on);
    PaintBox1->setEnabled(on);
}

QCheckBox *TOpenFrame::addBottomCheckBox(const QString &caption)
{
    BottomCheckBox = new QCheckBox(caption, this);
    // Sits 23 pixels above the bottom edge, at y = 229 for a height of 252; resizeEvent repeats
    // this offset, so change both together.
    BottomCheckBox->setGeometry(0, height() - 23, 140, 14);
    BottomCheckBox->setChecked(false);
    // The panel can only grow here, keeping the width the constructor fitted.
    setFixedWidth(std::max(width(), fitCaptionWidth(BottomCheckBox)));
    return BottomCheckBox;
}

void TOpenFrame::resizeEvent(QResizeEvent *ev)
{
    // Null until addBottomCheckBox is called, and resizes can come earlier.
    if (BottomCheckBox)
        BottomCheckBox->move(0, height() - 23);
    QWidget::resizeEvent(ev);
}

void TOpenFrame::PaintBox1Paint(QPainter &painter)
{
    const TColor32 shadow = clBtnShadow32();
    // The fill shows around the canvas drawn at (1, 1) as a one-pixel frame.
    painter.fillRect(PaintBox1->rect(), QColor(shadow.r, shadow.g, shadow.b));
    if (m_preview)
        painter.drawImage(1, 1, m_preview->canvas().presentImage());
}
