/*
 * Turns fields into tab-separated report lines and gathers them in pending_. They are written to
 * the descriptor once 64 KiB have gathered, and the summary is written last, after a final flush.
 * The first failed write is kept in error_, and from then on every write call returns false
 * without writing.
 */
#include "ReportWriter.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

constexpr qsizetype kFlushBytes = 64 * 1024;

}  // namespace

QString reportField(const QString& text) {
    QString field = text;
    for (QChar& c : field) {
        const char16_t u = c.unicode();
        // Example: a tab (0x09) becomes U+2409, and a line feed (0x0A) becomes U+240A.
        if (u < 0x20)
            c = QChar(char16_t(0x2400 + u));
        else if (u == 0x7F)
            c = QChar(char16_t(0x2421));
        else if (u == 0x85 || u == 0x2028 || u == 0x2029)
            c = QChar(char16_t(0x2424));
    }
    return field;
}

bool ReportWriter::writeRow(const QStringList& fields) {
    if (!error_.isEmpty())
        return false;
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += QLatin1Char('\t');
        line += reportField(fields[i]);
    }
    // The summary's mark stays the summary's own.
    if (line.startsWith(QLatin1Char('#')))
        line[0] = QChar(char16_t(0xFF03));
    pending_ += line.toUtf8();
    pending_ += '\n';
    // Rows are flushed only once the buffer reaches kFlushBytes; a false here is the flush's
    // failure.
    return pending_.size() < kFlushBytes || flush();
}

bool ReportWriter::writeSummary(const QString& summary) {
    if (!flush())
        return false;
    pending_ = "# " + reportField(summary).toUtf8() + '\n';
    return flush();
}

bool ReportWriter::flush() {
    if (!error_.isEmpty())
        return false;
    const char* data = pending_.constData();
    qsizetype left = pending_.size();
    // write may take less than it was asked to; the loop goes on from where it stopped and retries
    // on EINTR.
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error_ = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        data += n;
        left -= n;
    }
    pending_.clear();
    return true;
}
