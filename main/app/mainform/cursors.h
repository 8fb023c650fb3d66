// The program's 48 named cursors (numbers 5 to 53, 38 free), drawn by code: a small outline
// glyph of the tool beside a cross whose centre is the hot spot. Number 38 is the user's cursor
// file, which the main window reads when the preferences name one (TMainForm::loadCursorFile).
#pragma once

#include <QCursor>
#include <QString>

#include <cstdint>

// The resource name of cursor n ("CR_PENCIL" for 12); empty for a number that has none.
QString cursorResourceName(int32_t n);
// The cursor of number n: kCursorHidden a blank one, a named number its drawn cursor, anything
// else the arrow.
QCursor cursorShape(int32_t n);
