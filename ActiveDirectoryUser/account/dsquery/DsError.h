#pragma once

#include <QString>
#include <stdexcept>

namespace qmad::dsquery {

// Every failure of the directory query provider: a connection the server refused, a query
// outside the supported dialect, a field that is not there. what() is UTF-8 and never holds
// a password.
class DsError : public std::runtime_error {
public:
    explicit DsError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

}  // namespace qmad::dsquery
