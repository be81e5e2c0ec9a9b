#pragma once

#include <QString>
#include <stdexcept>

namespace qmad::db {

// Every failure of the database layer. what() carries the engine's own text (UTF-8),
// which the callers append to their messages after two carriage returns.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

}  // namespace qmad::db
