#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace qmad::db {

// ADO / OLE DB style connection strings: "Key=Value;..." where a value may be quoted with
// "..." or '...' (the quote doubled inside), keys ignore letter case and "==" in a key is
// a literal "=". When a key is given twice the last one counts.
class AdoConnectionString {
public:
    // Throws DbError on an unterminated quote or text after a closing quote.
    static AdoConnectionString parse(const QString& text);

    QString value(const QString& key) const;  // "" when absent
    bool contains(const QString& key) const;

    // The settings the engines read, under any of the provider's names for them
    // ("Data Source"/"Server"/"Address", "Initial Catalog"/"Database", "User ID"/"UID",
    // "Password"/"PWD"); the last one given counts.
    QString dataSource() const;
    QString initialCatalog() const;
    QString userId() const;
    QString password() const;
    QList<QPair<QString, QString>> items() const { return items_; }

    // Quotes a value so that it reads back unchanged and can never start another setting.
    static QString quoteValue(const QString& value);

private:
    QString lastOf(std::initializer_list<const char*> keys) const;

    QList<QPair<QString, QString>> items_;
};

// Where the Data Source of a connection string points.
struct ServerTarget {
    bool embedded = false;  // an existing local folder: the embedded engine
    QString folder;         // embedded: the folder
    QString host;           // SQL Server: host name or address (with any "\instance")
    QString port;           // SQL Server: port from "host,port", else empty
};

// Reads Data Source: an absolute path of an existing folder selects the embedded engine,
// anything else names an SQL Server ("host", "host,port", "tcp:host,port", "host\inst").
ServerTarget serverTarget(const QString& dataSource);

// SQL Server's port when the server names neither a port nor an instance.
inline constexpr int kDefaultSqlServerPort = 1433;

// How the session with an SQL Server is protected.
struct SqlServerSecurity {
    // true: the whole session is encrypted, and a server that does not offer encryption is
    // refused before the login (and its password) is sent. false: encrypted when the server
    // offers it, otherwise plain text (old installations only).
    bool requireEncryption = true;
    // PEM file of the CA certificates that the server's certificate must chain to; its host
    // name must then match the server name too. Empty: the certificate is not verified.
    QString caFile;

    bool verifiesCertificate() const { return !caFile.isEmpty(); }
    bool operator==(const SqlServerSecurity&) const = default;
};

// What FreeTDS's ODBC driver is given for one connection.
struct OdbcConnectionSettings {
    QString connectionString;
    // Certificate verification can only be set in a FreeTDS configuration file: then this is
    // the text of one (a single server section, named by the connection string's
    // SERVERNAME), else empty.
    QByteArray freeTdsConfig;
    QString host;  // for messages and the log
    int port = 0;  // 0: found through the instance name
    QString instance;
};

// Translates an ADO connection string for an SQL Server into the settings of FreeTDS's ODBC
// driver. Every value is passed in a form the driver reads back unchanged; a value that
// cannot be (in the connection string or the configuration file) is refused. Pure
// function; throws DbError for an unreadable string.
OdbcConnectionSettings toOdbcConnection(const QString& adoConnectionString,
                                        const SqlServerSecurity& security);
// The connection string alone, for the default security.
QString toOdbcConnectionString(const QString& adoConnectionString);

// One attribute value as FreeTDS's ODBC driver reads it back unchanged: plain where it
// can be, {braced} where it holds ";" or starts with "{". Throws DbError for a value that
// the driver cannot take unchanged (";" or a leading "{" together with "}").
QString odbcQuoteValue(const QString& value);

}  // namespace qmad::db
