/*
 * Splits a T-SQL script into GO-separated batches and runs them in order through one DbQuery on
 * the given connection. Any error is wrapped with the 1-based number of the failing batch.
 * readScriptFile supplies the text from a UTF-8 file.
 */
#include "SqlScript.h"

#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"

#include <QFile>
#include <QRegularExpression>

namespace qmad::db {

QStringList splitScriptBatches(const QString& script) {
    // Accepts both CRLF and LF endings; a lone CR stays inside its line.
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    QStringList batches;
    QStringList lines;
    auto flush = [&] {
        bool blank = true;
        for (const QString& line : std::as_const(lines)) {
            if (!line.trimmed().isEmpty()) {
                blank = false;
                break;
            }
        }
        // A batch made only of blank lines is dropped, so consecutive GO lines or a trailing GO
        // produce no empty batch.
        if (!blank) {
            // Rejoined with CRLF, which runScript splits on again to hand DbQuery the lines.
            batches << lines.join(QStringLiteral("\r\n"));
        }
        lines.clear();
    };
    for (const QString& line : script.split(lineBreak)) {
        // Only a line that is exactly GO after trimming separates batches; "GO 5" or "GO;" stays
        // in the SQL text.
        if (line.trimmed().compare(QStringLiteral("GO"), Qt::CaseInsensitive) == 0) {
            flush();
        } else {
            lines << line;
        }
    }
    flush();
    return batches;
}

void runScript(DbConnection& connection, const QString& script) {
    const QStringList batches = splitScriptBatches(script);
    DbQuery query(&connection, QStringLiteral("QSCRIPT"));
    for (int i = 0; i < batches.size(); ++i) {
        query.setSql(batches[i].split(QStringLiteral("\r\n")));
        try {
            query.execSQL();
        } catch (const DbError& error) {
            throw DbError(
                QStringLiteral("Batch %1 of the script failed: %2").arg(i + 1).arg(error.text()));
        }
    }
}

QString readScriptFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw DbError(
            QStringLiteral("Cannot read the script %1: %2").arg(path, file.errorString()));
    }
    QString text = QString::fromUtf8(file.readAll());
    // A leading byte order mark is removed so it does not reach the first statement.
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    return text;
}

}  // namespace qmad::db
