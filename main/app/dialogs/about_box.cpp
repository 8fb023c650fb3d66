/*
 * Shows a modal box with the picture, the version and three rows of memory figures, and closes it
 * at the first click, closing key or loss of activation. The figures are read once, while the form
 * is built: the /proc texts are parsed into a status, each pair is clamped, and the rows are
 * formatted into labels. The parsing is kept apart from the reading, so it can run on given texts.
 * While active, the box holds the mouse grab, and every way of closing shown here goes through
 * done(), which gives the grab back.
 */
#include "app/dialogs/about_box.h"

#include "app/dialogs/dialog_paint_box.h"
#include "app/shell/product.h"
#include "document/edit/edit_ops.h"
#include "platform/desktop/messages.h"
#include "platform/system/environment.h"
#include "ui/graphics/appearance.h"

#include <QEvent>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <memory>
#include <new>

namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = kKiB * 1024;
constexpr uint64_t kGiB = kMiB * 1024;
// A 64-bit process without a limit of its own reaches this far (the user half of the space).
constexpr uint64_t kDefaultAddressSpace = uint64_t(1) << 47;

// The "kB" figure of a "Name:  1234 kB" line, in bytes; false when the line is absent.
bool procField(const QByteArray &text, const char *name, uint64_t &bytes)
{
    // The colon belongs to the key, so that a longer name with the same beginning does not match.
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith(key))
            continue;
        // For "MemTotal:   16384 kB" the rest of the line simplifies to "16384 kB", which splits
        // into the number and its unit and gives 16777216 bytes.
        const QList<QByteArray> parts = line.mid(key.size()).simplified().split(' ');
        bool ok = false;
        const qulonglong v = parts.value(0).toULongLong(&ok);
        // The first line with the name decides. When its number cannot be read, bytes keeps the
        // caller's value.
        if (!ok)
            return false;
        // The kernel writes kB (kibibytes); a bare number is bytes.
        bytes = parts.value(1) == "kB" ? uint64_t(v) * kKiB : uint64_t(v);
        return true;
    }
    return false;
}

void setRow(uint64_t &used, uint64_t &total, uint64_t u, uint64_t t)
{
    total = t;
    // Keeps the rule that used never exceeds total; a total of 0 also makes used 0.
    used = std::min(u, t);
}

uint64_t addressSpaceLimit()
{
    // A failed call and an unlimited process both give 0, which memoryStatusFrom takes as no limit
    // and replaces with the default of 2^47 bytes.
    rlimit lim{};
    if (getrlimit(RLIMIT_AS, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY)
        return 0;
    return uint64_t(lim.rlim_cur);
}

// A file that cannot be opened gives an empty text, in which procField finds nothing, so its
// figures count as missing.
QByteArray readProcFile(const char *path)
{
    QFile f(QString::fromLatin1(path));
    // /proc files report no size: read until the end.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

SMemoryStatus memoryStatusFrom(const QByteArray &meminfo, const QByteArray &processStatus,
                               uint64_t addressSpaceLimit)
{
    SMemoryStatus s;
    uint64_t total = 0, available = 0, swapTotal = 0, swapFree = 0, vmSize = 0;
    // Both figures are needed, or the row stays 0. The inner minimum guards the unsigned
    // subtraction: an available figure above the total gives 0 used instead of wrapping to a huge
    // number.
    if (procField(meminfo, "MemTotal", total) && procField(meminfo, "MemAvailable", available))
        setRow(s.physicalUsed, s.physicalTotal, total - std::min(available, total), total);
    if (procField(meminfo, "SwapTotal", swapTotal) && procField(meminfo, "SwapFree", swapFree))
        setRow(s.pageFileUsed, s.pageFileTotal, swapTotal - std::min(swapFree, swapTotal),
               swapTotal);
    // The result is not checked: without VmSize the row shows 0 used, still against the limit.
    procField(processStatus, "VmSize", vmSize);
    setRow(s.virtualUsed, s.virtualTotal, vmSize,
           addressSpaceLimit ? addressSpaceLimit : kDefaultAddressSpace);
    return s;
}

SMemoryStatus readMemoryStatus()
{
    const QByteArray meminfo = readProcFile("/proc/meminfo");
    SMemoryStatus s = memoryStatusFrom(meminfo, readProcFile("/proc/self/status"),
                                       addressSpaceLimit());
    struct sysinfo info{};
    // A physical total of 0 is the sign that meminfo gave no usable pair; only then is sysinfo
    // asked, and it fills the swap row as well.
    if (s.physicalTotal == 0 && sysinfo(&info) == 0) {
        // sysinfo counts in blocks of mem_unit bytes, so each count is widened to 64 bits before
        // it is multiplied. A unit of 0 is taken as single bytes.
        const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
        const uint64_t total = uint64_t(info.totalram) * unit;
        // freeram leaves out memory the kernel could reclaim from its caches, so used comes out
        // higher here than with MemAvailable.
        setRow(s.physicalUsed, s.physicalTotal, total - uint64_t(info.freeram) * unit, total);
        const uint64_t swap = uint64_t(info.totalswap) * unit;
        setRow(s.pageFileUsed, s.pageFileTotal, swap - uint64_t(info.freeswap) * unit, swap);
    }
    return s;
}

QString formatMemorySize(uint64_t bytes)
{
    // Counted in 64 bits: the machine's memory is past what 32 bits can count.
    if (bytes >= kGiB)
        return QString::asprintf("%4.2f GB", double(bytes) / double(kGiB));
    // With the gigabytes already handled, the tests go upwards: 1023 gives "1023 B", 1536 gives
    // "1.50 KB" and 2^20 falls through to "1.00 MB".
    if (bytes < kKiB)
        return QString::asprintf("%4d B", int(bytes));
    if (bytes < kMiB)
        return QString::asprintf("%4.2f KB", double(bytes) / double(kKiB));
    return QString::asprintf("%4.2f MB", double(bytes) / double(kMiB));
}

QString formatMemoryRow(uint64_t used, uint64_t total)
{
    return QStringLiteral("%1 / %2").arg(formatMemorySize(used), formatMemorySize(total));
}

// ---- TFormAbout

namespace {

QLabel *addAboutLabel(QWidget *parent, const QString &text, const QRect &r, Qt::Alignment align)
{
    // The parent owns the label and deletes it with itself.
    auto *label = new QLabel(text, parent);
    label->setGeometry(r);
    label->setAlignment(align | Qt::AlignVCenter);
    // A click on a label is a click on the box.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

TFormAbout::TFormAbout(QWidget *owner) : TDialogBaseForm(owner)
{
    setDialogMode(dmOK);
    ButtonOK->hide();
    ButtonCancel->hide();
    setWindowTitle(QString::fromUtf8("バージョン情報"));
    // This call replaces the whole set of flags, so the dialog type has to be named again along
    // with the two additions.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setClientSize(kClientWidth, kClientHeight);
    QPalette pal = palette();
    const TColor32 window = clWindow32();
    pal.setColor(QPalette::Window, QColor(window.r, window.g, window.b));
    setPalette(pal);

    loadPicture();
    BoxImage = new TDialogPaintBox(this);
    BoxImage->setGeometry(0, 0, kClientWidth, kImageHeight);
    BoxImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    BoxImage->OnPaint = [this](QPainter &p) { BoxImagePaint(p); };

    LblVersion = addAboutLabel(this, gAppTitle + u' ' + makeVersionText(), QRect(16, 247, 350, 16),
                               Qt::AlignLeft);
    // The interface font (12 pixels) one point larger, bold.
    QFont f = font();
    f.setPixelSize(13);
    f.setBold(true);
    LblVersion->setFont(f);

    // Member pointers let one loop fill both labels of a row. Captions end at 16 + 167 = 183 and
    // values start at 199, which leaves a gap of 16 pixels.
    const struct
    {
        const char *caption;
        int y;
        QLabel *TFormAbout::*stat;
        QLabel *TFormAbout::*value;
    } rows[] = {
        {"物理メモリ(使用/総量)", 324, &TFormAbout::StaticPhys, &TFormAbout::LblPhys},
        {"仮想メモリ(使用/総量)", 342, &TFormAbout::StaticVirtual, &TFormAbout::LblVirtual},
        {"ページファイル(使用/総量)", 360, &TFormAbout::StaticPageFile, &TFormAbout::LblPageFile},
    };
    for (const auto &row : rows) {
        this->*row.stat = addAboutLabel(this, QString::fromUtf8(row.caption),
                                        QRect(16, row.y, 167, 14), Qt::AlignRight);
        this->*row.value = addAboutLabel(this, QString(), QRect(199, row.y, 167, 14),
                                         Qt::AlignLeft);
    }
    // This must come after the loop, since it writes into the value labels created there.
    showMemoryStatus(readMemoryStatus());
}

void TFormAbout::loadPicture()
{
    QImage picture(QString::fromLatin1(kAboutPicturePath));
    if (picture.isNull()) {
        // Without its picture the box still shows its words, on the window's colour.
        FImage.setColor(clWindow32());
        FImage.SetSize(kClientWidth, kImageHeight);
        return;
    }
    // The copy below reads each pixel as a TColor32, so the picture must first be in a format of
    // four bytes a pixel. It goes row by row, so the two images need not share the same row
    // spacing.
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    if (!FImage.SetSize(picture.width(), picture.height()))
        return;
    for (int y = 0; y < picture.height(); ++y)
        std::copy_n(reinterpret_cast<const TColor32 *>(picture.constScanLine(y)), picture.width(),
                    FImage.GetScanLine(y));
}

void TFormAbout::showMemoryStatus(const SMemoryStatus &s)
{
    LblPhys->setText(formatMemoryRow(s.physicalUsed, s.physicalTotal));
    LblVirtual->setText(formatMemoryRow(s.virtualUsed, s.virtualTotal));
    LblPageFile->setText(formatMemoryRow(s.pageFileUsed, s.pageFileTotal));
}

void TFormAbout::BoxImagePaint(QPainter &painter)
{
    FImage.Draw(painter, 0, 0, FImage.Width(), FImage.Height(), 0, 0);
    // The window's one-pixel border runs over the picture's outer edges too.
    const TColor32 c = clWindowFrame32();
    painter.setPen(QColor(c.r, c.g, c.b));
    // Only the top, left and right edges are drawn: the picture ends at 320 of the box's 382
    // pixels, so its lower edge is not an edge of the window.
    painter.drawLine(0, 0, BoxImage->width() - 1, 0);
    painter.drawLine(0, 0, 0, BoxImage->height() - 1);
    painter.drawLine(BoxImage->width() - 1, 0, BoxImage->width() - 1, BoxImage->height() - 1);
}

void TFormAbout::paintEvent(QPaintEvent *ev)
{
    TDialogBaseForm::paintEvent(ev);
    QPainter painter(this);
    const TColor32 c = clWindowFrame32();
    painter.setPen(QColor(c.r, c.g, c.b));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so both are cut
    // by one to keep the right and lower sides inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

bool TFormAbout::event(QEvent *ev)
{
    const bool handled = TDialogBaseForm::event(ev);
    // Closing the box can itself deactivate it; the visibility test keeps that from ending the
    // dialog a second time.
    if (ev->type() == QEvent::WindowDeactivate && isVisible())
        done(kavrin::mrOk);
    else if (ev->type() == QEvent::WindowActivate)
        // Every click, also one outside the box, comes to the box while it is active.
        grabMouse();
    return handled;
}

void TFormAbout::keyPressEvent(QKeyEvent *ev)
{
    switch (ev->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        done(kavrin::mrOk);
        return;
    default:
        TDialogBaseForm::keyPressEvent(ev);
    }
}

void TFormAbout::mousePressEvent(QMouseEvent *)
{
    // The position is not looked at, because the grab also delivers clicks made outside the box.
    done(kavrin::mrOk);
}

void TFormAbout::done(int r)
{
    // The grab is released before the dialog ends, or the mouse would stay tied to a closed box.
    // The test is needed because the grabber may be another widget or none.
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    TDialogBaseForm::done(r);
}

bool showAboutBox()
{
    try {
        // Building the form inside the try block means that running out of memory in its
        // constructor is reported too, not only during the modal run.
        auto form = std::make_unique<TFormAbout>();
        return doShowModal(*form) == kavrin::mrOk;
    } catch (const std::bad_alloc &) {
        // The dialog could not be had: nothing is done, and the person is told why.
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        return false;
    }
}
