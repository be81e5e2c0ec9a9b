#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

#include "AdsStatus.h"

namespace qmad::adsi::module {

// The Kerberos ticket of a login with typed credentials. It is asked of the domain's own KDC
// with the typed password and kept in a credential cache in memory that only this login uses
// (never a file); the cache is destroyed with the object. The password goes to the KDC only
// as the key of the pre-authentication: no directory server ever sees it.
//
// A private Kerberos context is used: its realm and KDC addresses are given here, so neither
// the machine's krb5.conf nor the environment decides where the password's proof goes.
// Every call blocks on the network: run it on a helper thread (NetWait.h); one object is
// used by one thread at a time.
class KerberosTicket {
public:
    // What came of asking the KDC.
    enum class Outcome {
        Issued,    // the ticket is in the cache
        Refused,   // the KDC answered no (wrong password, locked out, ...): `status` says why
        Unusable,  // Kerberos cannot be used here (no KDC answered, unknown realm or service)
    };
    struct Result {
        Outcome outcome = Outcome::Unusable;
        HRESULT status = S_OK;
        QString text;  // English, for the last-error description; never the password
    };

    // `kdcs`: "address:port" of the realm's KDCs, tried in that order.
    KerberosTicket(const QString& realm, const QStringList& kdcs, int timeoutSeconds);
    ~KerberosTicket();
    KerberosTicket(const KerberosTicket&) = delete;
    KerberosTicket& operator=(const KerberosTicket&) = delete;

    // The user's ticket-granting ticket. `user` is DOMAIN\name, name@domain or a bare name.
    Result obtain(const QString& user, const QByteArray& password);
    // The service ticket for ldap/<host>@REALM, put into the cache beside the first one, so
    // that the directory bind needs no further KDC of its own.
    Result serviceTicket(const QString& host);

    // "MEMORY:..." for the GSSAPI layer of the bind (set on the binding thread only).
    QByteArray cacheName() const { return cacheName_; }
    const QString& realm() const { return realm_; }
    bool hasTicket() const { return !cacheName_.isEmpty(); }

    // The principal a typed user name stands for in `realm` (for tests and the log).
    static QString principalOf(const QString& user, const QString& realm);

private:
    struct State;
    std::unique_ptr<State> state_;
    QString realm_;
    QByteArray cacheName_;
};

}  // namespace qmad::adsi::module
