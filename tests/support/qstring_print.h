// Texts in test failures as text, for every test program that compares QStrings. One definition
// for all of them: a copy in another header would be a second definition of the same function.
#pragma once

#include <QString>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
