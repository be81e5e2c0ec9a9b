#include "OdbcEngine.h"

#include "DbError.h"
#include "EncryptionProbe.h"
#include "FreeTdsConfigFolder.h"
#include "LogCategories.h"
#include "SettingFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <mutex>

namespace qmad::db {

namespace {

// FreeTDS reads its configuration file at each connect. The program's main has pointed
// FREETDSCONF at a file of its own private folder (FreeTdsConfigFolder); this writes the
// connection's section there for the time of the open. One open at a time, as the file is the
// process's.
class FreeTdsConfigSection {
public:
    explicit FreeTdsConfigSection(const QByteArray& text) {
        if (text.isEmpty())
            return;
        lock_ = std::unique_lock(openMutex());
        path_ = FreeTdsConfigFolder::activeConfigFile();
        if (path_.isEmpty())
            throw DbError(
                QStringLiteral("Certificate verification of the SQL Server is not available: "
                               "this program did not set up the driver's configuration file."));
        QFile::remove(path_);  // left by an open that ended the program
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            file.write(text) != text.size() || !file.flush()) {
            file.remove();
            throw DbError(QStringLiteral("Cannot write the driver's configuration file."));
        }
        file.close();
        active_ = true;
    }
    ~FreeTdsConfigSection() {
        if (active_)
            QFile::remove(path_);
    }
    FreeTdsConfigSection(const FreeTdsConfigSection&) = delete;
    FreeTdsConfigSection& operator=(const FreeTdsConfigSection&) = delete;

private:
    static std::mutex& openMutex() {
        static std::mutex mutex;
        return mutex;
    }
    std::unique_lock<std::mutex> lock_;
    QString path_;
    bool active_ = false;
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
        const FreeTdsConfigSection config(odbc.freeTdsConfig);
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

QString OdbcEngine::insertText(const QString& insert) const {
    return insert + QStringLiteral("\r\nSELECT SCOPE_IDENTITY()");
}

QVariant OdbcEngine::insertRow(const QString&, const QString& text, const QVariantList& params) {
    const RanQuery query = run(text, params);
    // The insert's row count may come first; the identity is the batch's one result set.
    do {
        if (query->isSelect()) {
            const QVariant identity = query->next() ? query->value(0) : QVariant();
            if (query->lastError().isValid()) {
                throw DbError(errorText(query->lastError()));
            }
            return identity;
        }
    } while (query->nextResult());
    return {};
}

}  // namespace qmad::db
