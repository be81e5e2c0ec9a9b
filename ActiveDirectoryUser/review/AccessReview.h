#pragma once

#include <QString>
#include <QVector>

#include "ReviewLine.h"

namespace qmad::db {
class DbConnection;
}

namespace qmad::review {

// The access review: every rights row of the five product tables, each with what the
// directory says of its account. It only reads: the rights tables through the given
// connection (inside whatever transaction is open, so pending work shows), the directory
// through the session of the domain logged into, in batches.
class AccessReview {
public:
    // Never throws. The first database or directory failure ends the reading; the review
    // is then incomplete and error() says why.
    static AccessReview read(qmad::db::DbConnection& connection, const QString& domain);

    // The same from rows already read (the directory part only).
    static AccessReview fromRows(QVector<ReviewLine> rows, const QString& domain);

    const QVector<ReviewLine>& lines() const { return lines_; }
    const QString& domain() const { return domain_; }
    bool complete() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }

    // Splits a key into its domain and account name (trailing blanks removed, as the
    // database's collation ignores them).
    static void splitKey(const QString& key, QString& domain, QString& account);
    // True when a key's domain part names the domain logged into (case ignored).
    static bool sameDomain(const QString& keyDomain, const QString& loginDomain);

private:
    void readRows(qmad::db::DbConnection& connection);
    void askDirectory();

    QVector<ReviewLine> lines_;
    QString domain_;
    QString error_;
};

// Reads every rights row of the five tables (the first four columns and, where the table
// has them, the seven added ones). Throws qmad::db::DbError.
QVector<ReviewLine> readRightsRows(qmad::db::DbConnection& connection);

}  // namespace qmad::review
