#pragma once

#include <QByteArray>
#include <QString>

// Reading and replacing whole files without following a symbolic link where it matters,
// opening anything but a regular file, or leaving a half-written file behind.
namespace qmad::files {

struct FileRead {
    enum Status { Ok, Missing, Refused };
    Status status = Missing;
    QByteArray bytes;  // Ok: the whole file
    QString reason;    // Refused: why, for the log and messages (never the contents)
};

enum class Links {
    Refuse,  // a symbolic link at the path is refused
    Follow,  // it is followed, and what it points at must still be a regular file
};

// Reads at most maxBytes + 1 bytes. A folder, a FIFO, a device, a file over maxBytes or one
// that cannot be opened is Refused (a FIFO never blocks the open); a missing file is Missing.
FileRead readRegularFile(const QString& path, qint64 maxBytes, Links links = Links::Refuse);

// Why the path cannot be replaced ("not a plain file (a FIFO)", ...), or empty when it is
// a regular file or missing. replaceFile asks the same.
QString replaceRefusal(const QString& path);

// Replaces the file with bytes: a new file in the same folder, written, flushed to the disk
// and renamed over the old one. Refused when the path is anything but a regular file or
// missing (a link is never followed, not even a dangling one). On any failure the old file
// stays exactly as it was and no new file is left behind; reason says why.
bool replaceFile(const QString& path, const QByteArray& bytes, QString* reason);

// Makes the next replaceFile calls fail as if the disk reported this errno while writing
// (0 ends it). For tests where no small file system can be mounted.
void setWriteErrorForTesting(int error);

}  // namespace qmad::files
