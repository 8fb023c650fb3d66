// The scanner library's configuration for a test: SANE_CONFIG_DIR names one folder of the test
// program's own for the whole run (libsane reads the variable once per process), and each
// ScopedSaneConfig writes the chosen dll.conf and test.conf of tests/data/scanner/ into it, which
// libsane reads anew at every sane_init. The scanner layer is back in its start state and the
// API table is libsane's own afterwards.
#pragma once

#include "platform/scanner/sane_api.h"
#include "platform/scanner/scanner_acquire.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace sane_config {

// libsane unloads its backends at sane_exit. The test backend is kept loaded for the whole run, so
// that what it allocates is still named by its module: its reader thread, cancelled at the end of
// a scan, may lose its buffer, which the leak checker's suppressions then recognise
// (scripts/lsan.supp).
inline void keepTestBackendLoaded()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&sane_init), &info) || !info.dli_fname)
        return;
    const QString backend = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() +
                            QStringLiteral("/sane/libsane-test.so.1");
    (void)dlopen(QFile::encodeName(backend).constData(), RTLD_NOW | RTLD_NODELETE);
}

inline const QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    static const bool set = [] {
        // No trailing colon: the system's own configuration is not read.
        qputenv("SANE_CONFIG_DIR", dir.path().toLocal8Bit());
        keepTestBackendLoaded();
        return true;
    }();
    (void)set;
    return dir;
}

inline bool place(const char *fixture, const char *as)
{
    const QString target = folder().filePath(QString::fromLatin1(as));
    QFile::remove(target);
    return QFile::copy(QStringLiteral(KAVRIN_TEST_DATA "/scanner/") + QString::fromLatin1(fixture),
                       target);
}

} // namespace sane_config

class ScopedSaneConfig
{
  public:
    explicit ScopedSaneConfig(const char *dllConf = "dll.conf", const char *testConf = "test.conf")
    {
        EXPECT_TRUE(sane_config::place(dllConf, "dll.conf")) << dllConf;
        EXPECT_TRUE(sane_config::place(testConf, "test.conf")) << testConf;
        CScannerLayer::setDefaultSource(QString());
        reset();
    }
    ~ScopedSaneConfig()
    {
        reset();
        installSaneApi({});
        installScannerDialogs(nullptr);
    }
    ScopedSaneConfig(const ScopedSaneConfig &) = delete;
    ScopedSaneConfig &operator=(const ScopedSaneConfig &) = delete;

  private:
    static void reset()
    {
        CScannerLayer &layer = scannerLayer();
        while (layer.twainImageCount() > 0)
            layer.twainFreeImage(layer.twainImageAt(0));
        layer.setHideUI(false);
        layer.setSourceOverride(QString());
        layer.setPresetOptions({});
    }
};
