// One running instance per user: the first ordinary start listens on the instance channel; a later
// start asks it what it is, hands it its files (as absolute paths, in argument order), brings it
// to the front and ends. Render and viewer mode neither listen nor ask. The instance answers only
// when it can take files: until its main window is there, and while it asks whether it may quit,
// the requests wait.
#pragma once

#include "platform/system/instance.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

// The requests of the channel.
inline constexpr uint32_t kInstanceQuery = 1;
inline constexpr uint32_t kInstanceOpen = 2;
inline constexpr uint32_t kInstanceToFront = 3;

// Four characters read as one little-endian value: "QZ40" an ordinary instance, "QZVw" a viewer,
// "QZRe" a render.
inline constexpr uint32_t kAnswerNormal = 0x30345A51;
inline constexpr uint32_t kAnswerViewer = 0x77565A51;
inline constexpr uint32_t kAnswerRender = 0x65525A51;

// The results of the check.
inline constexpr int32_t kInstanceHandedOver = 1; // another instance has the files: end
inline constexpr int32_t kInstanceFirst = 0;       // this is the instance: go on
inline constexpr int32_t kInstanceNoServer = -1;   // the channel cannot be made: go on
inline constexpr int32_t kInstanceNoAnswer = -2;   // someone listens but is no instance: go on

// The server of this instance; null while there is none.
extern std::unique_ptr<instance::CInstanceServer> gInstanceServer;

// What the main window does with a handed-over file and with a request to come to the front.
// Until it is installed the server holds the requests of later starts: they wait for an instance
// that can open their files.
void installInstanceHost(std::function<void(const QString &path)> openPath,
                         std::function<void()> toFront);
void removeInstanceHost();

// While the program asks whether it may quit (or a close of it waits for a save, a load or a box
// to end), the requests of later starts wait for the answer.
// A quit that goes ahead leaves them untaken: they wait on until the program has ended, its
// settings saved, and the channel closes (releaseInstanceMutex); each of those starts then opens
// its files itself, or hands them to the instance that comes next. A quit refused lets them be
// answered, and their files open.
void beginQuitQuestion();
void endQuitQuestion(bool quitting);

// Runs at once the opens and calls to the front already answered and still queued for the event
// loop: a close about to go ahead shows first every file a start was told was taken.
void runAnsweredInstanceRequests();

// The query's answer: 0 for a wParam other than 0 or while no host is installed, else by mode.
uint32_t answerQuery(uint32_t wParam);
// Answers one request of the channel (the server's handler). Opens and the call to the front are
// queued in the order they came and run from the event loop, after the answer has gone; with no
// host to take them they are answered 0 (not taken).
uint32_t handleInstanceRequest(const instance::SInstanceFrame &frame);

// A path as the hand-over carries it (UTF-16LE) and back; the text ends at a null character.
QByteArray pathPayload(const QString &path);
QString pathOfPayload(const QByteArray &payload);

// The check. A lock beside the socket is held while a start decides: it connects and writes its
// requests, or finds nobody and listens; so two starts at once never both become the first nor
// remove each other's socket, and the files of starts made one after another reach the instance
// in that order. An ordinary instance gets the files (made absolute against this process's
// working folder) and the call to the front: 1 once it has taken them all. It is waited for, busy
// or not, as long as it keeps the connection open; a line on standard error says so when it has
// not answered for a few seconds. An instance that goes (it quits or ends) before it has taken
// them all leaves the rest to this start, which asks again: it hands them to the instance that
// came next, or becomes the instance itself (0; -1 when it cannot listen). Only a socket that is
// not there or that nobody listens on makes a start the instance: an instance whose queue of
// connections is full (a file manager opening many files at once while it is busy) is waited
// for, and its socket is never taken over. Of the starts left by an instance that went, the one
// made first becomes the next instance and the others hand their files to it, in the order they
// were made (instance::CStartOrder). Another answer to the query, another user listening on the
// socket (nothing is sent to it), or connections lost again and again with nothing taken, -2.
// untaken, when given, receives the files this process is left to open.
int32_t checkSingleInstance(const QStringList &files,
                            const QString &name = instance::instanceServerName(),
                            QStringList *untaken = nullptr);

// Closes this instance's server (its socket file goes).
void releaseInstanceMutex();
