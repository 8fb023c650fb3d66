// The about box: memory sizes as text in 64 bits, the memory figures read from /proc, and the
// real box (its picture, version line and rows) closing with 1 on every way a user dismisses it.
#include "app/dialogs/about_box.h"

#include "app/dialogs/dialog_paint_box.h"
#include "scripted_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using docdlg::ScopedDialogDriver;

// The unit is picked from the byte count before rounding, so 1048575, one byte short of 1 MB,
// stays in KB and rounds up to 1024.00. Plain bytes are padded to four places without decimals,
// and GB is the largest unit expected, which is why 2^47 bytes reads as 131072.00 GB.
TEST(AboutBox, FormatsMemorySizesIn64Bits)
{
    const struct
    {
        uint64_t bytes;
        const char *text;
    } cases[] = {
        {0, "   0 B"},
        {5, "   5 B"},
        {1023, "1023 B"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"},
        {uint64_t(1) << 30, "1.00 GB"},
        // Past 4 GiB a 32-bit count would wrap.
        {uint64_t(5) << 32, "20.00 GB"},
        {uint64_t(1) << 47, "131072.00 GB"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatMemorySize(c.bytes).toStdString(), c.text) << c.bytes;
}

// Fixed text stands in for the two /proc files, so the arithmetic can be checked exactly. The kB
// figures become bytes: 16777216 kB is 16 << 30.
TEST(AboutBox, ReadsTheFiguresOfProc)
{
    const QByteArray meminfo = "MemTotal:       16777216 kB\n"
                               "MemFree:         1000000 kB\n"
                               "MemAvailable:    4194304 kB\n"
                               "SwapTotal:       2097152 kB\n"
                               "SwapFree:        1048576 kB\n";
    // VmPeak stands before VmSize with a larger figure, so a parser that took the first Vm line
    // would report 900000 kB instead of 512 MB.
    const QByteArray status = "Name:\tkavrin\nVmPeak:\t  900000 kB\nVmSize:\t  524288 kB\n";
    // The last argument is the address space limit in bytes, and 0 means there is none.
    const SMemoryStatus s = memoryStatusFrom(meminfo, status, 0);
    EXPECT_EQ(s.physicalTotal, uint64_t(16) << 30);
    // Used is the total minus MemAvailable, 16 GB - 4 GB = 12 GB. Subtracting MemFree instead
    // would give about 15 GB.
    EXPECT_EQ(s.physicalUsed, uint64_t(12) << 30);
    EXPECT_EQ(s.pageFileTotal, uint64_t(2) << 30);
    EXPECT_EQ(s.pageFileUsed, uint64_t(1) << 30);
    EXPECT_EQ(s.virtualUsed, uint64_t(512) << 20);
    EXPECT_EQ(s.virtualTotal, uint64_t(1) << 47) << "no limit: the user half of the space";

    // A limit of its own bounds the address space; used never exceeds total.
    const SMemoryStatus limited = memoryStatusFrom(meminfo, status, uint64_t(256) << 20);
    // The limit of 256 MB lies below the 512 MB of VmSize, so both figures come out as 256 MB.
    EXPECT_EQ(limited.virtualTotal, uint64_t(256) << 20);
    EXPECT_EQ(limited.virtualUsed, uint64_t(256) << 20);

    // An older kernel without MemAvailable gives no physical figures, and nothing garbled.
    const SMemoryStatus old = memoryStatusFrom("MemTotal: 1000 kB\n", "", 0);
    EXPECT_EQ(old.physicalTotal, 0u);
    EXPECT_EQ(old.physicalUsed, 0u);
}

// The real figures differ from one machine and moment to the next, so the checks are on relations
// between them rather than on values.
TEST(AboutBox, ThisMachinesFiguresKeepUsedWithinTotal)
{
    const SMemoryStatus s = readMemoryStatus();
    EXPECT_GT(s.physicalTotal, 0u);
    EXPECT_LE(s.physicalUsed, s.physicalTotal);
    EXPECT_GT(s.virtualUsed, 0u);
    EXPECT_LE(s.virtualUsed, s.virtualTotal);
    // No lower bound is set for the page file, since a machine without swap has a total of 0.
    EXPECT_LE(s.pageFileUsed, s.pageFileTotal);
}

TEST(AboutBox, ShowsPictureVersionAndMemoryRows)
{
    TFormAbout form;
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("バージョン情報"));
    // The picture takes the upper 320 of the 382 pixels, which leaves a strip of 62 below it.
    EXPECT_EQ(form.size(), QSize(382, 382));
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.BoxImage->geometry(), QRect(0, 0, 382, 320));

    // The picture is the program's own, copied unchanged.
    const QImage picture = QImage(QString::fromLatin1(kAboutPicturePath))
                               .convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(picture.isNull()) << "the picture is built into the program";
    ASSERT_EQ(QSize(form.Image().Width(), form.Image().Height()), QSize(382, 320));
    // QImage compares the format as well as the pixels, hence the conversion to ARGB32 above.
    EXPECT_EQ(form.Image().image(), picture);

    EXPECT_EQ(form.LblVersion->text(), QStringLiteral("Kavrin 5.1.04"));
    EXPECT_TRUE(form.LblVersion->font().bold());
    EXPECT_EQ(form.LblVersion->font().pixelSize(), 13);

    // The live figures are unknown here, so the shape of the text is matched: a number and unit on
    // both sides of the slash. The optional spaces allow for the padding of plain bytes.
    const QRegularExpression row(QStringLiteral("^ *[0-9.]+ [KMG]?B / *[0-9.]+ [KMG]?B$"));
    for (const QLabel *label : {form.LblPhys, form.LblVirtual, form.LblPageFile})
        EXPECT_TRUE(row.match(label->text()).hasMatch()) << label->text().toStdString();
    EXPECT_EQ(form.StaticPhys->text(), QString::fromUtf8("物理メモリ(使用/総量)"));

    // The values go in as used and total pairs, for physical memory, address space and page file
    // in turn. They replace the live figures, so the rows can be compared exactly, including the
    // padded 0 B of a machine without swap.
    form.showMemoryStatus({uint64_t(3) << 30, uint64_t(8) << 30, 4096, uint64_t(1) << 47, 0, 0});
    EXPECT_EQ(form.LblPhys->text(), QStringLiteral("3.00 GB / 8.00 GB"));
    EXPECT_EQ(form.LblVirtual->text(), QStringLiteral("4.00 KB / 131072.00 GB"));
    EXPECT_EQ(form.LblPageFile->text(), QStringLiteral("   0 B /    0 B"));
}

// The box is modal, so each dismissal has to be handed to a driver before the box opens and is run
// on the form while showAboutBox is still waiting.
TEST(AboutBox, EveryDismissalClosesWithOne)
{
    const struct
    {
        const char *name;
        std::function<void(TFormAbout &)> dismiss;
    } cases[] = {
        {"Enter", [](TFormAbout &f) { QTest::keyClick(&f, Qt::Key_Return); }},
        {"Esc", [](TFormAbout &f) { QTest::keyClick(&f, Qt::Key_Escape); }},
        {"click on the picture",
         [](TFormAbout &f) { QTest::mouseClick(&f, Qt::LeftButton, {}, QPoint(100, 100)); }},
        {"right click on a memory row",
         [](TFormAbout &f) {
             // The click is sent to the form itself at the row's centre, so it tests the form's
             // handling of the right button and not that of the label.
             QTest::mouseClick(&f, Qt::RightButton, {}, f.LblPhys->geometry().center());
         }},
        {"deactivation",
         [](TFormAbout &f) {
             // Sending the event directly makes the case independent of a window manager and of a
             // second window taking the focus.
             QEvent deactivate(QEvent::WindowDeactivate);
             QApplication::sendEvent(&f, &deactivate);
         }},
    };
    for (const auto &c : cases) {
        ScopedDialogDriver<TFormAbout> driver(c.dismiss);
        EXPECT_TRUE(showAboutBox()) << c.name;
        // A count of 1 shows that the result came from a box that really opened and was driven
        // once.
        EXPECT_EQ(driver.runs, 1);
    }
    // Left open (no dismissal), the runner answers Cancel: not a close by the user.
    ScopedDialogDriver<TFormAbout> idle([](TFormAbout &) {});
    EXPECT_FALSE(showAboutBox());
}

// A click outside the box would normally go to another widget. Grabbing the mouse on activation
// brings it to the form, where it can dismiss the box.
TEST(AboutBox, TakesEveryClickWhileActive)
{
    TFormAbout form;
    form.show();
    // The activation is sent by hand, because show() alone does not guarantee that the platform
    // activates the window.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&form, &activate);
    EXPECT_EQ(QWidget::mouseGrabber(), &form) << "a click outside must reach the box";
    // Closing has to give the mouse back, or later clicks in the program would still be directed
    // to the closed form.
    form.done(kavrin::mrOk);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}
