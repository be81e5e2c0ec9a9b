#include "ServerTextRules.h"

#include "DbError.h"
#include "SqliteStatement.h"
#include "Windows1252Codec.h"

#include <sqlite3.h>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QVariant>
#include <array>

namespace qmad::db {

namespace {

// ---- collation ----------------------------------------------------------------------

char16_t folded(char16_t c) {
    return QChar(c).toCaseFolded().unicode();
}

// Primary weights: letters with an accent weigh as their base letter (the accent decides
// only between otherwise equal texts), except the Swedish letters, which follow z.
std::array<quint32, 0x250> makeLatinWeights() {
    std::array<quint32, 0x250> weights{};
    for (char16_t c = 0; c < weights.size(); ++c) {
        const char16_t f = folded(c);
        quint32 weight = quint32(f) << 2;
        switch (f) {
            case u'å':
                weight = (quint32(u'z') << 2) + 1;
                break;
            case u'ä':
            case u'æ':
                weight = (quint32(u'z') << 2) + 2;
                break;
            case u'ö':
            case u'ø':
                weight = (quint32(u'z') << 2) + 3;
                break;
            case u'ü':
                weight = quint32(u'y') << 2;
                break;
            default: {
                const QChar ch(f);
                if (ch.decompositionTag() == QChar::Canonical) {
                    weight = quint32(folded(ch.decomposition().at(0).unicode())) << 2;
                }
            }
        }
        weights[c] = weight;
    }
    return weights;
}

quint32 primaryWeight(char16_t c) {
    static const std::array<quint32, 0x250> latin = makeLatinWeights();
    return c < latin.size() ? latin[c] : quint32(folded(c)) << 2;
}

QStringView withoutTrailingBlanks(QStringView s) {
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ') {
        --n;
    }
    return s.left(n);
}

int collate(void*, int size1, const void* text1, int size2, const void* text2) {
    const QStringView a(static_cast<const char16_t*>(text1), size1 / 2);
    const QStringView b(static_cast<const char16_t*>(text2), size2 / 2);
    return compareServerText(a, b);
}

// ---- fitting values to their column -----------------------------------------------------

// Most values are plain ASCII that fits: every code page holds it, and its length in
// characters is its length in bytes.
bool storedAsIs(sqlite3_value* value, int length, char kind) {
    const auto* bytes = sqlite3_value_text(value);
    const int size = sqlite3_value_bytes(value);
    if (kind == 'n') {
        // nvarchar holds every character, and no text has more UTF-16 units than UTF-8 bytes.
        if (length < 0 || size <= length) {
            return true;
        }
    }
    for (int i = 0; i < size; ++i) {
        if (bytes[i] >= 0x80) {
            return false;
        }
    }
    const bool padded = kind == 'c' || kind == 'm';
    return length < 0 || (padded ? size == length : size <= length);
}

enum class Fit { AsIs, Fitted, TooLong };

// The text `argv[0]` as a column of `argv[1]` characters (-1 = none) and kind `argv[2]`
// stores it: 'v' varchar, 'c' char (blank-padded), 'n' nvarchar, 'm' nchar (padded), 't' text.
// NULL, numbers and binary values, and texts that fit unchanged, are stored as they are;
// `fitted` holds the value only for Fit::Fitted.
Fit fitValue(int argc, sqlite3_value** argv, QString& fitted) {
    if (argc != 3 || sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
        return Fit::AsIs;
    }
    const int length = sqlite3_value_int(argv[1]);
    const char* kindText = reinterpret_cast<const char*>(sqlite3_value_text(argv[2]));
    const char kind = kindText ? kindText[0] : 'v';
    if (storedAsIs(argv[0], length, kind)) {
        return Fit::AsIs;
    }
    const auto* utf16 = static_cast<const char16_t*>(sqlite3_value_text16(argv[0]));
    const QString value =
        QString::fromUtf16(utf16, sqlite3_value_bytes16(argv[0]) / qsizetype(sizeof(char16_t)));
    fitted = value;
    if (kind == 'v' || kind == 'c' || kind == 't') {
        fitted = FitToWindows1252(fitted);
    }
    if (length >= 0 && fitted.size() > length) {
        // Only blanks beyond the length are dropped silently; anything else is refused.
        if (withoutTrailingBlanks(fitted).size() > length) {
            return Fit::TooLong;
        }
        fitted.truncate(length);
    }
    if ((kind == 'c' || kind == 'm') && length >= 0 && fitted.size() < length) {
        fitted = fitted.leftJustified(length, u' ');
    }
    return fitted == value ? Fit::AsIs : Fit::Fitted;
}

// qmad_fit(value, length, kind): the value as its column stores it (see fitValue).
void fitFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    QString fitted;
    switch (fitValue(argc, argv, fitted)) {
        case Fit::AsIs:
            sqlite3_result_value(context, argv[0]);
            return;
        case Fit::TooLong:
            sqlite3_result_error(context, kTruncatedText, -1);
            return;
        case Fit::Fitted:
            sqlite3_result_text16(context, fitted.utf16(), int(fitted.size() * sizeof(char16_t)),
                                  SQLITE_TRANSIENT);
            return;
    }
}

// qmad_fits(value, length, kind): 1 when its column stores the value unchanged, else 0;
// cheaper than comparing the value with qmad_fit's, as nothing is copied.
void fitsFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    QString fitted;
    const Fit fit = fitValue(argc, argv, fitted);
    if (fit == Fit::TooLong) {
        sqlite3_result_error(context, kTruncatedText, -1);
        return;
    }
    sqlite3_result_int(context, fit == Fit::AsIs ? 1 : 0);
}

struct TextColumn {
    QString name;
    char kind = 'v';
    int length = -1;
};

// The rule of a declared column type, false for a column that is not text.
bool textColumnOf(const QString& declared, TextColumn& column) {
    static const QRegularExpression sized(
        QStringLiteral(R"(^\s*(n?)(var)?char\s*(?:\(\s*(\d+)\s*\))?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression plain(QStringLiteral(R"(^\s*(n?)text\s*$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression sysname(QStringLiteral(R"(^\s*sysname\s*$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (const auto m = sized.match(declared); m.hasMatch()) {
        const bool national = !m.captured(1).isEmpty();
        const bool varying = !m.captured(2).isEmpty();
        column.kind = varying ? (national ? 'n' : 'v') : (national ? 'm' : 'c');
        // Without a length: "max" as the engine's translation writes it.
        column.length = m.captured(3).isEmpty() ? -1 : m.captured(3).toInt();
        if (column.length < 0 && !varying) {
            column.kind = national ? 'n' : 'v';
        }
        return true;
    }
    if (const auto m = plain.match(declared); m.hasMatch()) {
        if (!m.captured(1).isEmpty()) {
            return false;  // ntext holds any character
        }
        column.kind = 't';
        column.length = -1;
        return true;
    }
    if (sysname.match(declared).hasMatch()) {
        column.kind = 'n';
        column.length = 128;
        return true;
    }
    return false;
}

QString quoted(const QString& name) {
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString quotedText(const QString& text) {
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

void run(sqlite3* db, const QString& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        throw DbError(text);
    }
}

const QString kRulePrefix = QStringLiteral("qmad_fit:");

QString fitOf(const TextColumn& column, const char* function = "qmad_fit") {
    return QStringLiteral("%1(NEW.%2, %3, '%4')")
        .arg(QLatin1String(function), quoted(column.name))
        .arg(column.length)
        .arg(QChar::fromLatin1(column.kind));
}

QString fitsOf(const TextColumn& column) {
    return fitOf(column, "qmad_fits");
}

QString signatureOf(const TextColumn& column) {
    return QStringLiteral("%1:%2%3")
        .arg(column.name, QChar::fromLatin1(column.kind))
        .arg(column.length);
}

// After an update of a text column, its stored value is replaced by its fitted form (or the
// statement fails as on the server).
void addUpdateRule(const QString& table, const TextColumn& column, QMap<QString, QString>& rules) {
    const QString fit = fitOf(column);
    const QString name =
        kRulePrefix + table + u':' + signatureOf(column) + QStringLiteral(":update");
    rules.insert(name,
                 QStringLiteral("CREATE TEMP TRIGGER %1 AFTER UPDATE OF %2 ON main.%3 WHEN "
                                "NOT %4 BEGIN UPDATE %3 SET %2 = %5 WHERE rowid = "
                                "NEW.rowid; END")
                     .arg(quoted(name), quoted(column.name), quoted(table), fitsOf(column), fit));
}

// After an insert, the new row's text values are replaced by their fitted forms (or the
// statement fails as on the server): one trigger for all the table's text columns, as each
// trigger run costs about as much as the insert of a small row itself.
void addInsertRule(const QString& table, const QVector<TextColumn>& columns,
                   QMap<QString, QString>& rules) {
    QStringList signatures;
    QStringList differ;
    QStringList sets;
    for (const TextColumn& column : columns) {
        signatures << signatureOf(column);
        differ << QStringLiteral("NOT ") + fitsOf(column);
        sets << QStringLiteral("%1 = %2").arg(quoted(column.name), fitOf(column));
    }
    const QString name =
        kRulePrefix + table + u':' + signatures.join(u',') + QStringLiteral(":insert");
    rules.insert(name, QStringLiteral("CREATE TEMP TRIGGER %1 AFTER INSERT ON main.%2 WHEN %3 "
                                      "BEGIN UPDATE %2 SET %4 WHERE rowid = NEW.rowid; END")
                           .arg(quoted(name), quoted(table), differ.join(QStringLiteral(" OR ")),
                                sets.join(QStringLiteral(", "))));
}

}  // namespace

int declaredTextLength(const QString& declaredType) {
    TextColumn column;
    return textColumnOf(declaredType, column) ? column.length : -1;
}

int compareServerText(QStringView a, QStringView b) {
    a = withoutTrailingBlanks(a);
    b = withoutTrailingBlanks(b);
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const quint32 wa = primaryWeight(a[i].unicode());
        const quint32 wb = primaryWeight(b[i].unicode());
        if (wa != wb) {
            return wa < wb ? -1 : 1;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t fa = folded(a[i].unicode());
        const char16_t fb = folded(b[i].unicode());
        if (fa != fb) {
            return fa < fb ? -1 : 1;
        }
    }
    return 0;
}

void installServerCollation(sqlite3* db) {
    if (sqlite3_create_collation_v2(db, kServerCollation, SQLITE_UTF16_ALIGNED, nullptr, collate,
                                    nullptr) != SQLITE_OK) {
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

void installServerCollation(const QSqlDatabase& database) {
    sqlite3* db = sqliteHandle(database);
    if (!db) {
        throw DbError(QStringLiteral("The SQLite driver gives no handle."));
    }
    installServerCollation(db);
}

void installServerTextRules(sqlite3* db) {
    installServerCollation(db);
    if (sqlite3_create_function(db, "qmad_fit", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                fitFunction, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_create_function(db, "qmad_fits", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                fitsFunction, nullptr, nullptr) != SQLITE_OK) {
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)));
    }
}

void refreshColumnRules(sqlite3* db) {
    QMap<QString, QString> wanted;
    QStringList tables;
    {
        SqliteStatement list(
            db, QStringLiteral("SELECT name, sql FROM main.sqlite_master WHERE type = 'table' "
                               "AND name NOT LIKE 'sqlite^_%' ESCAPE '^'"));
        while (list.next()) {
            // A table without rowid cannot be updated by rowid: none is made by the engine.
            if (!list.text(1).contains(QStringLiteral("WITHOUT ROWID"), Qt::CaseInsensitive)) {
                tables << list.text(0);
            }
        }
    }
    for (const QString& table : tables) {
        SqliteStatement columns(
            db,
            QStringLiteral("SELECT name, type FROM pragma_table_info(%1)").arg(quotedText(table)));
        QVector<TextColumn> textColumns;
        while (columns.next()) {
            TextColumn column;
            column.name = columns.text(0);
            if (textColumnOf(columns.text(1), column)) {
                textColumns << column;
                addUpdateRule(table, column, wanted);
            }
        }
        if (!textColumns.isEmpty()) {
            addInsertRule(table, textColumns, wanted);
        }
    }
    QSet<QString> present;
    {
        SqliteStatement existing(db,
                                 QStringLiteral("SELECT name FROM temp.sqlite_master WHERE type = "
                                                "'trigger' AND substr(name, 1, %1) = %2")
                                     .arg(kRulePrefix.size())
                                     .arg(quotedText(kRulePrefix)));
        while (existing.next()) {
            present.insert(existing.text(0));
        }
    }
    for (const QString& name : std::as_const(present)) {
        if (!wanted.contains(name)) {
            run(db, QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(quoted(name)));
        }
    }
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (!present.contains(it.key())) {
            run(db, it.value());
        }
    }
}

}  // namespace qmad::db
