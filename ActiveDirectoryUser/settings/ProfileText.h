#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// The classic profile format: "[Section]" header lines and "Key=value" lines, where a value
// is the rest of the line with no escaping at all (a server "SRV\SQLEXPRESS" is stored as is).
// Sections and keys match without regard to case; blanks around names and values are dropped
// and one pair of enclosing quotes (single or double) is stripped from a value, as the
// Windows profile service does. CR, LF and CR LF all end a line. A line is read as UTF-8, a
// line that is not valid UTF-8 as Windows-1252 (files written on Windows); new text is UTF-8.
namespace qmad::settings {

// Why these bytes cannot be settings text (NUL or other binary bytes, UTF-16); empty when
// they can. Such a file reads as empty and is never rewritten.
QString unreadableTextReason(const QByteArray& bytes);

class ProfileText {
public:
    explicit ProfileText(const QByteArray& bytes = {});

    // The value of the first key of that name in the first section of that name.
    std::optional<QString> value(const QString& section, const QString& key) const;
    // Every key of the section, spelled as in the file, in file order; of keys that differ
    // only in case the first one counts.
    QList<QPair<QString, QString>> section(const QString& section) const;

    // Sets one value, adding the key (after the section's last line) or the section (at the
    // end) as needed and keeping every other line and the file's line ends as they were.
    // A name or value is cut at its first line break, so it can never add lines of its own.
    // False when the section or key name is empty.
    bool setValue(const QString& section, const QString& key, const QString& value);

    QByteArray bytes() const;

private:
    enum class Kind { Section, KeyValue, Other };
    struct Line {
        QByteArray content;     // without its line end
        QByteArray terminator;  // "\r\n", "\n", "\r" or "" (last line)
        Kind kind = Kind::Other;
        QString name;  // section name or key
        QString value;
    };
    struct Range {
        int header = -1;  // -1: no such section
        int end = -1;
    };

    static Line parse(const QByteArray& content, const QByteArray& terminator);
    Range find(const QString& section) const;
    QByteArray lineEnd() const;

    QByteArray bom_;
    QList<Line> lines_;
};

}  // namespace qmad::settings
