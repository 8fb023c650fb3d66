// The about box ("バージョン情報"): a frameless, always-on-top window with the program's picture,
// its name and version, and how much of the machine's memory is in use. Any key of Enter or
// Esc, any click (inside or outside it) and the loss of activation close it with result 1.
#pragma once

#include "ui/forms/base_forms.h"
#include "ui/graphics/memory_graphic.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class QLabel;
class TDialogPaintBox;

// Used and total bytes of the three kinds of memory the box shows; used never exceeds total.
struct SMemoryStatus
{
    uint64_t physicalUsed = 0, physicalTotal = 0;
    uint64_t virtualUsed = 0, virtualTotal = 0;
    uint64_t pageFileUsed = 0, pageFileTotal = 0;
};

// Physical: MemTotal - MemAvailable of MemTotal; virtual: this process's VmSize of its
// address-space limit (2^47 without one); page file: swap in use of the swap there is.
// Read from /proc, with sysinfo(2) when /proc/meminfo gives no figures.
SMemoryStatus readMemoryStatus();
// The same from the texts of /proc/meminfo and /proc/self/status and the address-space limit
// (0: none). Figures missing from meminfo stay 0.
SMemoryStatus memoryStatusFrom(const QByteArray &meminfo, const QByteArray &processStatus,
                               uint64_t addressSpaceLimit);

// "%4.2f GB" from 2^30 bytes, "%4d B" below 1024, "%4.2f KB" below 2^20, else "%4.2f MB".
QString formatMemorySize(uint64_t bytes);
// "<used> / <total>", both through formatMemorySize.
QString formatMemoryRow(uint64_t used, uint64_t total);

// The path of the box's picture among the program's resources.
inline constexpr const char *kAboutPicturePath = ":/kavrin/about.png";

class TFormAbout : public TDialogBaseForm
{
  public:
    explicit TFormAbout(QWidget *owner = nullptr);

    static constexpr int kClientWidth = 382;
    static constexpr int kClientHeight = 382;
    static constexpr int kImageHeight = 320;

    TDialogPaintBox *BoxImage = nullptr;
    QLabel *LblVersion = nullptr;
    QLabel *StaticPhys = nullptr, *LblPhys = nullptr;
    QLabel *StaticVirtual = nullptr, *LblVirtual = nullptr;
    QLabel *StaticPageFile = nullptr, *LblPageFile = nullptr;

    const TMemoryGraphic &Image() const { return FImage; }
    // Shows the three memory rows of status.
    void showMemoryStatus(const SMemoryStatus &status);

    void done(int r) override;

  protected:
    bool event(QEvent *ev) override;
    void keyPressEvent(QKeyEvent *ev) override;
    void mousePressEvent(QMouseEvent *ev) override;
    void paintEvent(QPaintEvent *ev) override;

  private:
    void loadPicture();
    void BoxImagePaint(QPainter &painter);

    TMemoryGraphic FImage;
};

// Shows the about box; true when it closed with result 1.
bool showAboutBox();
