// The other PSD readers and writers the tests check our files against: ImageMagick 6's command
// line and psd-tools under the system Python, both installed by scripts/peers. A test that needs a
// peer starts with KAVRIN_NEED_PEER(...): without the peer it is skipped on a developer's machine,
// but where KAVRIN_REQUIRE_PEERS=1 (CI, which installs them) the missing peer fails the test, so no
// peer test goes quietly unrun there.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QtGlobal>

namespace peers {

inline bool haveImageMagick()
{
    return !QStandardPaths::findExecutable("identify-im6.q16").isEmpty() &&
           !QStandardPaths::findExecutable("convert-im6.q16").isEmpty();
}

inline bool havePsdTools()
{
    QProcess p;
    p.start("/usr/bin/python3", {"-c", "import psd_tools"});
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline bool required()
{
    return qEnvironmentVariableIntValue("KAVRIN_REQUIRE_PEERS") != 0;
}

} // namespace peers

#define KAVRIN_NEED_PEER(have, what)                                                               \
    do {                                                                                           \
        if (!(have)) {                                                                             \
            if (peers::required())                                                                 \
                FAIL() << what << " is not installed, and KAVRIN_REQUIRE_PEERS is set";            \
            GTEST_SKIP() << what << " is not installed (scripts/peers)";                           \
        }                                                                                          \
    } while (false)
