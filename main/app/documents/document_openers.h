// The open dialogs the main window's open commands run unless a test replaces them
// (TMainForm::runOpenFileDialog, runOpenEventDialog). The openers themselves are members of
// TMainForm (main_form.h).
#pragma once

#include <QString>

// The image open dialog at the profile's load folder with its filter index; both follow the
// choice. True when a file was chosen.
bool defaultOpenFileDialog(QString &path);
// The event-file open dialog at folder with the profile's event filter index; stopped receives
// the state of its box that opens the replay paused. folder follows the choice.
bool defaultOpenEventDialog(QString &path, bool &stopped, QString &folder);
