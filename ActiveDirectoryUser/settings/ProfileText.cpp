/*
 * Parses profile text into Line records that keep each line's raw bytes and line end beside its
 * decoded kind, name and value, so bytes() gives the file back unchanged except for lines that
 * setValue replaced or added. The constructor splits on CR, LF or CR LF and parse() classifies
 * each line; find() turns a section name into a line range that value(), section() and setValue()
 * all search. Name matching ignores case and the first match wins. New lines are written as UTF-8
 * with the file's first line end. unreadableTextReason is the check callers run on raw bytes
 * before building a ProfileText.
 */
#include "ProfileText.h"

#include <QStringDecoder>
#include <algorithm>

#include "Windows1252Codec.h"

namespace qmad::settings {

namespace {

// A leading mark is kept in bom_ and written back by bytes(); it never becomes part of the first
// line.
const QByteArray kUtf8Bom("\xEF\xBB\xBF");

QString decodeLine(const QByteArray& bytes) {
    // A stateless decoder per line keeps an error in one line from affecting the next; a line with
    // any invalid sequence is decoded wholly as Windows-1252, never partly.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? FromWindows1252(bytes.toStdString()) : text;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One pair of enclosing quotes goes, as GetPrivateProfileString drops it.
QString unquote(const QString& value) {
    // Example: "abc" in double quotes gives abc; a text that opens with a single quote and closes
    // with a double quote is kept, as is a lone quote character (size below 2).
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// A value that would lose its own enclosing quotes on reading gets one more pair.
QString quoteForWriting(const QString& value) {
    // Example: a value that is x in double quotes would read back as plain x, so it is written
    // with another pair; reading then strips only the outer pair and gets the value back.
    return unquote(value) == value ? value : u'"' + value + u'"';
}

// A written value, section or key ends at a line break, or at a NUL, which would make the
// whole file unreadable.
QString singleLine(const QString& text) {
    // Example: "a", CR, LF, "b" gives "a"; a text with no break or NUL is kept whole.
    const auto end = std::find_if(text.cbegin(), text.cend(), [](QChar c) {
        return c == u'\r' || c == u'\n' || c.unicode() == 0;
    });
    return text.left(end - text.cbegin());
}

}  // namespace

QString unreadableTextReason(const QByteArray& bytes) {
    // UTF-16 is recognised only by its byte-order mark; text without one is caught by the NUL
    // check below.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return QStringLiteral("UTF-16 text");
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0)
            return QStringLiteral("binary (NUL bytes)");
        // Tab, line ends, form feed and the old end-of-file mark are text; other control
        // bytes are not.
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != '\v' && b != 0x1A)
            return QStringLiteral("binary (control bytes)");
    }
    return {};
}

ProfileText::ProfileText(const QByteArray& bytes) {
    qsizetype start = 0;
    if (bytes.startsWith(kUtf8Bom)) {
        bom_ = kUtf8Bom;
        start = kUtf8Bom.size();
    }
    const qsizetype n = bytes.size();
    // When the file ends with a line end, start reaches n and no empty last line is added: "a" CR
    // LF "b" gives "a" ending in CR LF and "b" with an empty terminator.
    while (start < n) {
        qsizetype end = start;
        while (end < n && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        QByteArray terminator;
        if (end < n) {
            // CR LF counts as one line end, but LF followed by CR gives two lines, each ending in
            // one byte.
            terminator = (bytes[end] == '\r' && end + 1 < n && bytes[end + 1] == '\n')
                             ? QByteArrayLiteral("\r\n")
                             : QByteArray(1, bytes[end]);
        }
        lines_.append(parse(bytes.mid(start, end - start), terminator));
        start = end + terminator.size();
    }
}

ProfileText::Line ProfileText::parse(const QByteArray& content, const QByteArray& terminator) {
    Line line;
    line.content = content;
    line.terminator = terminator;
    const QString text = decodeLine(content);
    const QString trimmed = text.trimmed();
    // A missing "]" takes the rest of the line as the name; text after "]" is ignored: "[ Db ] x"
    // gives Db.
    if (trimmed.startsWith(u'[')) {
        const qsizetype close = trimmed.indexOf(u']');
        line.kind = Kind::Section;
        line.name = (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed();
        return line;
    }
    // Only a ; or # as the first non-blank character makes a comment; the same character later in
    // a line stays part of the value.
    if (trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
        return line;
    // The split is at the first "=", so a key never contains one but a value can: "a = b = c"
    // gives key a and value "b = c".
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return line;
    line.name = text.left(eq).trimmed();
    // A line such as "=x" stays Other: lookups never see it and setValue never replaces it.
    if (line.name.isEmpty())
        return line;
    line.kind = Kind::KeyValue;
    line.value = unquote(text.mid(eq + 1).trimmed());
    return line;
}

ProfileText::Range ProfileText::find(const QString& section) const {
    Range range;
    for (int i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Kind::Section)
            continue;
        // Testing the open range before the name means the search ends at the very next header, so
        // only the first section of a name counts; a later one with the same name is never
        // searched or written.
        if (range.header >= 0) {
            range.end = i;
            return range;
        }
        if (sameName(lines_[i].name, section))
            range.header = i;
    }
    if (range.header >= 0)
        range.end = int(lines_.size());
    return range;
}

std::optional<QString> ProfileText::value(const QString& section, const QString& key) const {
    const Range range = find(section);
    // A header of -1 stops the loop before its first step, so a missing section gives nullopt.
    for (int i = range.header + 1; range.header >= 0 && i < range.end; ++i) {
        if (lines_[i].kind == Kind::KeyValue && sameName(lines_[i].name, key))
            return lines_[i].value;
    }
    return std::nullopt;
}

QList<QPair<QString, QString>> ProfileText::section(const QString& section) const {
    QList<QPair<QString, QString>> values;
    QStringList seen;
    const Range range = find(section);
    for (int i = range.header + 1; range.header >= 0 && i < range.end; ++i) {
        const Line& line = lines_[i];
        // Keys differing only in case are skipped after the first, using the spelling seen first.
        if (line.kind != Kind::KeyValue || seen.contains(line.name, Qt::CaseInsensitive))
            continue;
        seen.append(line.name);
        values.append({line.name, line.value});
    }
    return values;
}

QByteArray ProfileText::lineEnd() const {
    // Example: a file using LF gets LF on new lines; an empty file, or one line without an ending,
    // falls back to CR LF.
    for (const Line& line : lines_) {
        if (!line.terminator.isEmpty())
            return line.terminator;
    }
    return QByteArrayLiteral("\r\n");
}

bool ProfileText::setValue(const QString& section, const QString& key, const QString& value) {
    // Each name is cut at its first break before trimming: "Db", CR, LF, "x" gives "Db".
    const QString cleanSection = singleLine(section).trimmed();
    const QString cleanKey = singleLine(key).trimmed();
    if (cleanSection.isEmpty() || cleanKey.isEmpty())
        return false;
    const QByteArray keyLine =
        (cleanKey + u'=' + quoteForWriting(singleLine(value).trimmed())).toUtf8();
    const QByteArray eol = lineEnd();

    // A last line without an ending gets eol first, or bytes() would join it with the new line;
    // the new line always ends in eol.
    auto insertLine = [&](int at, const QByteArray& content) {
        if (at > 0 && lines_[at - 1].terminator.isEmpty())
            lines_[at - 1].terminator = eol;
        lines_.insert(at, parse(content, eol));
    };

    const Range range = find(cleanSection);
    if (range.header < 0) {
        // A new section goes at the end of the file, after its final line.
        insertLine(int(lines_.size()), '[' + cleanSection.toUtf8() + ']');
        insertLine(int(lines_.size()), keyLine);
        return true;
    }
    // lastContent follows the last non-blank line, comments included, so the key goes before
    // trailing blank lines: header 0, key 1, blank 2, next header 3 gives an insert at 2.
    int lastContent = range.header;
    for (int i = range.header + 1; i < range.end; ++i) {
        if (lines_[i].kind == Kind::KeyValue && sameName(lines_[i].name, cleanKey)) {
            // Only the first matching key is replaced and it keeps its own line end; later
            // duplicates stay as they were.
            lines_[i] = parse(keyLine, lines_[i].terminator);
            return true;
        }
        if (!lines_[i].content.trimmed().isEmpty())
            lastContent = i;
    }
    insertLine(lastContent + 1, keyLine);
    return true;
}

QByteArray ProfileText::bytes() const {
    // The mark goes first, then each line's content and ending in order, so an unchanged file
    // gives its input bytes back.
    QByteArray out = bom_;
    for (const Line& line : lines_)
        out += line.content + line.terminator;
    return out;
}

}  // namespace qmad::settings
