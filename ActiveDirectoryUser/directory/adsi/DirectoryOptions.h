#pragma once

#include <QMap>
#include <QString>
#include <cstdint>

namespace qmad::adsi {

// What the directory providers need to know besides the path. Filled by the caller (the main
// window reads it from journal.ini, section "Directory"; see README.md) and handed to
// ADsConfigure. Every member is optional.
struct DirectoryOptions {
    // Domain name (upper case, NetBIOS or DNS form) -> LDAP URI (ldap://host[:port] uses
    // StartTLS, ldaps://host[:port] TLS from the start). Domains not listed are found via DNS.
    QMap<QString, QString> servers;
    QString caFile;     // CA certificates (PEM) for TLS verification; empty: system trust store
    QString dnsServer;  // IPv4 address of the name server for the DNS lookups; empty: system's
    int timeoutSeconds = 15;  // bounds connecting, the TLS handshake and each LDAP operation
    QString site;             // the client's site: its controllers' SRV records are tried first

    // Account files of this machine's provider; empty: the system's account database.
    QString localPasswdFile;
    QString localGroupFile;
    QString localShadowFile;

    bool operator==(const DirectoryOptions&) const = default;
};

// Reads section "Directory" of an ini file: Server.<DOMAIN>=URI, CAFile=, DNSServer=,
// Timeout=, Site=. The file is only read.
DirectoryOptions ReadDirectoryOptions(const QString& iniFile);

// Counters of the directory module's network work since it was loaded (for tests and the
// benchmark): each LDAP request sent counts as one operation.
struct DirectoryStatistics {
    std::int64_t binds = 0;
    std::int64_t searches = 0;       // search requests, each page of a paged search counted
    std::int64_t pagedSearches = 0;  // searches that used the paged results control
    std::int64_t pages = 0;          // pages fetched by paged searches
    std::int64_t entries = 0;        // entries received by all searches
    std::int64_t operations = 0;     // every LDAP request (bind, search page, StartTLS, ...)
};

}  // namespace qmad::adsi
