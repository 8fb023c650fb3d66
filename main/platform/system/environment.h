// The start-up environment of the process: locale, screens, clock and the folders the program
// works in. Read once at start by the application profile; every value has a sensible answer
// without a display.
#pragma once

#include <QByteArray>
#include <QLocale>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdint>

struct SStartupEnvironment
{
    uint32_t localeID = 0;   // the user's locale as a Windows locale identifier (0x0411 Japanese)
    uint32_t codePage = 0;   // the ANSI code page that goes with that locale (932 Japanese)
    bool platformNT = true;  // the program runs the paths of the NT family
    int32_t osVersion = 0;   // kernel major version * 100 + minor version
    double rtcFreq = 0;      // ticks per second of the monotonic clock
    double cpuClock = 0;     // processor clock in MHz, 0 when the system does not tell
    int32_t monitorNum = 1;  // number of screens, at least 1
    int32_t screenWidth = 0; // size of the primary screen in pixels
    int32_t screenHeight = 0;
    QString appPath;    // folder of the program file, without a trailing separator
    QString appName;    // the program file's name
    QString tmpPath;    // the user's temporary folder
    QString presetPath; // the preset folder (presetFolder())
    QString homePath;   // the user's home folder
};

// The product's name: message-box captions, the main window's caption and the file types of the
// open and save dialogs. The shell may set it at start-up, before any of these is shown.
extern QString gAppTitle;

// Screen size assumed when no screen can be asked (headless start, render mode).
inline constexpr int32_t kDefaultScreenWidth = 1920;
inline constexpr int32_t kDefaultScreenHeight = 1080;

SStartupEnvironment readStartupEnvironment();

// Gives the process a private runtime folder when XDG_RUNTIME_DIR is unset (a terminal without a
// login session, a container, a render job), so Qt neither complains nor shares one with others:
// $TMPDIR/kavrin-runtime-<uid>, made with mode 0700 and used only when it belongs to this user and
// no one else can enter it. Called before the Qt application object is made.
void ensureRuntimeFolder();

// Has the application object made next, and every thread Qt starts after it, run on Qt's own
// event dispatch, not GLib's: GLib ends the whole process when one of its own allocations fails,
// where the program is built to live through a shortage. The program and its tests both call it,
// so that the tests prove the dispatch the program runs on. Called before the Qt application
// object is made; it stays set for the program's life (each thread Qt starts reads it again), and
// the file dialogs are Qt's own, which need no GLib loop. The setting is the program's own: the
// programs it starts run on their own choice (setOwnEnvironment).
void useQtEventDispatch();

// The preset folder: $KAVRIN_DATA_DIR when set, else $XDG_DATA_HOME/Trevolt/Kavrin5e
// (~/.local/share when XDG_DATA_HOME is unset). Read anew on every call.
QString presetFolder();

// The program's own settings of its environment (its event dispatch, a runtime folder, the display
// platform it asks Qt for) are made through these two, which note first what the user started
// the program with: they are the program's, and no program it starts inherits them.
void setOwnEnvironment(const char *name, const QByteArray &value);
void unsetOwnEnvironment(const char *name);
// The environment the user started the program with: the present one, each of the program's own
// settings back as the user had it (unset when the user had none).
QProcessEnvironment userEnvironment();
// Starts program with arguments on its own (it outlives the program) in the user's environment
// (userEnvironment()); true when it started. Every program this one starts goes through here.
bool startUserProgram(const QString &program, const QStringList &arguments);

// Windows locale identifier of a locale: Japanese 0x0411, Korean 0x0412, Chinese 0x0804
// (simplified) or 0x0404 (traditional), English and the C locale 0x0409; any other locale has no
// identifier of its own here and gives LOCALE_CUSTOM_DEFAULT, 0x0C00.
uint32_t localeIdOf(const QLocale &locale);
// ANSI code page of a locale: Japanese 932, Korean 949, Chinese 936 (simplified) or 950
// (traditional), any other 1252.
uint32_t ansiCodePageOf(const QLocale &locale);
