#include "OdbcEngine.h"

#include "DbError.h"
#include "EncryptionProbe.h"
#include "LogCategories.h"
#include "SettingFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace qmad::db {

namespace {

// FreeTDS reads its configuration file at each connect, from the file that FREETDSCONF
// names; this points it at the connection's own file for the open and restores the
// variable afterwards.
class FreeTdsConfigFile {
public:
    explicit FreeTdsConfigFile(const QByteArray& text) {
        if (text.isEmpty())
            return;
        if (!folder_.isValid())
            throw DbError(
                QStringLiteral("Cannot create a temporary folder for the driver's "
                               "configuration."));
        const QString path = folder_.filePath(QStringLiteral("freetds.conf"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            file.write(text) != text.size() || !file.flush())
            throw DbError(QStringLiteral("Cannot write the driver's configuration file."));
        file.close();
        hadOld_ = qEnvironmentVariableIsSet(kVariable);
        old_ = qgetenv(kVariable);
        qputenv(kVariable, QFile::encodeName(path));
        active_ = true;
    }
    ~FreeTdsConfigFile() {
        if (!active_)
            return;
        if (hadOld_)
            qputenv(kVariable, old_);
        else
            qunsetenv(kVariable);
    }
    FreeTdsConfigFile(const FreeTdsConfigFile&) = delete;
    FreeTdsConfigFile& operator=(const FreeTdsConfigFile&) = delete;

private:
    static constexpr const char* kVariable = "FREETDSCONF";
    QTemporaryDir folder_;  // private (0700), removed with its file
    bool active_ = false;
    bool hadOld_ = false;
    QByteArray old_;
};

void checkCaFile(const QString& caFile) {
    // Bounded before the TLS library reads it whole: a huge file fails here at once.
    const QString problem = QFileInfo(caFile).isAbsolute()
                                ? qmad::settings::caFileProblem(caFile)
                                : QStringLiteral("is not an absolute path");
    if (!problem.isEmpty())
        throw DbError(QStringLiteral("The CA certificate file \"%1\" (journal.ini, [DBUser] "
                                     "CAFile) %2.")
                          .arg(caFile, problem));
}

}  // namespace

OdbcEngine::OdbcEngine(const QString& adoConnectionString, const SqlServerSecurity& security)
    : SqlEngine(QStringLiteral("QODBC")) {
    const OdbcConnectionSettings odbc = toOdbcConnection(adoConnectionString, security);
    const bool required = security.requireEncryption || security.verifiesCertificate();
    qCDebug(lcDatabase).noquote()
        << "SQL Server" << odbc.host
        << (odbc.port > 0 ? QStringLiteral("port %1").arg(odbc.port)
                          : QStringLiteral("instance %1").arg(odbc.instance))
        << "through FreeTDS (ODBC), TDS 7.3; encryption"
        << (required ? "required" : "used when the server offers it") << "; certificate"
        << (security.verifiesCertificate()
                ? QStringLiteral("verified (CA file %1, host name checked)").arg(security.caFile)
                : QStringLiteral("not verified"));
    // Qt's ODBC driver reads any string holding ".dsn" as the name of a file DSN, which
    // would lose every setting: refuse clearly instead of failing obscurely.
    if (odbc.connectionString.contains(QStringLiteral(".dsn"), Qt::CaseInsensitive)) {
        throw DbError(
            QStringLiteral("The ODBC driver cannot take a connection setting that "
                           "contains \".dsn\" (server, database, user or password)."));
    }
    if (security.verifiesCertificate())
        checkCaFile(security.caFile);
    database().setDatabaseName(odbc.connectionString);
    database().setConnectOptions(
        QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(kLoginTimeoutSeconds));
    const QString server = AdoConnectionString::parse(adoConnectionString).dataSource();
    try {
        const FreeTdsConfigFile config(odbc.freeTdsConfig);
        openDatabase();
    } catch (const DbError& error) {
        // The driver's text does not tell a refused downgrade from other failures; a
        // pre-login of our own does.
        if (required && odbc.port > 0 &&
            probeServerEncryption(odbc.host, odbc.port, kLoginTimeoutSeconds * 1000) ==
                ServerEncryption::NotSupported) {
            qCDebug(lcDatabase) << "SQL Server" << odbc.host << "declined encryption: refused";
            throw DbError(
                QStringLiteral("Cannot connect to the SQL Server \"%1\": the server does not "
                               "support encryption, which is required. The login and its "
                               "password were not sent. (An old server without encryption "
                               "can be allowed in journal.ini: [DBUser] Encrypt=off.)")
                    .arg(server));
        }
        throw DbError(QStringLiteral("Cannot connect to the SQL Server \"%1\": %2")
                          .arg(server, error.text()));
    }
    qCDebug(lcDatabase) << "SQL Server" << odbc.host << "connected";
}

}  // namespace qmad::db
