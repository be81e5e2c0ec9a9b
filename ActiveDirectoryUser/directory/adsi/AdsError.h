#pragma once

#include <QString>
#include <stdexcept>

#include "AdsStatus.h"

namespace qmad::adsi {

// A directory failure: the status and the platform's description of it (for LDAP failures
// the server's own text, e.g. "Invalid credentials ... data 52e"). what() is UTF-8.
class AdsError : public std::runtime_error {
public:
    AdsError(HRESULT status, const QString& text);
    HRESULT status() const { return status_; }
    QString text() const { return QString::fromUtf8(what()); }

private:
    HRESULT status_;
};

// Raised by an enumeration callback to end a walk on the user's request; EnumerateContainer
// lets it through like any other callback error, after releasing what it holds.
class EnumerationStopped : public std::runtime_error {
public:
    EnumerationStopped() : std::runtime_error("Enumeration stopped") {}
};

// The platform's description of a status: the text the directory module recorded for the
// last failure with this status on this thread, else a fixed description of the code.
QString ADsStatusText(HRESULT status);

// Throws AdsError(status, ADsStatusText(status)) when the status is a failure.
void AdsCheck(HRESULT status);

}  // namespace qmad::adsi
