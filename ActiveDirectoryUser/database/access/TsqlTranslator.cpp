/*
 * Turns the T-SQL text the tool sends into SQLite statements. toSqlite first checks forms that
 * must be the whole text (sp_databases, SAVE and ROLLBACK TRANSACTION) and the application-lock
 * call, answering each directly. Any other text goes through normalise (owner prefixes, N''
 * prefixes, server functions and paging), is cut by splitTopLevel at top-level semicolons, loses
 * its comments, and each piece is run through ALTER TABLE ... ADD or CREATE TABLE translation or
 * passed on as it stands. skipQuoted is the scanner all of these share, so a ";", "," or "dbo."
 * inside a literal, bracketed name or comment is never touched. Column rewriting can throw DbError
 * where SQLite cannot mirror an identity or key column.
 */
#include "TsqlTranslator.h"

#include "DbError.h"
#include "ServerTextRules.h"

#include <QRegularExpression>

namespace qmad::db::tsql {

namespace {

// Moves `i` past a literal, bracketed name or comment starting at `i`; returns false when
// nothing of the kind starts there.
bool skipQuoted(const QString& s, qsizetype& i) {
    // The caller must keep `i` below s.size(); `c` is read before any bounds check.
    const qsizetype n = s.size();
    const QChar c = s[i];
    if (c == u'\'' || c == u'"' || c == u'[') {
        const QChar close = c == u'[' ? QChar(u']') : c;
        ++i;
        while (i < n) {
            if (s[i] == close) {
                // A doubled closing character is an escaped one and scanning goes on: in 'it''s'
                // the loop steps over '' and stops at the last quote, and "]]" inside [...] works
                // the same way.
                if (i + 1 < n && s[i + 1] == close) {
                    i += 2;
                    continue;
                }
                ++i;
                return true;
            }
            ++i;
        }
        // An unterminated literal or name runs to the end of the text: `i` becomes n and the
        // caller still treats it as one quoted piece.
        return true;
    }
    if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
        // The newline itself is not consumed, so it stays in the text as ordinary code after the
        // comment.
        while (i < n && s[i] != u'\n') {
            ++i;
        }
        return true;
    }
    if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
        const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
        // An unclosed block comment swallows the rest of the text.
        i = end < 0 ? n : end + 2;
        return true;
    }
    return false;
}

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// The server functions and clauses the tool uses that SQLite spells otherwise: the server's
// UTC time (as ISO 8601 text with milliseconds), the session's login (none: the embedded
// engine has no logins) and a page of an ordered result.
QString translateFunctions(QString code) {
    // Each pattern is compiled once, on first use, and then shared by every call.
    static const QRegularExpression utcNow(QStringLiteral(R"(\bSYSUTCDATETIME\s*\(\s*\))"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression login(QStringLiteral(R"(\bSUSER_SNAME\s*\(\s*\))"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression page(
        QStringLiteral(
            R"(\bOFFSET\s+(\d+)\s+ROWS?\s+FETCH\s+(?:NEXT|FIRST)\s+(\d+)\s+ROWS?\s+ONLY\b)"),
        QRegularExpression::CaseInsensitiveOption);
    // "%f" gives seconds with their fractional part (SS.SSS), which supplies the milliseconds.
    code.replace(utcNow, QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"));
    code.replace(login, QStringLiteral("NULL"));
    // The captures swap places: "OFFSET 20 ROWS FETCH NEXT 10 ROWS ONLY" becomes "LIMIT 10 OFFSET
    // 20". Only literal digits match, so a page given by parameters stays unchanged.
    code.replace(page, QStringLiteral("LIMIT \\2 OFFSET \\1"));
    return code;
}

// Applies the T-SQL spellings SQLite lacks outside literals: the "dbo." owner prefix and
// the N'' prefix of national literals.
QString normalise(const QString& s) {
    // The lookbehind keeps a prefix that follows a name character, "]" or ".", so "x.dbo.t" and
    // "mydbo.t" are untouched, while "dbo.Users" becomes "Users" and "[dbo].[Users]" becomes
    // "[Users]".
    static const QRegularExpression owner(QStringLiteral(R"((?<![\w\].])(?:dbo|\[dbo\])\.)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString out;
    QString code;
    // Code between literals is collected and translated only when a literal or the end is reached,
    // so no pattern ever sees literal text, and the output keeps the original order.
    auto flushCode = [&] {
        out += translateFunctions(QString(code).replace(owner, QString()));
        code.clear();
    };
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (c == u'[') {
            // Bracketed names stay code so that "[dbo]." is found.
            qsizetype j = i;
            // At a "[" skipQuoted always succeeds, so its result is not needed.
            skipQuoted(s, j);
            code += s.mid(i, j - i);
            i = j;
            continue;
        }
        qsizetype j = i;
        if (skipQuoted(s, j)) {
            // The N is dropped only when the character before it is not a name character: "= N'x'"
            // becomes "= 'x'", but in "WHEN'a'" the N follows E and stays.
            if (c == u'\'' && !code.isEmpty() && (code.back() == u'N' || code.back() == u'n') &&
                (code.size() == 1 || !isNameChar(code[code.size() - 2]))) {
                code.chop(1);
            }
            // The pending code has to be flushed before the literal is appended, or the literal
            // would land ahead of the code that precedes it.
            flushCode();
            out += s.mid(i, j - i);
            i = j;
            continue;
        }
        code += c;
        ++i;
    }
    // Whatever code follows the last literal is translated here.
    flushCode();
    return out;
}

// One column definition. `keyColumn` tells that a table constraint makes it (part of) the
// primary key.
QString translateColumn(const QString& definition, bool keyColumn) {
    // Groups: 1 leading blanks, 2 name, 3 type, 4 whole size suffix, 5 its first argument, 6 the
    // rest. "  [Name] nvarchar(50) NOT NULL" gives "  ", "[Name]", "nvarchar", "(50)", "50" and "
    // NOT NULL".
    static const QRegularExpression column(
        QStringLiteral(
            R"(^(\s*)(\[[^\]]+\]|"[^"]+"|\w+)\s+(\w+)(\s*\(\s*(\w+)\s*(?:,\s*\d+\s*)?\))?(.*)$)"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression clustered(QStringLiteral(R"(\b(?:NON)?CLUSTERED\b)"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression collate(QStringLiteral(R"(\bCOLLATE\s+(\w+))"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression textType(QStringLiteral("^(n?char|n?varchar|n?text|sysname)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression identity(
        QStringLiteral(R"(\bIDENTITY\s*(?:\(\s*(-?\d+)\s*,\s*(-?\d+)\s*\))?)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression integerType(QStringLiteral("^(int|bigint|smallint|tinyint)$"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression primaryKey(QStringLiteral(R"(\bPRIMARY\s+KEY\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression notNull(QStringLiteral(R"(\bNOT\s+NULL\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression explicitNull(QStringLiteral(R"((?<!NOT)\s+NULL\b)"),
                                                 QRegularExpression::CaseInsensitiveOption);

    const QRegularExpressionMatch m = column.match(definition);
    if (!m.hasMatch()) {
        // A definition of any other shape, such as one with no type word, is passed on unchanged.
        return definition;
    }
    QString type = m.captured(3);
    QString size = m.captured(4);
    // "(max)" drops the whole size, so "nvarchar(max)" becomes plain "nvarchar".
    if (m.captured(5).compare(QStringLiteral("max"), Qt::CaseInsensitive) == 0) {
        size.clear();
    }
    QString rest = m.captured(6);
    rest.replace(clustered, QString());
    // A column is a key when a table constraint lists it or when its own text says PRIMARY KEY.
    const bool key = keyColumn || primaryKey.match(rest).hasMatch();
    const QRegularExpressionMatch identityMatch = identity.match(rest);
    if (identityMatch.hasMatch()) {
        // SQLite numbers rows itself only for an INTEGER PRIMARY KEY: that is what an
        // identity key becomes. Any other identity column cannot be answered faithfully.
        const bool plainSeed = identityMatch.captured(1).isEmpty() ||
                               (identityMatch.captured(1) == QStringLiteral("1") &&
                                identityMatch.captured(2) == QStringLiteral("1"));
        if (!key || !integerType.match(type).hasMatch() || !plainSeed) {
            throw DbError(
                QStringLiteral("The embedded engine supports IDENTITY(1,1) only on an "
                               "integer column that is the whole primary key."));
        }
        // "Id int IDENTITY(1,1) PRIMARY KEY" loses IDENTITY(1,1) and gets the type INTEGER, and
        // the key step below appends NOT NULL.
        rest.remove(identityMatch.capturedStart(), identityMatch.capturedLength());
        type = QStringLiteral("INTEGER");
        size.clear();
    }
    if (key && !notNull.match(rest).hasMatch()) {
        // The server's key columns never hold NULL; SQLite lets NULL into most keys.
        if (explicitNull.match(rest).hasMatch()) {
            throw DbError(
                QStringLiteral("Cannot define PRIMARY KEY constraint on nullable column "
                               "in table."));
        }
        rest += QStringLiteral(" NOT NULL");
    }
    QString collation;
    // A given COLLATE whose name holds _CS or _BIN becomes BINARY; any other given name is
    // replaced in place by the server collation, where mid(1) drops the leading blank. With no
    // COLLATE, the server collation goes right after type and size.
    if (textType.match(type).hasMatch()) {
        const QString serverCollation =
            QStringLiteral(" COLLATE ") + QLatin1String(kServerCollation);
        const QRegularExpressionMatch given = collate.match(rest);
        if (given.hasMatch()) {
            const bool caseSensitive =
                given.captured(1).contains(QStringLiteral("_CS"), Qt::CaseInsensitive) ||
                given.captured(1).contains(QStringLiteral("_BIN"), Qt::CaseInsensitive);
            rest.replace(given.capturedStart(), given.capturedLength(),
                         caseSensitive ? QStringLiteral("COLLATE BINARY") : serverCollation.mid(1));
        } else {
            collation = serverCollation;
        }
    }
    // The type and size are rebuilt, then the collation, then the remaining clauses in their
    // original order.
    return m.captured(1) + m.captured(2) + u' ' + type + size + collation + rest;
}

// The column names a PRIMARY KEY table constraint lists, upper case and unbracketed.
QStringList primaryKeyColumns(const QString& constraint) {
    // "[^(]*" lets words such as CLUSTERED stand between KEY and "(", and the greedy "(.*)\)" runs
    // to the last ")". A constraint that is not a primary key yields an empty list.
    static const QRegularExpression key(
        QStringLiteral(R"(\bPRIMARY\s+KEY\b[^(]*\((.*)\))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = key.match(constraint);
    QStringList columns;
    if (!m.hasMatch()) {
        return columns;
    }
    for (QString name : m.captured(1).split(u',')) {
        name = name.trimmed();
        static const QRegularExpression order(QStringLiteral(R"(\s+(ASC|DESC)$)"),
                                              QRegularExpression::CaseInsensitiveOption);
        // "CONSTRAINT PK PRIMARY KEY CLUSTERED ([Id] ASC, b)" gives "ID" and "B": the sort order
        // goes, brackets go, and the names are upper-cased for comparison with columnNameOf.
        name.remove(order);
        if (name.startsWith(u'[') && name.endsWith(u']')) {
            name = name.mid(1, name.size() - 2);
        }
        columns << name.toUpper();
    }
    return columns;
}

// Returns the column's name unbracketed or unquoted and upper-cased, matching primaryKeyColumns'
// form: "[Id] int" gives "ID".
QString columnNameOf(const QString& definition) {
    static const QRegularExpression name(QStringLiteral(R"(^\s*(\[[^\]]+\]|"[^"]+"|\w+))"));
    QString found = name.match(definition).captured(1);
    if (found.startsWith(u'[') || found.startsWith(u'"')) {
        found = found.mid(1, found.size() - 2);
    }
    return found.toUpper();
}

// An item that starts with one of these words is kept as a table constraint and never rewritten as
// a column.
bool isTableConstraint(const QString& item) {
    static const QRegularExpression constraint(
        QStringLiteral(R"(^\s*(CONSTRAINT|PRIMARY|UNIQUE|FOREIGN|CHECK|INDEX)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return constraint.match(item).hasMatch();
}

QString translateCreateTable(const QString& statement) {
    // Group 1 is everything up to "(", group 2 the definition list, and the trailing blanks of
    // group 3 are dropped on output.
    static const QRegularExpression create(
        QStringLiteral(R"(^(\s*CREATE\s+TABLE\s+(?:\[[^\]]+\]|"[^"]+"|[\w.]+)\s*)\((.*)\)(\s*)$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression clustered(QStringLiteral(R"(\b(?:NON)?CLUSTERED\b)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = create.match(statement);
    if (!m.hasMatch()) {
        return statement;
    }
    // Two passes are needed because a PRIMARY KEY constraint may follow the columns it names.
    const QStringList definitions = splitTopLevel(m.captured(2), u',');
    QStringList keyColumns;
    for (const QString& item : definitions) {
        if (isTableConstraint(item)) {
            keyColumns << primaryKeyColumns(item);
        }
    }
    QStringList items;
    for (const QString& item : definitions) {
        if (isTableConstraint(item)) {
            // Table constraints only lose CLUSTERED and NONCLUSTERED.
            items << QString(item).replace(clustered, QString());
        } else {
            items << translateColumn(item, keyColumns.contains(columnNameOf(item)));
        }
    }
    // The items are joined with bare commas, so each keeps its own surrounding blanks.
    return m.captured(1) + u'(' + items.join(u',') + u')';
}

// `*matched` is set on every call. It is false for any other statement and for an ADD of a
// constraint, which the caller then treats as an ordinary statement.
QStringList translateAlterTableAdd(const QString& statement, bool* matched) {
    static const QRegularExpression alter(
        QStringLiteral(R"(^\s*ALTER\s+TABLE\s+(\[[^\]]+\]|"[^"]+"|[\w.]+)\s+ADD\s+(.*)$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = alter.match(statement);
    *matched = m.hasMatch() && !isTableConstraint(m.captured(2));
    if (!*matched) {
        return {};
    }
    QStringList statements;
    for (const QString& column : splitTopLevel(m.captured(2), u',')) {
        // "ALTER TABLE T ADD A int, B int" gives "ALTER TABLE T ADD COLUMN A int" and then the
        // same for B. The column is passed as no key, so an IDENTITY column here throws unless its
        // own text says PRIMARY KEY.
        statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                          .arg(m.captured(1), translateColumn(column, false).trimmed());
    }
    return statements;
}

}  // namespace

QStringList splitTopLevel(const QString& text, QChar separator) {
    QStringList pieces;
    const qsizetype n = text.size();
    qsizetype start = 0;
    // `depth` counts open parentheses, so commas inside "decimal(10, 2)" or a function call are
    // not split points.
    int depth = 0;
    qsizetype i = 0;
    while (i < n) {
        // Literals, names and comments are stepped over whole, so a separator inside them never
        // splits.
        if (skipQuoted(text, i)) {
            continue;
        }
        const QChar c = text[i];
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == separator && depth == 0) {
            pieces << text.mid(start, i - start);
            start = i + 1;
        }
        ++i;
    }
    // The text after the last separator is the final piece, even when no separator was found.
    pieces << text.mid(start);
    QStringList nonEmpty;
    // Blank pieces are dropped but the others are not trimmed: "a;;b;" gives "a" and "b".
    for (const QString& piece : pieces) {
        if (!piece.trimmed().isEmpty()) {
            nonEmpty << piece;
        }
    }
    return nonEmpty;
}

SqliteTranslation toSqlite(const QString& tsql) {
    static const QRegularExpression listDatabases(
        QStringLiteral(R"(^\s*(?:EXEC(?:UTE)?\s+)?(?:master\.)?(?:dbo\.)?sp_databases\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression createTable(QStringLiteral(R"(^\s*CREATE\s+TABLE\b)"),
                                                QRegularExpression::CaseInsensitiveOption);
    // Savepoints keep their names; an application lock named after a table becomes a write
    // that touches no row of it, which takes the file's write lock (waiting as any write does)
    // and keeps it to the end of the transaction, as the server keeps a transaction's lock.
    static const QRegularExpression savepoint(
        QStringLiteral(R"(^\s*SAVE\s+TRAN(?:SACTION)?\s+(\w+)\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rollbackTo(
        QStringLiteral(R"(^\s*ROLLBACK\s+TRAN(?:SACTION)?\s+(\w+)\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression appLock(
        QStringLiteral(R"(\bsp_getapplock\b.*@Resource\s*=\s*N?'(\w+)')"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    SqliteTranslation result;
    // The forms tested first are all anchored to the whole text except the application lock, whose
    // pattern may match anywhere in it.
    if (listDatabases.match(tsql).hasMatch()) {
        result.listDatabases = true;
        return result;
    }
    if (const auto m = savepoint.match(tsql); m.hasMatch()) {
        result.statements << QStringLiteral("SAVEPOINT ") + m.captured(1);
        return result;
    }
    if (const auto m = rollbackTo.match(tsql); m.hasMatch()) {
        result.statements << QStringLiteral("ROLLBACK TO ") + m.captured(1);
        return result;
    }
    if (const auto m = appLock.match(tsql); m.hasMatch()) {
        // "... @Resource = N'Users' ..." gives "DELETE FROM Users WHERE 0 = 1".
        result.statements << QStringLiteral("DELETE FROM %1 WHERE 0 = 1").arg(m.captured(1));
        return result;
    }
    // normalise runs on the whole batch before splitting, so literals are judged on the original
    // text.
    for (const QString& piece : splitTopLevel(normalise(tsql), u';')) {
        // Comments go (so a comment-only piece runs as nothing).
        QString code;
        for (qsizetype i = 0; i < piece.size();) {
            qsizetype j = i;
            if (skipQuoted(piece, j)) {
                const bool literal = piece[i] == u'\'' || piece[i] == u'"' || piece[i] == u'[';
                code += literal ? piece.mid(i, j - i) : QStringLiteral(" ");
                i = j;
            } else {
                code += piece[i++];
            }
        }
        if (code.trimmed().isEmpty()) {
            continue;
        }
        bool alter = false;
        // ALTER TABLE ... ADD is tried before CREATE TABLE, and a piece that is neither is passed
        // on after normalisation.
        const QStringList added = translateAlterTableAdd(code, &alter);
        if (alter) {
            result.statements << added;
        } else if (createTable.match(code).hasMatch()) {
            result.statements << translateCreateTable(code);
        } else {
            result.statements << code;
        }
    }
    return result;
}

}  // namespace qmad::db::tsql
