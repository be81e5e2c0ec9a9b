#pragma once

#include <QObject>
#include <QStringList>

namespace qmad::db {
class DbConnection;
}

namespace qmad::testsupport {

// Collects the command texts a connection announces through willExecute (and, apart,
// executeComplete), in order: the T-SQL exactly as the tool sends it.
class StatementRecorder : public QObject {
    Q_OBJECT
public:
    explicit StatementRecorder(qmad::db::DbConnection* connection, QObject* parent = nullptr);

    QStringList statements() const { return started_; }
    QStringList completed() const { return completed_; }
    // Texts that contain `fragment` (case ignored), for picking out e.g. "ALTER TABLE".
    QStringList matching(const QString& fragment) const;
    void clear();

private:
    QStringList started_;
    QStringList completed_;
};

}  // namespace qmad::testsupport
