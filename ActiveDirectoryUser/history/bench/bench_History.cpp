// Benchmarks of the change history (not tests). Usage:
//   bench_History save SERVER_FOLDER [ROUNDS]   a Save of 100 grants with and without history
//   bench_History read SERVER_FOLDER [ROWS]     the window's opening and the chain's
//                                               verification on ROWS history rows (100,000)
// SERVER_FOLDER: an empty folder, used as an embedded server.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "ChangeHistory.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "EmbeddedEngine.h"
#include "HistoryChain.h"
#include "HistoryModel.h"
#include "HistoryReader.h"
#include "HistorySchema.h"
#include "HistoryUpgrade.h"
#include "ProductTables.h"
#include "SchemaStatements.h"
#include "Uchangehistory.h"

namespace {

using qmad::db::DbConnection;
using qmad::db::DbQuery;

// The connection string's Data Source is the server folder given on the command line, and the
// catalogue is the database's name.
QString connectionString(const QString& folder, const QString& database) {
    return QStringLiteral("Provider=SQLOLEDB.1;User ID=sa;Initial Catalog=") + database +
           QStringLiteral(";Data Source=") + folder;
}

// A product database with the Morvik rights table (all eleven columns) and the history table.
void prepare(const QString& folder, const QString& database) {
    // The database file must exist before the connection can open it.
    qmad::db::EmbeddedEngine::createDatabase(folder, database);
    DbConnection connection;
    connection.setConnectionString(connectionString(folder, database));
    connection.open();
    DbQuery statement(&connection);
    statement.setSql(qmad::database::schema::kCreateQuillmorAdAccess);
    statement.execSQL();
    // The DICOM column template serves this table once its first line is replaced by the table's
    // own ALTER line, which brings the table to its full set of columns.
    QStringList extend = qmad::database::schema::kAddDicomFieldsTemplate;
    extend[0] = qmad::database::schema::kAlterLineQuillmorAdAccess;
    statement.setSql(extend);
    statement.execSQL();
    QString failure;
    // The history is required here; the failure text is not read, and no version question is
    // given.
    qmad::history::upgradeHistoryTable(connection, true, failure);
}

// The process's CPU time in microseconds, all threads: on a shared machine it moves far less
// than wall time.
qint64 cpuMicroseconds() {
    // CLOCK_PROCESS_CPUTIME_ID counts the CPU time of all of the process's threads; the
    // nanoseconds are truncated to microseconds.
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

struct Took {
    qint64 wall = 0;  // microseconds
    qint64 cpu = 0;
};

// One Save of 100 grants as the rights area makes it: each row read by key, inserted,
// posted and read again; one commit.
Took saveHundred(DbConnection& connection, int round) {
    // Both clocks start before beginTrans, so the commit, where the history rows are written, is
    // part of the measurement.
    QElapsedTimer timer;
    timer.start();
    const qint64 cpuStart = cpuMicroseconds();
    connection.beginTrans();
    DbQuery rights(&connection, QStringLiteral("QQUILLMORADACCESS"));
    qmad::rights::prepareRightsQuery(rights);
    const QString param = QString::fromLatin1(qmad::rights::kKeyParam);
    for (int i = 0; i < 100; ++i) {
        // The round number is part of the key, so no round inserts a key an earlier round wrote.
        // For example, round 3 and i 7 give CLINIC\r3u7.
        const QString key = QStringLiteral("CLINIC\\r%1u%2").arg(round).arg(i);
        // The row is read by its key first, as the rights area does before it inserts.
        rights.close();
        rights.setParam(param, key);
        rights.open();
        rights.insert();
        rights.fieldByName(QStringLiteral("ADUSERORGROUPNAME")).setAsString(key);
        rights.fieldByName(QStringLiteral("QMUSERTYPE")).setAsString(QStringLiteral("Ordinary"));
        rights.fieldByName(QStringLiteral("QMWRITEACCESS")).setAsString(QStringLiteral("T"));
        rights.fieldByName(QStringLiteral("QMSIGNRIGHTS")).setAsString(QStringLiteral("F"));
        rights.post();
        // Reopening reads the posted row back.
        rights.close();
        rights.open();
    }
    connection.commitTrans();
    return {timer.nsecsElapsed() / 1000, cpuMicroseconds() - cpuStart};
}

// The vector is taken by value so the caller's order is kept. With an even count this picks the
// upper middle: {5, 1, 3, 2} sorts to 1, 2, 3, 5 and gives 3.
qint64 median(QVector<qint64> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int benchSave(const QString& folder, int rounds) {
    prepare(folder, QStringLiteral("PLAIN"));
    prepare(folder, QStringLiteral("RECORDED"));
    DbConnection plain;
    plain.setConnectionString(connectionString(folder, QStringLiteral("PLAIN")));
    plain.open();
    DbConnection recorded;
    recorded.setConnectionString(connectionString(folder, QStringLiteral("RECORDED")));
    recorded.open();
    // The state and the domain account are set directly, so the recorded connection writes history
    // without the upgrade's answer or a login.
    qmad::history::ChangeHistory::of(recorded).setState(qmad::history::ChangeHistory::State::Ready);
    qmad::history::ChangeHistory::of(recorded).setDomainAccount(
        [] { return QStringLiteral("CLINIC\\bench"); });
    QVector<qint64> without, with, withoutCpu, withCpu;
    // Round 0 on each database is run and discarded, so the first measured round does not pay for
    // setup.
    saveHundred(plain, 0);  // warm-up
    saveHundred(recorded, 0);
    // Plain and recorded Saves alternate within each round, so a drift in the machine's load
    // affects both series alike.
    for (int round = 1; round <= rounds; ++round) {
        const Took a = saveHundred(plain, round);
        const Took b = saveHundred(recorded, round);
        without << a.wall;
        withoutCpu << a.cpu;
        with << b.wall;
        withCpu << b.cpu;
    }
    const qint64 a = median(without), b = median(with);
    std::printf(
        "save of 100 grants, median of %d: without history %.1f ms, with history %.1f ms, "
        "ratio %.2f\n",
        rounds, a / 1000.0, b / 1000.0, double(b) / double(a));
    const qint64 ac = median(withoutCpu), bc = median(withCpu);
    std::printf("  CPU time of the same rounds: without %.1f ms, with %.1f ms, ratio %.2f\n",
                ac / 1000.0, bc / 1000.0, double(bc) / double(ac));
    // The chain is verified after the timing, so the verification is not part of the measured
    // rounds.
    const auto check = qmad::history::verifyHistory(recorded);
    std::printf("history rows written: %lld, chain %s\n", check.rowCount,
                check.brokenAt == qmad::history::ChainVerifier::Break::None ? "intact" : "BROKEN");
    return 0;
}

// Writes `rows` chained history rows straight into the file, as the tool would have.
void fillHistory(const QString& folder, const QString& database, int rows) {
    // A separate, named QSQLITE connection writes the file directly, so these inserts bypass
    // DbConnection and its history recording.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(qmad::db::EmbeddedEngine::databasePath(folder, database));
    db.open();
    // All rows go in one transaction.
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(
        QStringLiteral("INSERT INTO QMADCHANGEHISTORY VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                       "?, ?, ?, ?, ?)"));
    // The chain starts at the genesis hash, and each row's PREVHASH is the ROWHASH of the row
    // before it.
    QString previous = qmad::history::genesisHash();
    const QStringList tables{"QUILLMORADACCESS", "QUILLMORTS32ADACCESS", "QUILLMORYVADACCESS"};
    for (int id = 1; id <= rows; ++id) {
        qmad::history::HistoryRow row;
        // Keys cycle through 5000 users, and the table through three of the rights tables.
        const QString key = QStringLiteral("CLINIC\\user%1").arg(id % 5000);
        // Values are in column order. The time spreads ids over months, days and hours: id 13
        // gives 2026-02-14T13:00:00.000Z.
        row.values = {id,
                      QStringLiteral("2026-%1-%2T%3:00:00.000Z")
                          .arg(1 + id % 12, 2, 10, QLatin1Char('0'))
                          .arg(1 + id % 28, 2, 10, QLatin1Char('0'))
                          .arg(id % 24, 2, 10, QLatin1Char('0')),
                      QStringLiteral("CLINIC\\admin%1").arg(id % 7),
                      QStringLiteral("sa"),
                      QStringLiteral("ws%1").arg(id % 13),
                      QStringLiteral("1.70"),
                      tables[id % 3],
                      key,
                      QStringLiteral("UPDATE"),
                      QStringLiteral("{\"ADUSERORGROUPNAME\":\"%1\",\"QMSIGNRIGHTS\":\"F\","
                                     "\"QMUSERTYPE\":\"Ordinary\",\"QMWRITEACCESS\":\"T\"}")
                          .arg(key),
                      QStringLiteral("{\"ADUSERORGROUPNAME\":\"%1\",\"QMSIGNRIGHTS\":\"T\","
                                     "\"QMUSERTYPE\":\"Ordinary\",\"QMWRITEACCESS\":\"T\"}")
                          .arg(key),
                      previous,
                      QString()};
        // ROWHASH is computed from the otherwise filled row and then becomes the next row's
        // PREVHASH.
        row.values[qmad::history::ColRowHash] = qmad::history::rowHash(row);
        previous = row.text(qmad::history::ColRowHash);
        for (const QVariant& value : row.values)
            insert.addBindValue(value);
        insert.exec();
    }
    db.commit();
    db.close();
    // The last handle must be dropped before removeDatabase, because Qt keeps a connection that is
    // still referenced.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
}

// Reads VmHWM, the peak resident memory in kB, from Linux's /proc. It answers -1 when the file or
// the line cannot be read.
long peakKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

int benchRead(const QString& folder, int rows) {
    prepare(folder, QStringLiteral("LONG"));
    fillHistory(folder, QStringLiteral("LONG"), rows);
    // The peak before the window is built, to be compared with the peak after it opens.
    const long before = peakKilobytes();
    DbConnection connection;
    connection.setConnectionString(connectionString(folder, QStringLiteral("LONG")));
    connection.open();

    QElapsedTimer timer;
    timer.start();
    qmad::history::TfrmChangeHistory window(connection, folder, QStringLiteral("LONG"));
    window.resize(1280, 720);
    window.show();
    // FormShow is called explicitly, after show, as the window's opening step.
    window.FormShow();
    // Processing the events and repainting makes the timing include the first paint.
    QApplication::processEvents();
    window.repaint();
    const qint64 openMs = timer.elapsed();
    std::printf("window open on %s rows: %lld ms (%d pages held, peak memory %ld -> %ld kB)\n",
                qPrintable(window.lblStatus->text()), openMs, window.model()->heldPages(), before,
                peakKilobytes());
    timer.restart();
    // Scrolling to the end forces the model to fetch the far end of the table. heldPages shows how
    // many pages are in memory afterwards.
    window.tvHistory->scrollToBottom();
    QApplication::processEvents();
    window.repaint();
    std::printf("jump to the oldest row: %lld ms (%d pages held)\n", timer.elapsed(),
                window.model()->heldPages());

    timer.restart();
    const auto result = qmad::history::verifyHistory(connection);
    std::printf("verification of %lld rows: %lld ms, %s, head %s (peak memory %ld kB)\n",
                result.rowCount, timer.elapsed(),
                result.brokenAt == qmad::history::ChainVerifier::Break::None ? "intact" : "BROKEN",
                qPrintable(result.headHash), peakKilobytes());
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Exit code 2 marks a usage error.
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_History save|read SERVER_FOLDER [COUNT]\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    // Any mode other than "save" runs the read benchmark. A count that is not a number gives 0
    // through atoi.
    if (mode == QLatin1String("save"))
        return benchSave(folder, argc > 3 ? std::atoi(argv[3]) : 9);
    return benchRead(folder, argc > 3 ? std::atoi(argv[3]) : 100000);
}
