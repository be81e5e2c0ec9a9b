#include "IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QVector>

#include "SettingsFile.h"
#include "Windows1252Codec.h"

namespace qmad::app {

namespace {

// A settings file is a few lines; anything bigger is not ours and is left alone.
constexpr qint64 kMaxFileBytes = 1 << 20;
constexpr int kReadLimit = 79;

struct RawLine {
    QByteArray content;     // without its line end
    QByteArray terminator;  // "\r\n", "\n" or "" (last line)
};

enum class LineKind { Section, KeyValue, Other };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QString name;  // section name or key
    QString value;
};

// Reads the whole file. Returns false when it exists but cannot be used; a missing file
// is fine and empty.
bool loadFile(const QString& path, QByteArray& bytes) {
    bytes.clear();
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    if (!info.isFile() || info.size() > kMaxFileBytes)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.read(kMaxFileBytes + 1);
    return bytes.size() <= kMaxFileBytes;
}

QVector<RawLine> splitLines(const QByteArray& bytes) {
    QVector<RawLine> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', start);
        if (nl < 0) {
            lines.append({bytes.mid(start), QByteArray()});
            break;
        }
        if (nl > start && bytes.at(nl - 1) == '\r')
            lines.append({bytes.mid(start, nl - 1 - start), QByteArrayLiteral("\r\n")});
        else
            lines.append({bytes.mid(start, nl - start), QByteArrayLiteral("\n")});
        start = nl + 1;
    }
    return lines;
}

QString decodeLine(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return FromWindows1252(std::string(bytes.constData(), size_t(bytes.size())));
}

ParsedLine parseLine(const QByteArray& bytes) {
    ParsedLine parsed;
    const QString text = decodeLine(bytes);
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(u'[')) {
        const qsizetype close = trimmed.indexOf(u']');
        parsed.kind = LineKind::Section;
        parsed.name = (close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1)).trimmed();
        return parsed;
    }
    if (trimmed.startsWith(u';') || trimmed.startsWith(u'#'))
        return parsed;
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return parsed;
    parsed.name = text.left(eq).trimmed();
    if (parsed.name.isEmpty())
        return parsed;
    parsed.kind = LineKind::KeyValue;
    parsed.value = text.mid(eq + 1).trimmed();
    return parsed;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Lines [first, end) of the first section of that name; first == -1 when there is none.
struct SectionRange {
    int header = -1;
    int end = -1;
};

SectionRange findSection(const QVector<RawLine>& lines, const QVector<ParsedLine>& parsed,
                         const QString& section) {
    SectionRange range;
    for (int i = 0; i < lines.size(); ++i) {
        if (parsed[i].kind != LineKind::Section)
            continue;
        if (range.header >= 0) {
            range.end = i;
            return range;
        }
        if (sameName(parsed[i].name, section))
            range.header = i;
    }
    if (range.header >= 0)
        range.end = int(lines.size());
    return range;
}

QVector<ParsedLine> parseAll(const QVector<RawLine>& lines) {
    QVector<ParsedLine> parsed;
    parsed.reserve(lines.size());
    for (const RawLine& line : lines)
        parsed.append(parseLine(line.content));
    return parsed;
}

// A NUL ends the text, as it ends the Windows service's buffer.
QString cutAtNul(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

QString limitLength(const QString& text, int limit) {
    if (limit < 0 || text.size() <= limit)
        return text;
    qsizetype n = limit;
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;  // never split a character in two
    return text.left(n);
}

// A name or value never spans lines: everything from the first line break on is dropped.
QString singleLine(const QString& text) {
    const qsizetype cut = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    return cut < 0 ? text : text.left(cut);
}

}  // namespace

QString iniFilePath() {
    return SettingsFilePath();
}

QString readProfileString(const QString& path, const QString& section, const QString& key,
                          const QString& defaultValue, int limit) {
    QByteArray bytes;
    QString result = defaultValue;
    if (loadFile(path, bytes)) {
        const QVector<RawLine> lines = splitLines(bytes);
        const QVector<ParsedLine> parsed = parseAll(lines);
        const SectionRange range = findSection(lines, parsed, section);
        for (int i = range.header + 1; range.header >= 0 && i < range.end; ++i) {
            if (parsed[i].kind == LineKind::KeyValue && sameName(parsed[i].name, key)) {
                result = parsed[i].value;
                break;
            }
        }
    }
    return limitLength(cutAtNul(result), limit);
}

QMap<QString, QString> readProfileSection(const QString& path, const QString& section) {
    QMap<QString, QString> values;
    QByteArray bytes;
    if (!loadFile(path, bytes))
        return values;
    const QVector<RawLine> lines = splitLines(bytes);
    const QVector<ParsedLine> parsed = parseAll(lines);
    const SectionRange range = findSection(lines, parsed, section);
    QStringList seen;
    for (int i = range.header + 1; range.header >= 0 && i < range.end; ++i) {
        const ParsedLine& line = parsed[i];
        if (line.kind != LineKind::KeyValue || seen.contains(line.name, Qt::CaseInsensitive))
            continue;
        seen.append(line.name);
        values.insert(line.name, cutAtNul(line.value));
    }
    return values;
}

bool writeProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value) {
    QByteArray bytes;
    if (!loadFile(path, bytes))
        return false;  // never rewrite a file we could not read whole

    const QString cleanSection = singleLine(section).trimmed();
    const QString cleanKey = singleLine(key).trimmed();
    if (cleanSection.isEmpty() || cleanKey.isEmpty())
        return false;
    const QByteArray keyLine = (cleanKey + u'=' + singleLine(value).trimmed()).toUtf8();
    const QByteArray eol = bytes.contains("\r\n") ? QByteArrayLiteral("\r\n")
                           : bytes.contains('\n') ? QByteArrayLiteral("\n")
                                                  : QByteArrayLiteral("\r\n");

    QVector<RawLine> lines = splitLines(bytes);
    const QVector<ParsedLine> parsed = parseAll(lines);
    const SectionRange range = findSection(lines, parsed, section.trimmed());

    auto insertLine = [&](int at, const QByteArray& content) {
        if (at > 0 && lines[at - 1].terminator.isEmpty())
            lines[at - 1].terminator = eol;
        lines.insert(at, RawLine{content, eol});
    };

    if (range.header < 0) {
        insertLine(int(lines.size()), '[' + cleanSection.toUtf8() + ']');
        insertLine(int(lines.size()), keyLine);
    } else {
        int keyAt = -1;
        int lastContent = range.header;
        for (int i = range.header + 1; i < range.end; ++i) {
            if (parsed[i].kind == LineKind::KeyValue && sameName(parsed[i].name, cleanKey)) {
                keyAt = i;
                break;
            }
            if (!lines[i].content.trimmed().isEmpty())
                lastContent = i;
        }
        if (keyAt >= 0)
            lines[keyAt].content = keyLine;
        else
            insertLine(lastContent + 1, keyLine);
    }

    QByteArray out;
    out.reserve(bytes.size() + keyLine.size() + 64);
    for (const RawLine& line : lines)
        out += line.content + line.terminator;

    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(out) != out.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace qmad::app

QString ReadIniString(const QString& section, const QString& key, const QString& defaultValue) {
    return qmad::app::readProfileString(qmad::app::iniFilePath(), section, key, defaultValue,
                                        qmad::app::kReadLimit);
}

void WriteIniString(const QString& section, const QString& key, const QString& value) {
    PrepareSettingsFolder();
    qmad::app::writeProfileString(qmad::app::iniFilePath(), section, key, value);
}

QMap<QString, QString> ReadIniSection(const QString& section) {
    return qmad::app::readProfileSection(qmad::app::iniFilePath(), section);
}
