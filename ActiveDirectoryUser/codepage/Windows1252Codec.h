#pragma once

#include <QString>
#include <stdexcept>
#include <string>

// Strict conversion between Unicode and the 8-bit Windows-1252 texts the products
// encipher. A character the code page cannot hold is refused, never replaced.

class EWindows1252Error : public std::runtime_error {
public:
    explicit EWindows1252Error(const QString& text);
    QString text() const { return QString::fromUtf8(what()); }
};

// Throws EWindows1252Error naming the first character that has no Windows-1252 byte.
std::string ToWindows1252(const QString& text);

// The text as a varchar column of a Latin1 (1252) collation stores it: each UTF-16 unit the
// code page cannot hold becomes "?", as SQL Server converts it.
QString FitToWindows1252(const QString& text);

// Every byte has a character (the five unassigned bytes map to the C1 controls of the
// same value, as Windows does), so this never fails and round-trips through ToWindows1252.
QString FromWindows1252(const std::string& bytes);
