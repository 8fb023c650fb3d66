// The test hook: with KAVRIN_UI_DUMP=FILE the program answers every box unseen (a question No,
// else Cancel, else OK), and once the first activation and its files are done and the loop
// idles it writes what the window shows to FILE (UTF-8, tab-separated lines) and its picture to
// FILE.png, then closes the normal way (when either cannot be written it ends with
// kUiDumpFailed instead).
#pragma once

#include <QString>

class QDialog;
class TMainForm;

// The program's exit status when the dump could not be written.
constexpr int kUiDumpFailed = 2;

// The dump file named by KAVRIN_UI_DUMP; empty when the hook is off.
QString uiDumpPath();
bool uiDumpActive();
// Installs the unseen boxes (each one is recorded for the dump).
void installUiDumpBoxes();
// A dialog shown while the hook is on: Cancel, unseen.
int uiDumpAnswerDialog(QDialog &dialog);
// The dump's text of the window.
QString uiDumpText(TMainForm &form);
// Writes FILE and FILE.png; false when either could not be written.
bool writeUiDump(TMainForm &form, const QString &path);
