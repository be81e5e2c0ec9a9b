#pragma once

#include <QString>

// A password file holds one line; anything longer is not a password file.
inline constexpr qint64 kMaxPasswordFileBytes = 4096;

// The first line of the file ("-": standard input), without its line end. A file must be a
// regular file (a link to one is followed) of at most kMaxPasswordFileBytes; standard input
// is read up to its first line end, at most that many bytes. False with the reason in `error`.
bool readPasswordFile(const QString& file, QString& password, QString& error);
