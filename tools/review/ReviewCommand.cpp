#include "ReviewCommand.h"

#include <QCommandLineParser>
#include <QFile>
#include <QRegularExpression>

#include "ADHelper.h"
#include "AccessReview.h"
#include "DbConnection.h"
#include "DbError.h"
#include "ProductTables.h"
#include "ReviewExport.h"
#include "ReviewTable.h"
#include "ServerConnectionString.h"
#include "ServerSecurity.h"
#include "SettingsLocation.h"

namespace {

using qmad::review::AccessReview;
using qmad::review::ReviewLine;

// The first line of the file ("-": standard input), without its line end. The password is
// never taken from the command line, where every user of the machine could read it.
bool readPassword(const QString& file, QString& password, QString& error) {
    QFile in;
    bool opened = false;
    if (file == QLatin1String("-"))
        opened = in.open(stdin, QIODevice::ReadOnly);
    else {
        in.setFileName(file);
        opened = in.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        error = QStringLiteral("cannot read the password file %1: %2").arg(file, in.errorString());
        return false;
    }
    QByteArray line = in.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    password = QString::fromUtf8(line);
    line.fill('\0');
    return true;
}

}  // namespace

bool parseReviewArguments(const QStringList& arguments, ReviewOptions& options, QString& error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Access review of the product database: every rights row with its account's state in "
        "the directory. Exit status 0: no problem line, 1: problem lines, 2: error."));
    parser.addHelpOption();
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("SQL Server"),
                                    QStringLiteral("name"));
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("product database"), QStringLiteral("name"));
    const QCommandLineOption domain(QStringLiteral("domain"),
                                    QStringLiteral("domain, logged into with the running account "
                                                   "(Kerberos ticket; this machine's accounts "
                                                   "when it is the host name)"),
                                    QStringLiteral("name"));
    const QCommandLineOption sqlUser(QStringLiteral("sql-user"), QStringLiteral("SQL login"),
                                     QStringLiteral("name"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                          QStringLiteral("file whose first line is the SQL "
                                                         "login's password; - for standard input"),
                                          QStringLiteral("file"));
    const QCommandLineOption csv(QStringLiteral("csv"),
                                 QStringLiteral("also write the lines as CSV (UTF-8, ';')"),
                                 QStringLiteral("file"));
    const QCommandLineOption comma(QStringLiteral("comma"),
                                   QStringLiteral("',' instead of ';' in the CSV file"));
    const QCommandLineOption onlyProblems(QStringLiteral("only-problems"),
                                          QStringLiteral("report problem lines only"));
    const QCommandLineOption settings(QStringLiteral("settings"),
                                      QStringLiteral("settings file with the [Directory] "
                                                     "section (default: journal.ini beside the "
                                                     "program)"),
                                      QStringLiteral("file"));
    const QCommandLineOption history(QStringLiteral("history"),
                                     QStringLiteral("print the change history instead of the "
                                                    "review (no --domain needed)"));
    const QCommandLineOption since(QStringLiteral("since"),
                                   QStringLiteral("with --history: changes from this day (UTC) on"),
                                   QStringLiteral("yyyy-mm-dd"));
    const QCommandLineOption verifyHistory(
        QStringLiteral("verify-history"),
        QStringLiteral("verify the change history's hash chain; prints the row count and the "
                       "head hash. Exit status 0: intact, 1: broken, 2: error"));
    const QCommandLineOption expectHead(
        QStringLiteral("expect-head"),
        QStringLiteral("with --verify-history: a head hash kept earlier, which the chain must "
                       "still pass through"),
        QStringLiteral("hash"));
    parser.addOptions({server, database, domain, sqlUser, passwordFile, csv, comma, onlyProblems,
                       settings, history, since, verifyHistory, expectHead});
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral(
                    "unexpected argument %1 (passwords are read from a file or "
                    "standard input only)")
                    .arg(parser.positionalArguments().first());
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        error = parser.helpText();
        return false;
    }
    options.server = parser.value(server);
    options.database = parser.value(database);
    options.domain = parser.value(domain);
    options.sqlUser = parser.value(sqlUser);
    options.passwordFile = parser.value(passwordFile);
    options.csvFile = parser.value(csv);
    options.comma = parser.isSet(comma);
    options.onlyProblems = parser.isSet(onlyProblems);
    options.settingsFile = parser.value(settings);
    options.history = parser.isSet(history);
    options.verifyHistory = parser.isSet(verifyHistory);
    options.expectHead = parser.value(expectHead).trimmed();
    if (parser.isSet(since)) {
        options.since = QDate::fromString(parser.value(since), Qt::ISODate);
        if (!options.since.isValid()) {
            error = QStringLiteral("--since needs a day written yyyy-mm-dd");
            return false;
        }
    }
    if (options.history && options.verifyHistory) {
        error = QStringLiteral("--history and --verify-history go one at a time");
        return false;
    }
    static const QRegularExpression hash(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (!options.expectHead.isEmpty() && !hash.match(options.expectHead).hasMatch()) {
        error = QStringLiteral("--expect-head needs a SHA-256 hash (64 hexadecimal digits)");
        return false;
    }
    if ((parser.isSet(since) && !options.history) ||
        (!options.expectHead.isEmpty() && !options.verifyHistory)) {
        error = QStringLiteral("--since goes with --history, --expect-head with --verify-history");
        return false;
    }
    const bool historyOnly = options.history || options.verifyHistory;
    if (options.server.isEmpty() || options.database.isEmpty() ||
        (!historyOnly && options.domain.isEmpty())) {
        error = historyOnly ? QStringLiteral("--server and --database are needed")
                            : QStringLiteral("--server, --database and --domain are needed");
        return false;
    }
    return true;
}

bool openProductDatabase(const ReviewOptions& options, qmad::db::DbConnection& connection,
                         QTextStream& err) {
    QString password;
    if (!options.passwordFile.isEmpty()) {
        QString error;
        if (!readPassword(options.passwordFile, password, error)) {
            err << "qmad-review: " << error << Qt::endl;
            return false;
        }
    }

    // The same settings file as the window's: beside a copy, in the user's folder when
    // installed. Its [DBUser] section protects the SQL Server session as the window's does.
    const QString settings =
        options.settingsFile.isEmpty() ? SettingsFilePath() : options.settingsFile;
    try {
        connection.setProvider(QString::fromLatin1(qmad::database::kSqlProvider));
        connection.setLoginPrompt(false);
        connection.setConnectionString(qmad::database::serverConnectionString(
            password, options.sqlUser, options.database, options.server));
        connection.setServerSecurity(qmad::database::serverSecurityFromSettings(settings));
        password.fill(QLatin1Char('\0'));
        connection.open();
    } catch (const qmad::db::DbError& e) {
        err << "qmad-review: cannot open the database " << options.database << " on "
            << options.server << ": " << e.text() << Qt::endl;
        return false;
    }
    return true;
}

int runReview(const ReviewOptions& options, QTextStream& out, QTextStream& err) {
    const QString settings =
        options.settingsFile.isEmpty() ? SettingsFilePath() : options.settingsFile;
    qmad::db::DbConnection connection;
    if (!openProductDatabase(options, connection, err))
        return ExitError;

    namespace adsi = qmad::adsi;
    adsi::ADsBindLibrary();
    adsi::ADsConfigure(adsi::ReadDirectoryOptions(settings));
    std::shared_ptr<adsi::IADsContainer> container;
    adsi::HRESULT hr = adsi::E_FAIL;
    try {
        hr = adsi::ADsGetObject(QStringLiteral("WinNT://") + options.domain, container);
    } catch (const std::exception& e) {
        err << "qmad-review: " << QString::fromUtf8(e.what()) << Qt::endl;
        return ExitError;
    }
    if (hr != adsi::S_OK || !container) {
        err << "qmad-review: cannot log into the domain " << options.domain << ": "
            << adsi::ADsStatusText(hr) << Qt::endl;
        return ExitError;
    }

    const AccessReview review = AccessReview::read(connection, options.domain);
    container.reset();
    connection.close();
    if (!review.complete()) {
        err << "qmad-review: the review is incomplete: " << review.error() << Qt::endl;
        return ExitError;
    }

    QVector<ReviewLine> shown;
    bool problems = false;
    for (const ReviewLine& line : review.lines()) {
        const bool problem = qmad::review::isProblem(line.state);
        problems = problems || problem;
        if (!options.onlyProblems || problem)
            shown.append(line);
    }
    for (const QStringList& row : qmad::review::reviewTable(shown))
        out << row.join(QLatin1Char('\t')) << '\n';
    out << "# " << qmad::review::summaryText(review.lines()) << Qt::endl;

    if (!options.csvFile.isEmpty()) {
        QString error;
        if (!qmad::review::writeReviewCsv(options.csvFile, shown,
                                          options.comma ? QLatin1Char(',') : QLatin1Char(';'),
                                          error)) {
            err << "qmad-review: cannot write " << options.csvFile << ": " << error << Qt::endl;
            return ExitError;
        }
    }
    return problems ? ExitProblems : ExitClean;
}
