#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "AdsStatus.h"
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
    // Complete: every line judged. A failure, a stop or a single unknown line makes the
    // review incomplete, and error() says why.
    bool complete() const { return error().isEmpty(); }
    QString error() const;
    // Given up by the administrator while the directory was asked.
    bool stopped() const { return stopped_; }
    int unknownLines() const;

    // Splits a key into its domain and account name (trailing blanks removed, as the
    // database's collation ignores them).
    static void splitKey(const QString& key, QString& domain, QString& account);
    // True when a key's domain part names the domain logged into: the name typed at the
    // login or any other name the directory gives the domain (case ignored).
    static bool sameDomain(const QString& keyDomain, const QString& loginDomain,
                           const QStringList& domainNames = {});

private:
    void askDirectory();
    void countGroupMembers();
    void failed(qmad::adsi::HRESULT status, const QString& text);
    bool ofLoggedInDomain(const QString& keyDomain) const;

    QVector<ReviewLine> lines_;
    QString domain_;
    QStringList domainNames_;  // the other names of the domain logged into
    QString error_;
    bool stopped_ = false;
};

// Reads every rights row of the five tables (the first four columns and, where the table
// has them, the seven added ones). Throws qmad::db::DbError.
QVector<ReviewLine> readRightsRows(qmad::db::DbConnection& connection);

}  // namespace qmad::review
