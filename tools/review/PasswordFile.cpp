/*
 * Reads a password as the first line of a file or of standard input, dropping the line end and any
 * carriage returns left before it. A file goes through readRegularFile with the size limit, and
 * standard input is read byte by byte up to its first line end. The byte buffers that held the
 * password are overwritten with zeros once the text has been taken from them.
 */
#include "PasswordFile.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "SafeFile.h"

namespace {

// Byte by byte, so nothing after the line is taken from whoever feeds standard input.
bool readStandardInputLine(QByteArray& line, QString& error) {
    char c = 0;
    // A line of 4095 bytes still fits, its line end being the 4096th byte read; after 4096 bytes
    // with no line end the read fails.
    while (line.size() < kMaxPasswordFileBytes) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        // End of input without a line end counts as the whole line, so empty input gives an empty
        // password.
        if (n == 0 || c == '\n')
            return true;
        line += c;
    }
    error = QStringLiteral("no line end within %1 bytes").arg(kMaxPasswordFileBytes);
    return false;
}

}  // namespace

bool readPasswordFile(const QString& file, QString& password, QString& error) {
    QByteArray line;
    if (file == QLatin1String("-")) {
        if (!readStandardInputLine(line, error)) {
            line.fill('\0');
            error = QStringLiteral("cannot read the password from standard input: ") + error;
            return false;
        }
    } else {
        qmad::files::FileRead read =
            qmad::files::readRegularFile(file, kMaxPasswordFileBytes, qmad::files::Links::Follow);
        if (read.status != qmad::files::FileRead::Ok) {
            error = QStringLiteral("cannot read the password file %1: %2")
                        .arg(file, read.status == qmad::files::FileRead::Missing
                                       ? QString::fromLocal8Bit(std::strerror(ENOENT))
                                       : read.reason);
            return false;
        }
        const qsizetype end = read.bytes.indexOf('\n');
        line = end < 0 ? read.bytes : read.bytes.left(end);
        read.bytes.fill('\0');
    }
    // Strips the carriage returns that a file with CRLF line ends leaves behind.
    while (line.endsWith('\r'))
        line.chop(1);
    password = QString::fromUtf8(line);
    line.fill('\0');
    return true;
}
