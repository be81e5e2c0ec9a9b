/*
 * Holds every statement text the history sends about its table. These cover the existence probe
 * and the server version question, the create statement with or without ledger, and the appending
 * steps: the lock, the batch savepoint, the session and head read, the multi-row inserts and the
 * read-back. Column order everywhere comes from kColumns, which fixes the HistoryColumn positions,
 * the hash order and the insert parameters.
 */
#include "HistorySchema.h"

namespace qmad::history::schema {

// Gives RESULT 0 or 1, and upgradeHistoryTable creates the table when it gets 0.
const QString kTableProbe = QStringLiteral(
    "select count(*) as RESULT from sysobjects where id = object_id('QMADCHANGEHISTORY') and "
    "sysstat & 0xf = 3");

const QString kServerVersionQuery =
    QStringLiteral("SELECT CAST(SERVERPROPERTY('ProductVersion') AS varchar(128)) AS RESULT");

bool serverHasLedger(const QString& productVersion) {
    bool ok = false;
    // Takes the number before the first dot: a text beginning "16." gives true, and one beginning
    // "15." gives false. An empty or non-numeric text fails toInt and gives false.
    const int major = productVersion.section(u'.', 0, 0).trimmed().toInt(&ok);
    return ok && major >= 16;
}

QStringList createTable(bool ledger) {
    return {
        QStringLiteral("CREATE TABLE dbo.QMADCHANGEHISTORY ("),
        QStringLiteral("\tHISTORYID int NOT NULL ,"),
        QStringLiteral("\tCHANGEDAT varchar (24) NOT NULL ,"),
        QStringLiteral("\tDOMAINACCOUNT nvarchar (300) NOT NULL ,"),
        QStringLiteral("\tSQLLOGIN nvarchar (128) NULL ,"),
        QStringLiteral("\tWORKSTATION nvarchar (255) NOT NULL ,"),
        QStringLiteral("\tPROGRAMVERSION varchar (20) NOT NULL ,"),
        QStringLiteral("\tTABLENAME varchar (128) NOT NULL ,"),
        QStringLiteral("\tROWKEY nvarchar (300) NOT NULL ,"),
        QStringLiteral("\tCHANGEACTION varchar (10) NOT NULL ,"),
        QStringLiteral("\tBEFOREVALUES nvarchar (4000) NULL ,"),
        QStringLiteral("\tAFTERVALUES nvarchar (4000) NULL ,"),
        QStringLiteral("\tPREVHASH char (64) NOT NULL ,"),
        QStringLiteral("\tROWHASH char (64) NOT NULL ,"),
        QStringLiteral("\tCONSTRAINT PK_QMADCHANGEHISTORY PRIMARY KEY  CLUSTERED"),
        QStringLiteral("\t("),
        QStringLiteral("    HISTORYID"),
        QStringLiteral("\t)"),
        ledger ? QStringLiteral(") WITH (LEDGER = ON (APPEND_ONLY = ON))") : QStringLiteral(")"),
    };
}

const QStringList kColumns = {
    QStringLiteral("HISTORYID"),    QStringLiteral("CHANGEDAT"),   QStringLiteral("DOMAINACCOUNT"),
    QStringLiteral("SQLLOGIN"),     QStringLiteral("WORKSTATION"), QStringLiteral("PROGRAMVERSION"),
    QStringLiteral("TABLENAME"),    QStringLiteral("ROWKEY"),      QStringLiteral("CHANGEACTION"),
    QStringLiteral("BEFOREVALUES"), QStringLiteral("AFTERVALUES"), QStringLiteral("PREVHASH"),
    QStringLiteral("ROWHASH"),
};

const QString kSaveHistoryBatch = QStringLiteral("SAVE TRANSACTION QMADHISTORYBATCH");
const QString kRollbackHistoryBatch = QStringLiteral("ROLLBACK TRANSACTION QMADHISTORYBATCH");

// sp_getapplock with @LockOwner 'Transaction' holds the lock until the transaction ends. It waits
// up to 15 seconds and returns a negative result on timeout or failure, which RAISERROR turns into
// an error of the batch.
const QStringList kLockHistory = {
    QStringLiteral("DECLARE @result int"),
    QStringLiteral("EXEC @result = sp_getapplock @Resource = 'QMADCHANGEHISTORY', "
                   "@LockMode = 'Exclusive', @LockOwner = 'Transaction', @LockTimeout = 15000"),
    QStringLiteral("IF @result < 0 RAISERROR('The change history is locked by another "
                   "session.', 16, 1)"),
};

// The LEFT JOIN from a one-row table always gives one row, so the login and time come back even
// when the history is empty. HISTORYID and ROWHASH are then NULL.
const QStringList kSessionAndHead = {
    QStringLiteral("SELECT SUSER_SNAME() AS LOGINNAME, SYSUTCDATETIME() AS NOWUTC, "
                   "h.HISTORYID, h.ROWHASH"),
    QStringLiteral("FROM (SELECT 1 AS ONEROW) AS s LEFT JOIN QMADCHANGEHISTORY AS h"),
    QStringLiteral("ON h.HISTORYID = (SELECT MAX(HISTORYID) FROM QMADCHANGEHISTORY)"),
};

// The column's name followed by the row's number, as ROWKEY3 for ROWKEY in row 3.
QString insertParam(int column, int row) {
    return kColumns[column] + QString::number(row);
}

namespace {

// One VALUES list per row; a full batch of 20 rows with 13 columns has 260 parameters.
QStringList insertText(int rows) {
    QStringList lines{QStringLiteral("INSERT INTO QMADCHANGEHISTORY (") +
                      kColumns.join(QStringLiteral(", ")) + u')'};
    for (int row = 0; row < rows; ++row) {
        QStringList markers;
        for (int column = 0; column < kColumns.size(); ++column)
            markers << u':' + insertParam(column, row);
        lines << (row == 0 ? QStringLiteral("VALUES (") : QStringLiteral("     , (")) +
                     markers.join(QStringLiteral(", ")) + u')';
    }
    return lines;
}

}  // namespace

// The static is made once, on first use, and later full batches reuse its text; shorter batches
// build theirs each time.
QStringList insertRows(int rows) {
    // The texts of full batches are made once.
    static const QStringList full = insertText(kRowsPerInsert);
    return rows == kRowsPerInsert ? full : insertText(rows);
}

// SELECT * returns the columns by name; readers look them up by name rather than position.
const QStringList kReadRows = {
    QStringLiteral("SELECT * FROM QMADCHANGEHISTORY"),
    QStringLiteral("WHERE HISTORYID BETWEEN :first AND :last"),
    QStringLiteral("ORDER BY HISTORYID"),
};

}  // namespace qmad::history::schema
