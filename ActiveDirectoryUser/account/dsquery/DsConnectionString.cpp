/*
 * Builds and reads the provider's connection string. BuildDsConnectionString writes its eight
 * parts in a fixed order, passing each typed value through QuoteConnectionValue.
 * ParseDsConnectionString splits the text with splitParts and checks every key, and every fixed
 * value, against that same order. It then returns the password, the user ID and the data source.
 * Quoting and splitting follow one rule, so a value that holds ';', '=' or quotes reads back as it
 * was given.
 */
#include "DsConnectionString.h"

#include <QList>
#include <QPair>

#include "DsError.h"

namespace qmad::dsquery {

const char kDsDataSource[] = "Active Directory Provider";

namespace {

struct Part {
    QString key;
    QString value;
};

// An empty value stays bare ("Password=;"). Quoting is needed for ';', which would end the part,
// and for a leading quote, which the splitter would read as quoting. Blanks at either end need it
// too, because the splitter skips leading blanks.
bool needsQuotes(const QString& value) {
    if (value.isEmpty())
        return false;
    return value.contains(u';') || value.contains(u'"') || value.contains(u'\'') ||
           value.front().isSpace() || value.back().isSpace();
}

// Splits "key=value;key=value" by the OLE DB rules: a value may be enclosed in double or
// single quotes (the enclosing quote doubled inside); an unquoted value runs to the next ';'.
QList<Part> splitParts(const QString& text) {
    QList<Part> parts;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // A 1-based part number, used only in the error message.
    int index = 0;
    while (i < n) {
        ++index;
        const qsizetype eq = text.indexOf(u'=', i);
        const qsizetype semicolon = text.indexOf(u';', i);
        // A ';' before the next '=' means the part has no '='. For example, "Mode;Bind Flags=0"
        // fails at part 1.
        if (eq < 0 || (semicolon >= 0 && semicolon < eq))
            throw DsError(
                QStringLiteral("Invalid connection string: part %1 has no \"=\".").arg(index));
        Part part;
        // Only the key is trimmed. For the value, only leading spaces are dropped, and tabs are
        // not.
        part.key = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && text.at(i) == u' ')
            ++i;
        if (i < n && (text.at(i) == u'"' || text.at(i) == u'\'')) {
            const QChar quote = text.at(i++);
            bool closed = false;
            while (i < n) {
                if (text.at(i) == quote) {
                    // A doubled quote stands for one quote, so "a""b" gives a"b.
                    if (i + 1 < n && text.at(i + 1) == quote) {
                        part.value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                part.value += text.at(i++);
            }
            while (i < n && text.at(i) == u' ')
                ++i;
            // After the closing quote, only spaces may come before the ';' or the end. "ab"x;
            // throws, and the message names the key, never the value.
            if (!closed || (i < n && text.at(i) != u';'))
                throw DsError(
                    QStringLiteral("Invalid connection string: the quoted value of \"%1\" is not "
                                   "closed properly.")
                        .arg(part.key));
        } else {
            // The ';' found at the start of the part lies after its '=', so an unquoted value may
            // itself contain '=': "Password=a=b;" gives a=b.
            const qsizetype end = semicolon < 0 ? n : semicolon;
            part.value = text.mid(i, end - i);
            i = end;
        }
        // A ';' at the very end produces no empty extra part.
        if (i < n)
            ++i;  // the ';'
        parts.append(part);
    }
    return parts;
}

}  // namespace

// The value is always wrapped in double quotes, so only double quotes are doubled; a single quote
// inside needs no escape. For example, say "x" becomes "say ""x""".
QString QuoteConnectionValue(const QString& value) {
    if (!needsQuotes(value))
        return value;
    QString quoted = value;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString BuildDsConnectionString(const QString& password, const QString& userId,
                                const QString& dataSource) {
    // The part order here must match the expected list in ParseDsConnectionString.
    return QStringLiteral("Provider=ADsDSOObject;Password=") + QuoteConnectionValue(password) +
           QStringLiteral(";User ID=") + QuoteConnectionValue(userId) +
           QStringLiteral(";Encrypt Password=False;Data Source=") +
           QuoteConnectionValue(dataSource) + QStringLiteral(";Mode=Read;Bind Flags=0;ADSI Flag=1");
}

DsConnectionSettings ParseDsConnectionString(const QString& connectionString) {
    // Key and the value it must have (empty: any value).
    static const QList<QPair<QString, QString>> expected = {
        {QStringLiteral("Provider"), QStringLiteral("ADsDSOObject")},
        {QStringLiteral("Password"), {}},
        {QStringLiteral("User ID"), {}},
        {QStringLiteral("Encrypt Password"), QStringLiteral("False")},
        {QStringLiteral("Data Source"), {}},
        {QStringLiteral("Mode"), QStringLiteral("Read")},
        {QStringLiteral("Bind Flags"), QStringLiteral("0")},
        {QStringLiteral("ADSI Flag"), QStringLiteral("1")},
    };
    // The count is checked first, so parts.at(i) below is in range.
    const QList<Part> parts = splitParts(connectionString);
    if (parts.size() != expected.size())
        throw DsError(QStringLiteral("Invalid connection string: %1 parts instead of %2 "
                                     "(Provider, Password, User ID, Encrypt Password, Data "
                                     "Source, Mode, Bind Flags, ADSI Flag).")
                          .arg(parts.size())
                          .arg(expected.size()));
    DsConnectionSettings settings;
    for (int i = 0; i < expected.size(); ++i) {
        const Part& part = parts.at(i);
        const auto& [key, fixed] = expected.at(i);
        // Keys are matched by position and without regard to case, so swapping two parts fails
        // even when both are spelled right.
        if (part.key.compare(key, Qt::CaseInsensitive) != 0)
            throw DsError(QStringLiteral("Invalid connection string: part %1 must be \"%2\".")
                              .arg(i + 1)
                              .arg(key));
        // Fixed values are trimmed and compared without case, so "Mode=read " passes.
        if (!fixed.isEmpty() && part.value.trimmed().compare(fixed, Qt::CaseInsensitive) != 0)
            throw DsError(QStringLiteral("Invalid connection string: \"%1\" must be \"%2\".")
                              .arg(key, fixed));
    }
    // The indexes follow the expected order: 1 is Password, 2 is User ID and 4 is Data Source.
    // These values are not trimmed.
    settings.password = parts.at(1).value;
    settings.userId = parts.at(2).value;
    settings.dataSource = parts.at(4).value;
    return settings;
}

}  // namespace qmad::dsquery
