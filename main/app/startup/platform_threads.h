// The threads Qt starts for the display, known at start-up. Qt starts them where their failure is
// only a warning line: the display's event reader, started with the application, leaves a window
// that is never painted and never closes; the session bus's thread, started when the first widget
// asks for the accessibility bridge, leaves the program waiting for it for ever. Both are started
// here, before the program takes files from later starts or makes a widget, and a failure ends
// the start with its status and the program's own line.
#pragma once

// Keeps Qt's line for a thread it could not start off standard error (the failure is handled
// where it matters, and said in the program's own line) and counts such failures, process-wide.
// Called before the application is made.
void noteQtThreadStartFailures();
// How many thread starts Qt said it could not make since noteQtThreadStartFailures.
int qtThreadStartFailures();

// Starts the session bus's thread (on a thread of its own, which waits for it as the bridge
// would) when the platform asks for the accessibility bridge, and answers whether it runs: false
// when it or the thread asking could not be started. The program must then end at once and
// without the usual clean-up (endAtOnce): the thread asking waits for ever, and would wake in
// the middle of the bus's tear-down. True on a platform with no bridge.
bool startSessionBusThread();

// Ends the process with status, standard error written out, running no clean-up.
[[noreturn]] void endAtOnce(int status);
