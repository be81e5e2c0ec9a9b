/*
 * Parses ADO/OLE DB connection strings into an ordered list of key/value pairs, reads their Data
 * Source as an embedded-engine folder or an SQL Server, and translates an SQL Server string into
 * settings for FreeTDS's ODBC driver. toOdbcConnection parses the string, resolves the target with
 * serverTarget, splits host from instance and chooses a port. It then emits either a plain
 * SERVER/PORT string or, when a CA file is set, a one-section FreeTDS configuration named by
 * SERVERNAME. Values pass through odbcQuoteValue or freeTdsConfigValue, which throw DbError rather
 * than emit text the driver would read differently. quoteValue produces values that parse reads
 * back unchanged.
 */
#include "ConnectionString.h"

#include "DbError.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>

namespace qmad::db {

// Each round skips separators, reads a key up to a single "=", then reads a quoted or plain value
// up to ";". Example: A==B=1; x='it''s' gives the key "A=B" with the value "1", and the key "x"
// with the value "it's".
AdoConnectionString AdoConnectionString::parse(const QString& text) {
    AdoConnectionString result;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // Skip separators and blanks between settings.
        while (i < n && (text[i] == u';' || text[i].isSpace())) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        QString key;
        while (i < n) {
            if (text[i] == u'=') {
                // A doubled "=" is the escape for a literal "=" inside a key; a single one ends
                // the key.
                if (i + 1 < n && text[i + 1] == u'=') {
                    key += u'=';
                    i += 2;
                    continue;
                }
                break;
            }
            if (text[i] == u';') {
                break;
            }
            key += text[i++];
        }
        key = key.trimmed();
        if (i >= n || text[i] == u';') {
            // A keyword without "=": OLE DB rejects it.
            throw DbError(
                QStringLiteral("Connection string: the setting \"%1\" has no value.").arg(key));
        }
        ++i;  // '='
        // Blanks after "=" are skipped, so Key=  'v' still sees its opening quote.
        while (i < n && text[i].isSpace() && text[i] != u';') {
            ++i;
        }
        QString value;
        // The opening quote decides which character closes the value; the other kind of quote is
        // ordinary text inside it.
        if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
            const QChar quote = text[i++];
            bool closed = false;
            while (i < n) {
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        value += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            if (!closed) {
                throw DbError(
                    QStringLiteral("Connection string: the value of \"%1\" has no closing quote.")
                        .arg(key));
            }
            // Only blanks may follow the closing quote before the next ";". Key='v' x throws.
            while (i < n && text[i].isSpace()) {
                ++i;
            }
            if (i < n && text[i] != u';') {
                throw DbError(
                    QStringLiteral("Connection string: unexpected text after the value of \"%1\".")
                        .arg(key));
            }
        } else {
            while (i < n && text[i] != u';') {
                value += text[i++];
            }
            // Unquoted values lose surrounding blanks, which is why quoteValue quotes a value with
            // blanks at either end.
            value = value.trimmed();
        }
        // Checked after the value is read, so =v throws here with an empty key.
        if (key.isEmpty()) {
            throw DbError(QStringLiteral("Connection string: a setting has no name."));
        }
        // The last occurrence of a key counts: drop an earlier one.
        for (qsizetype k = 0; k < result.items_.size(); ++k) {
            // Because every append first removes any earlier match, the list never holds two keys
            // that differ only in case. One removal is therefore enough. Example:
            // server=a;Server=b leaves the single item "Server" = "b", moved to the end of the
            // list.
            if (result.items_[k].first.compare(key, Qt::CaseInsensitive) == 0) {
                result.items_.removeAt(k);
                break;
            }
        }
        result.items_.append({key, value});
    }
    return result;
}

// Returns the first case-insensitive match, which is also the only one. An absent key and an empty
// value both give an empty string; contains tells the two apart.
QString AdoConnectionString::value(const QString& key) const {
    for (const auto& item : items_) {
        if (item.first.compare(key, Qt::CaseInsensitive) == 0) {
            return item.second;
        }
    }
    return {};
}

bool AdoConnectionString::contains(const QString& key) const {
    for (const auto& item : items_) {
        if (item.first.compare(key, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Walks the items in string order and overwrites found at each alias match, so the alias given
// latest wins. Example: Server=a;Data Source=b gives "b" for dataSource(). Nothing matching gives
// an empty string.
QString AdoConnectionString::lastOf(std::initializer_list<const char*> keys) const {
    QString found;
    for (const auto& item : items_) {
        for (const char* key : keys) {
            if (item.first.compare(QLatin1String(key), Qt::CaseInsensitive) == 0) {
                found = item.second;
            }
        }
    }
    return found;
}

QString AdoConnectionString::dataSource() const {
    return lastOf({"Data Source", "Server", "Address", "Addr", "Network Address"});
}
QString AdoConnectionString::initialCatalog() const {
    return lastOf({"Initial Catalog", "Database"});
}
QString AdoConnectionString::userId() const {
    return lastOf({"User ID", "UID"});
}
QString AdoConnectionString::password() const {
    return lastOf({"Password", "PWD"});
}

// A plain value, including an empty one, is returned as it is. Otherwise it is wrapped in double
// quotes, or in single quotes if it holds a double quote. If it holds both, the double quotes are
// doubled: a"b'c becomes "a""b'c", which parse reads back as a"b'c.
QString AdoConnectionString::quoteValue(const QString& value) {
    const bool plain = !value.contains(u';') && !value.contains(u'"') && !value.contains(u'\'') &&
                       !value.contains(u'=') && value.trimmed() == value;
    if (plain) {
        return value;
    }
    if (!value.contains(u'"')) {
        return u'"' + value + u'"';
    }
    if (!value.contains(u'\'')) {
        return u'\'' + value + u'\'';
    }
    QString doubled = value;
    doubled.replace(u'"', QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

ServerTarget serverTarget(const QString& dataSource) {
    ServerTarget target;
    const QString source = dataSource.trimmed();
    // Only an absolute path that is an existing directory selects the embedded engine; a relative
    // path or a missing folder is read as a server name.
    if (QDir::isAbsolutePath(source) && QFileInfo(source).isDir()) {
        target.embedded = true;
        target.folder = QDir::cleanPath(source);
        return target;
    }
    QString server = source;
    if (server.startsWith(QStringLiteral("tcp:"), Qt::CaseInsensitive)) {
        server = server.mid(4);
    }
    // The last comma splits off the port, unchecked here. Example: tcp:db1, 1500 gives host "db1"
    // and port "1500".
    const qsizetype comma = server.lastIndexOf(u',');
    if (comma >= 0) {
        target.port = server.mid(comma + 1).trimmed();
        server = server.left(comma).trimmed();
    }
    // Applied after the port is removed, so .,1500 becomes host "localhost" with port "1500".
    if (server == QStringLiteral(".") ||
        server.compare(QStringLiteral("(local)"), Qt::CaseInsensitive) == 0) {
        server = QStringLiteral("localhost");
    }
    target.host = server;
    return target;
}

QString odbcQuoteValue(const QString& value) {
    // FreeTDS's driver reads a plain value up to the next ";" as it stands (blanks, "=",
    // braces and quotes included), and a {braced} value up to the first "}" that is not
    // doubled, without undoubling it. So only a value holding ";" or starting with "{"
    // needs braces, and such a value must hold no "}".
    if (!value.contains(u';') && !value.startsWith(u'{')) {
        return value;
    }
    // A "}" inside the braces would end the value early, so this combination throws. Examples: a;b
    // becomes {a;b}, and {x becomes {{x}.
    if (value.contains(u'}')) {
        throw DbError(
            QStringLiteral("The ODBC driver cannot take a connection setting that "
                           "holds both \";\" (or a leading \"{\") and \"}\"."));
    }
    return u'{' + value + u'}';
}

namespace {

// The name of the one server section of the configuration file written for a connection.
const QString kFreeTdsSection = QStringLiteral("qmadserver");

// A value of the FreeTDS configuration file: one line, "name = value". Refused when the
// file could not give it back unchanged or it could end its line.
QString freeTdsConfigValue(const QString& what, const QString& value) {
    // An empty value is refused too. So certificate verification needs a host, a CA file, and,
    // when there is no port, an instance name.
    const bool safe = !value.isEmpty() && value.trimmed() == value &&
                      std::none_of(value.begin(), value.end(), [](QChar c) {
                          return c.unicode() < 0x20 || c == u';' || c == u'#' || c == u'\x7f';
                      });
    if (!safe) {
        throw DbError(QStringLiteral("The %1 \"%2\" cannot be used with certificate "
                                     "verification: it holds a line break, \";\", \"#\" or "
                                     "blanks at either end.")
                          .arg(what, value));
    }
    return value;
}

}  // namespace

OdbcConnectionSettings toOdbcConnection(const QString& adoConnectionString,
                                        const SqlServerSecurity& security) {
    const AdoConnectionString ado = AdoConnectionString::parse(adoConnectionString);
    const ServerTarget target = serverTarget(ado.dataSource());
    if (target.embedded) {
        throw DbError(QStringLiteral("The Data Source names a local folder, not an SQL Server."));
    }
    if (target.host.isEmpty()) {
        throw DbError(QStringLiteral("The connection string names no SQL Server (Data Source)."));
    }
    for (const auto& item : ado.items()) {
        // Every item is checked, including settings that are not passed on to the driver.
        if (item.second.contains(QChar(0))) {
            throw DbError(QStringLiteral("Connection string: the value of \"%1\" holds a NUL.")
                              .arg(item.first));
        }
    }
    OdbcConnectionSettings result;
    // The host is split at its first backslash. Example: db1\SQLEXPRESS gives host "db1" and
    // instance "SQLEXPRESS", with the port left at 0 unless one was given.
    const qsizetype backslash = target.host.indexOf(u'\\');
    result.host = backslash < 0 ? target.host : target.host.left(backslash);
    result.instance = backslash < 0 ? QString() : target.host.mid(backslash + 1);
    if (!target.port.isEmpty()) {
        bool ok = false;
        result.port = target.port.toInt(&ok);
        // Example: "0", "70000" or "abc" throws; "1500" is taken.
        if (!ok || result.port <= 0 || result.port > 65535) {
            throw DbError(
                QStringLiteral("The server's port \"%1\" is not a port number.").arg(target.port));
        }
    } else if (result.instance.isEmpty()) {
        // FreeTDS knows no default port of its own: without one it cannot connect at all.
        result.port = kDefaultSqlServerPort;
    }

    QStringList parts;
    parts << QStringLiteral("DRIVER={FreeTDS}");
    if (security.verifiesCertificate()) {
        // Verification settings exist only in the configuration file, which then names the
        // server too.
        QStringList config;
        config << u'[' + kFreeTdsSection + u']';
        config << QStringLiteral("\thost = ") +
                      freeTdsConfigValue(QStringLiteral("server"), result.host);
        // A port wins over an instance: with both given, the configuration names only the port.
        if (result.port > 0) {
            config << QStringLiteral("\tport = %1").arg(result.port);
        } else {
            config << QStringLiteral("\tinstance = ") +
                          freeTdsConfigValue(QStringLiteral("instance"), result.instance);
        }
        config << QStringLiteral("\ttds version = 7.3");
        config << QStringLiteral("\tencryption = require");
        config << QStringLiteral("\tca file = ") +
                      freeTdsConfigValue(QStringLiteral("CA file"), security.caFile);
        config << QStringLiteral("\tcheck certificate hostname = yes");
        // The lines are joined with newlines, end with a final newline and are encoded as UTF-8.
        result.freeTdsConfig = (config.join(u'\n') + u'\n').toUtf8();
        parts << QStringLiteral("SERVERNAME=") + kFreeTdsSection;
    } else {
        // This branch passes the whole host including any "\instance", not the split result.host.
        parts << QStringLiteral("SERVER=") + odbcQuoteValue(target.host);
        if (result.port > 0) {
            parts << QStringLiteral("PORT=%1").arg(result.port);
        }
    }
    const QString catalog = ado.initialCatalog();
    if (!catalog.isEmpty()) {
        parts << QStringLiteral("DATABASE=") + odbcQuoteValue(catalog);
    }
    // UID and PWD are always written, even when empty, whereas DATABASE is left out when empty.
    parts << QStringLiteral("UID=") + odbcQuoteValue(ado.userId());
    parts << QStringLiteral("PWD=") + odbcQuoteValue(ado.password());
    // TDS 7.3 is understood by SQL Server 2008 and every later version.
    parts << QStringLiteral("TDS_Version=7.3");
    parts << QStringLiteral("ClientCharset=UTF-8");
    // "require": the whole session encrypted, a server without encryption refused before the
    // login. "request": encrypted when the server offers it.
    const bool require = security.requireEncryption || security.verifiesCertificate();
    parts << QStringLiteral("Encryption=") +
                 (require ? QStringLiteral("require") : QStringLiteral("request"));
    result.connectionString = parts.join(u';');
    return result;
}

QString toOdbcConnectionString(const QString& adoConnectionString) {
    // The default SqlServerSecurity has no CA file, so this never produces a configuration file
    // and always asks for required encryption.
    return toOdbcConnection(adoConnectionString, SqlServerSecurity()).connectionString;
}

}  // namespace qmad::db
