// Render and viewer mode, the headless main job: the first file on the command line replayed in a
// document window of its own with no main window, its outputs written by the window's render end,
// and the exit status made of the result code. A render has no window at all; a viewer shows the
// window maximised in a frame of its own and paces the replay as the profile says.
#pragma once

#include "app/startup/command_line.h"

#include <QString>

#include <cstdint>
#include <memory>

class CDrawWindowWidget;
class QMdiArea;
class TDrawWindow;

// How long a viewer waits for the window system to show its window.
constexpr int kViewerShowWaitMs = 2000;

// Runs the job for cmd once the libraries are initialised and the render settings applied;
// noDisplayWhy: why there is no display to show on (none set, or the one set cannot be reached),
// which a viewer refuses naming it; empty when there is one.
// Answers the exit status: 0 done, 9 an output failed, 10 the replay failed (also a missing
// file, a file that is no event file, a step that raised an exception, a switch the job cannot
// use, a viewer with no display, or no file at all), 12 the player refused the file for the image
// data it holds (this player replays recorded images, so it never does). Every failure is named
// on standard error with the file. Files after the first are refused with a line on standard
// error.
int32_t runRenderJob(const SCommandLine &cmd, const QString &noDisplayWhy = QString());

// The viewer's window: window maximised in area, area shown maximised, and the window system's
// events taken until area is on the screen at the size it is given (for at most
// kViewerShowWaitMs), so that what is placed in the view is placed for that size.
CDrawWindowWidget *showViewerWindow(QMdiArea &area, std::unique_ptr<TDrawWindow> window);
