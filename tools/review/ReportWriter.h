#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The report on standard output: tab-separated rows, then the summary as the last line,
// every write checked. A row's fields never hold a tab or a line break (see reportField),
// and only the summary line starts with "#", so no stored text can shift a column or pass
// for the summary.
class ReportWriter {
public:
    explicit ReportWriter(int fd) : fd_(fd) {}

    // False once any write failed; error() says why.
    bool writeRow(const QStringList& fields);
    // Writes the summary line only after every row reached the output.
    bool writeSummary(const QString& summary);
    QString error() const { return error_; }

private:
    bool flush();

    int fd_;
    QByteArray pending_;
    QString error_;
};

// A field as the report writes it: control characters (tab, line breaks...) as their visible
// symbols (U+2400 + code, DEL U+2421; U+0085, U+2028 and U+2029 as U+2424), which no key of
// the 8-bit key column can hold.
QString reportField(const QString& text);
