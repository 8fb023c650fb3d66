// File/Import from a scanner: the two dialogs the acquisition layer shows (the device list and the
// source's own dialog with its mode and resolution), the acquisition of one picture, and the main
// window's new document from it (TMainForm::newDocumentFromScanner, scanner_import.cpp).
#pragma once

#include "platform/scanner/scanner_acquire.h"

#include <QDialog>

#include <memory>
#include <vector>

class QComboBox;
class QListWidget;
class QPushButton;
class QSpinBox;
class TMTC;
class TTC;

// The device list: one row per device, the default one selected.
class TScannerDeviceDialog : public QDialog
{
  public:
    TScannerDeviceDialog(QWidget *owner, const std::vector<SScannerDevice> &devices,
                         const QString &current);
    // The device of the selected row (empty when none is).
    QString chosen() const;

    QListWidget *DeviceList = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

  private:
    std::vector<SScannerDevice> m_devices;
};

// The source's dialog: the scan mode and the resolution, then Scan or Cancel.
class TScannerSourceDialog : public QDialog
{
  public:
    TScannerSourceDialog(QWidget *owner, const SScannerSourceSettings &settings);
    // The settings as the controls hold them.
    SScannerSourceSettings settings() const;

    QComboBox *ModeBox = nullptr;
    // A list of resolutions, or a field for a range (only the one that applies is made).
    QComboBox *ResolutionBox = nullptr;
    QSpinBox *ResolutionEdit = nullptr;
    QPushButton *ScanBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

  private:
    SScannerSourceSettings m_settings;
};

// Each dialog shown through the program's modal routine; true on OK or Scan, values filled only
// then.
bool showScannerDeviceDialog(QWidget *owner, const std::vector<SScannerDevice> &devices,
                             QString &chosen);
bool showScannerSourceDialog(QWidget *owner, SScannerSourceSettings &settings);

// The window shown while the scanners are looked for (its object name, for tests).
inline constexpr const char *kScannerSearchWindowName = "scannerSearch";

// The dialogs above as the layer reaches them, installed for the life of the object (the
// previous ones back afterwards).
class CScopedScannerDialogs : public IScannerDialogs
{
  public:
    CScopedScannerDialogs();
    ~CScopedScannerDialogs() override;
    CScopedScannerDialogs(const CScopedScannerDialogs &) = delete;
    CScopedScannerDialogs &operator=(const CScopedScannerDialogs &) = delete;

    bool selectSource(QObject *owner, const std::vector<SScannerDevice> &devices,
                      QString &chosen) override;
    bool showSourceDialog(QObject *owner, SScannerSourceSettings &settings) override;
    // A window with a running bar and a Cancel button over the owner while the window's events
    // go on; false on Cancel.
    bool waitForDevices(QObject *owner, const std::function<bool()> &done) override;

  private:
    IScannerDialogs *m_previous = nullptr;
};

// Draws the image 1:1 into dc: its part from (sx, sy) of width x height pixels at (x, y), clipped
// to both; every pixel drawn is opaque. False when nothing could be drawn (the memory warning
// noted when its room could not be had).
bool dibDraw(TMTC &dc, int32_t x, int32_t y, int32_t width, int32_t height, TDib dib, int32_t sx,
             int32_t sy);

// Lets the user choose a scanner and scan: a new display canvas with the first image of the
// acquisition, or nullptr (cancelled, failed); std::bad_alloc when the canvas cannot be had. Every
// image of the acquisition is freed; the floating-point environment is the same afterwards.
std::unique_ptr<TTC> acquireScannerImage(QObject *owner);
