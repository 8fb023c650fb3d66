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
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sane_config {

inline const QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    static const bool set = [] {
        // No trailing colon: the system's own configuration is not read.
        qputenv("SANE_CONFIG_DIR", dir.path().toLocal8Bit());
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
