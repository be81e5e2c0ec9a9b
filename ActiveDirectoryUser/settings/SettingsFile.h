#pragma once

#include <QByteArray>
#include <QString>

#include "SafeFile.h"

// The bytes of a settings file, read and replaced without ever following a symbolic link,
// opening anything but a regular file, or creating a file anywhere but at the given path.
namespace qmad::settings {

// A settings file is a few lines; anything bigger is not ours and is left alone.
inline constexpr qint64 kMaxFileBytes = 1 << 20;

using FileRead = qmad::files::FileRead;

// Reads at most kMaxFileBytes + 1 bytes. A link, a folder, a FIFO, a device, a file over
// the limit or one that cannot be opened is Refused; a missing file is Missing.
FileRead readSettingsFile(const QString& path);

// Replaces the file with bytes: a new file in the same folder, written, flushed to the disk
// and renamed over the old one. Refused when the path is anything but a regular file or
// missing. On any failure the old file stays exactly as it was; reason says why.
bool replaceSettingsFile(const QString& path, const QByteArray& bytes, QString* reason);

// Makes the next replaceSettingsFile calls fail as if the disk reported this errno while
// writing (0 ends it). For tests where no small file system can be mounted.
inline void setWriteErrorForTesting(int error) {
    qmad::files::setWriteErrorForTesting(error);
}

}  // namespace qmad::settings
