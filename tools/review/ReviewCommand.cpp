/*
 * Turns qmad-review's arguments into ReviewOptions, opens the product database with the SQL Server
 * security from the settings file, and runs the access review against the domain's directory.
 * parseReviewArguments checks the options against each other before anything is opened, and
 * openProductDatabase is shared with the history commands. runReview writes the CSV file first,
 * then the tab-separated report with the summary last. It maps the outcome to the exit status: an
 * incomplete review or a failed write gives ExitError, and otherwise problem lines give
 * ExitProblems.
 */
#include "ReviewCommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include "ADHelper.h"
#include "AccessReview.h"
#include "DbConnection.h"
#include "DbError.h"
#include "PasswordFile.h"
#include "ProductTables.h"
#include "ProfileText.h"
#include "ReportWriter.h"
#include "ReviewExport.h"
#include "ReviewTable.h"
#include "SafeFile.h"
#include "ServerConnectionString.h"
#include "ServerSecurity.h"
#include "SettingsFile.h"
#include "SettingsLocation.h"

namespace {

using qmad::review::AccessReview;
using qmad::review::ReviewLine;

// A settings file named on the command line must be there and be readable: falling back to
// no settings would silently drop the SQL Server session's certificate check.
bool checkSettingsFile(const QString& path, QString& error) {
    const qmad::settings::FileRead read = qmad::settings::readSettingsFile(path);
    QString reason = read.reason;
    // A missing file gets its own reason, and a file that was read must also pass
    // unreadableTextReason, whose empty answer means usable; any other status keeps the reader's
    // reason.
    if (read.status == qmad::settings::FileRead::Missing)
        reason = QStringLiteral("no such file");
    else if (read.status == qmad::settings::FileRead::Ok)
        reason = qmad::settings::unreadableTextReason(read.bytes);
    if (reason.isEmpty())
        return true;
    error = QStringLiteral("cannot use the settings file %1: %2").arg(path, reason);
    return false;
}

}  // namespace

// options is filled only as far as parsing got, so on Error or ShowText the caller must not use
// it.
ReviewRequest parseReviewArguments(const QStringList& arguments, ReviewOptions& options,
                                   QString& text) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Access review of the product database: every rights row with its account's state in "
        "the directory. Exit status 0: no problem line, 1: problem lines, 2: error or an "
        "incomplete review."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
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
    // Each return below leaves its reason or text in `text`; main prints an Error on standard
    // error and exits with status 2.
    if (!parser.parse(arguments)) {
        text = parser.errorText();
        return ReviewRequest::Error;
    }
    // Help and version are answered before any other check, so they work even when the other
    // options are incomplete.
    if (parser.isSet(help)) {
        text = parser.helpText();
        return ReviewRequest::ShowText;
    }
    if (parser.isSet(version)) {
        text = QCoreApplication::applicationName() + QLatin1Char(' ') +
               QCoreApplication::applicationVersion() + QLatin1Char('\n');
        return ReviewRequest::ShowText;
    }
    // Any bare argument is refused, so a password typed on the command line is never taken as one.
    if (!parser.positionalArguments().isEmpty()) {
        text = QStringLiteral(
                   "unexpected argument %1 (passwords are read from a file or "
                   "standard input only)")
                   .arg(parser.positionalArguments().first());
        return ReviewRequest::Error;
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
    // Trimmed before the hash check, so blanks around a pasted hash do not make it fail.
    options.expectHead = parser.value(expectHead).trimmed();
    if (parser.isSet(since)) {
        // Only the ISO form is taken; a malformed or impossible day leaves since invalid, and it
        // is refused.
        options.since = QDate::fromString(parser.value(since), Qt::ISODate);
        if (!options.since.isValid()) {
            text = QStringLiteral("--since needs a day written yyyy-mm-dd");
            return ReviewRequest::Error;
        }
    }
    if (options.history && options.verifyHistory) {
        text = QStringLiteral("--history and --verify-history go one at a time");
        return ReviewRequest::Error;
    }
    // The case of the letters is left as given; verify prints the kept head in lower case.
    static const QRegularExpression hash(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (!options.expectHead.isEmpty() && !hash.match(options.expectHead).hasMatch()) {
        text = QStringLiteral("--expect-head needs a SHA-256 hash (64 hexadecimal digits)");
        return ReviewRequest::Error;
    }
    // The date and head options are refused where they would have no effect, instead of being
    // ignored.
    if ((parser.isSet(since) && !options.history) ||
        (!options.expectHead.isEmpty() && !options.verifyHistory)) {
        text = QStringLiteral("--since goes with --history, --expect-head with --verify-history");
        return ReviewRequest::Error;
    }
    // Both history modes read only the database, so only they may leave out --domain.
    const bool historyOnly = options.history || options.verifyHistory;
    if (options.server.isEmpty() || options.database.isEmpty() ||
        (!historyOnly && options.domain.isEmpty())) {
        text = historyOnly ? QStringLiteral("--server and --database are needed")
                           : QStringLiteral("--server, --database and --domain are needed");
        return ReviewRequest::Error;
    }
    return ReviewRequest::Run;
}

bool openProductDatabase(const ReviewOptions& options, qmad::db::DbConnection& connection,
                         QTextStream& err) {
    // The settings file is checked before the password is read, so a bad settings file fails
    // before standard input is consumed.
    if (!options.settingsFile.isEmpty()) {
        QString error;
        if (!checkSettingsFile(options.settingsFile, error)) {
            err << "qmad-review: " << error << Qt::endl;
            return false;
        }
    }
    QString password;
    if (!options.passwordFile.isEmpty()) {
        QString error;
        if (!readPasswordFile(options.passwordFile, password, error)) {
            err << "qmad-review: " << error << Qt::endl;
            return false;
        }
    }

    // The same settings file as the window's: beside a copy, in the user's folder when
    // installed. Its [DBUser] section protects the SQL Server session as the window's does.
    const QString settings =
        options.settingsFile.isEmpty() ? SettingsFilePath() : options.settingsFile;
    try {
        // Any of the steps up to open may throw DbError, and each is reported as a failure to open
        // this database on this server.
        connection.setProvider(QString::fromLatin1(qmad::database::kSqlProvider));
        connection.setLoginPrompt(false);
        connection.setConnectionString(qmad::database::serverConnectionString(
            password, options.sqlUser, options.database, options.server));
        connection.setServerSecurity(qmad::database::serverSecurityFromSettings(settings));
        // The local copy is zeroed as soon as the connection string is built, before the open.
        password.fill(QLatin1Char('\0'));
        connection.open();
    } catch (const qmad::db::DbError& e) {
        err << "qmad-review: cannot open the database " << options.database << " on "
            << options.server << ": " << e.text() << Qt::endl;
        return false;
    }
    return true;
}

int runReview(const ReviewOptions& options, int output, QTextStream& err) {
    // Refused before the work of a review rather than after it.
    const QString csvRefusal =
        options.csvFile.isEmpty() ? QString() : qmad::files::replaceRefusal(options.csvFile);
    // A non-empty refusal ends the run before the database or the directory is touched.
    if (!csvRefusal.isEmpty()) {
        err << "qmad-review: cannot write " << options.csvFile << ": " << csvRefusal << Qt::endl;
        return ExitError;
    }
    const QString settings =
        options.settingsFile.isEmpty() ? SettingsFilePath() : options.settingsFile;
    qmad::db::DbConnection connection;
    if (!openProductDatabase(options, connection, err))
        return ExitError;

    namespace adsi = qmad::adsi;
    // The directory library is bound only after the database has opened; main releases it after
    // runReview returns, on every path.
    adsi::ADsBindLibrary();
    adsi::ADsConfigure(adsi::ReadDirectoryOptions(settings));
    std::shared_ptr<adsi::IADsContainer> container;
    adsi::HRESULT hr = adsi::E_FAIL;
    try {
        // The domain is reached as a WinNT path; an exception from the bind is reported by its
        // text, with status 2.
        hr = adsi::ADsGetObject(QStringLiteral("WinNT://") + options.domain, container);
    } catch (const std::exception& e) {
        err << "qmad-review: " << QString::fromUtf8(e.what()) << Qt::endl;
        return ExitError;
    }
    // A success code with no container counts as a failure too.
    if (hr != adsi::S_OK || !container) {
        err << "qmad-review: cannot log into the domain " << options.domain << ": "
            << adsi::ADsStatusText(hr) << Qt::endl;
        return ExitError;
    }

    // The review holds its lines, so the directory object and the connection are let go before any
    // output is written.
    const AccessReview review = AccessReview::read(connection, options.domain);
    container.reset();
    connection.close();
    // An incomplete review is still reported, and says so in its summary; it never ends as
    // a clean (or merely problematic) one.
    const QString incomplete = review.complete() ? QString() : review.error();
    if (!incomplete.isEmpty())
        err << "qmad-review: the review is incomplete: " << incomplete << Qt::endl;

    QVector<ReviewLine> shown;
    bool problems = false;
    // problems is taken over every line, not only the shown ones, so --only-problems changes what
    // is printed but not the exit status.
    for (const ReviewLine& line : review.lines()) {
        const bool problem = qmad::review::isProblem(line.state);
        problems = problems || problem;
        if (!options.onlyProblems || problem)
            shown.append(line);
    }
    // The CSV file first: the report's summary is the last word, written only when all else
    // was.
    if (!options.csvFile.isEmpty()) {
        QString error;
        // A failed CSV write ends the run before any report line, so a report on standard output
        // means the CSV file was written.
        if (!qmad::review::writeReviewCsv(options.csvFile, shown,
                                          options.comma ? QLatin1Char(',') : QLatin1Char(';'),
                                          error, incomplete)) {
            err << "qmad-review: cannot write " << options.csvFile << ": " << error << Qt::endl;
            return ExitError;
        }
    }
    ReportWriter report(output);
    // A failed row stops the rows; writeSummary then fails on the kept error, so no summary
    // follows a cut-off report.
    for (const QStringList& row : qmad::review::reviewTable(shown))
        if (!report.writeRow(row))
            break;
    // The counts come from all of the review's lines, so with --only-problems the summary still
    // counts the lines not shown; an incomplete review puts its reason before them.
    const QString summary = incomplete.isEmpty()
                                ? qmad::review::summaryText(review.lines())
                                : qmad::review::incompleteText(incomplete) + QStringLiteral("; ") +
                                      qmad::review::summaryText(review.lines());
    if (!report.writeSummary(summary)) {
        err << "qmad-review: cannot write the report: " << report.error() << Qt::endl;
        return ExitError;
    }
    // Status 2 wins over problem lines, and problem lines alone give 1.
    if (!incomplete.isEmpty())
        return ExitError;
    return problems ? ExitProblems : ExitClean;
}
