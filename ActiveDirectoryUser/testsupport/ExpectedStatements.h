/*
 * Spells out the SQL statements a product database is expected to receive while it is opened, so
 * tests can compare what was sent character by character. Each statement is built twice: in
 * namespace lines as the list of lines a query holds, and at namespace level as the sent text,
 * where sent() ends every line with CR LF. Table and column names are filled in with QString::arg.
 * The lists at the end give the creation and extension order of the rights tables, the rights
 * columns, and the queries reopened after a successful opening.
 */
#pragma once

#include <QString>
#include <QStringList>

// The statements a product database receives while it is opened, written out here on their
// own (not taken from the tool's constants) so that a changed character shows up. Each line
// is sent followed by CR LF. Used by the opening tests and by the embedded engine's tests.
namespace expected {

// Every line, the last one included, gets CR LF; an empty list gives an empty string. Example:
// {"SELECT * FROM T", "WHERE 1 = 0"} becomes "SELECT * FROM T\r\nWHERE 1 = 0\r\n".
inline QString sent(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// The same statements as the lines a query holds.
namespace lines {

// One line; the table name goes verbatim inside object_id('...').
inline QStringList tableProbe(const QString& table) {
    return {QStringLiteral("select count(*) as RESULT from sysobjects where id = "
                           "object_id('%1') and sysstat & 0xf = 3")
                .arg(table)};
}

// Probes for READONLYPRESENTATION, the first column that extendRightsTable adds.
inline QStringList columnProbe(const QString& table) {
    return {QStringLiteral("select count(*) as RESULT from syscolumns where id = "
                           "object_id('%1') and name = 'READONLYPRESENTATION'")
                .arg(table)};
}

// The whitespace is part of the expected text: the leading tabs, the space before each comma and
// the two spaces before CLUSTERED. The table name appears twice, as the table and in PK_ plus the
// name.
inline QStringList createRightsTable(const QString& table) {
    return {
        QStringLiteral("CREATE TABLE dbo.%1 (").arg(table),
        QStringLiteral("\tADUSERORGROUPNAME varchar (255) NOT NULL ,"),
        QStringLiteral("\tQMUSERTYPE varchar (10) NOT NULL ,"),
        QStringLiteral("\tQMWRITEACCESS varchar (1) NOT NULL ,"),
        QStringLiteral("\tQMSIGNRIGHTS varchar (1) NOT NULL ,"),
        QStringLiteral("\tCONSTRAINT PK_%1 PRIMARY KEY  CLUSTERED").arg(table),
        QStringLiteral("\t("),
        QStringLiteral("    ADUSERORGROUPNAME"),
        QStringLiteral("\t)"),
        QStringLiteral(")"),
    };
}

// The first line is "ALTER TABLE " and the name with no trailing space; every later line starts
// with a space and all but the last end in a comma.
inline QStringList extendRightsTable(const QString& table) {
    return {
        QStringLiteral("ALTER TABLE ") + table,
        QStringLiteral(" ADD READONLYPRESENTATION varchar(1) NULL,"),
        QStringLiteral(" WRITEONLYPRESENTATION varchar(1) NULL,"),
        QStringLiteral(" WRITEONLYDICOMDIR varchar(1) NULL,"),
        QStringLiteral(" READONLYDICOMDIR varchar(1) NULL,"),
        QStringLiteral(" DELETEDICOMDIR varchar(1) NULL,"),
        QStringLiteral(" DELETEPROCESSING varchar(1) NULL,"),
        QStringLiteral(" DELETEPRESENTATION varchar(1) NULL"),
    };
}

// A fixed table whose key spans both columns; unlike the rights table, its CLUSTERED line ends in
// a space and QMUSERNAME is indented with spaces.
inline QStringList createActiveDirUser() {
    return {
        QStringLiteral("CREATE TABLE dbo.ACTIVEDIRUSER ("),
        QStringLiteral("\tQMUSERNAME varchar (255) NOT NULL ,"),
        QStringLiteral("\tQMPASSWORD varchar (255) NOT NULL ,"),
        QStringLiteral("\tCONSTRAINT PK_ACTIVEDIRUSER PRIMARY KEY  CLUSTERED "),
        QStringLiteral("\t("),
        QStringLiteral("                  QMUSERNAME,"),
        QStringLiteral("\t  QMPASSWORD"),
        QStringLiteral("\t)"),
        QStringLiteral(")"),
    };
}

// column fills %1 and table fills %2: fieldExists("ACTIVEDIRUSER", "ADUSERNAME") gives "SELECT
// ADUSERNAME FROM ACTIVEDIRUSER". WHERE 1 = 0 never matches, so the query returns no rows.
inline QStringList fieldExists(const QString& table, const QString& column) {
    return {QStringLiteral("SELECT %1 FROM %2").arg(column, table), QStringLiteral("WHERE 1 = 0")};
}

inline QStringList tableExists(const QString& table) {
    return {QStringLiteral("SELECT * FROM ") + table, QStringLiteral("WHERE 1 = 0")};
}

// Two lines: the ALTER TABLE line, then the added column.
inline QStringList addAdUserName(const QString& table) {
    return {QStringLiteral("ALTER TABLE ") + table,
            QStringLiteral("ADD ADUSERNAME VARCHAR(40) NULL")};
}

// The change history table; `ledger` on SQL Server 2022 and later.
inline QStringList createHistoryTable(bool ledger) {
    // The two forms differ only in the closing line, which carries the LEDGER clause when ledger
    // is true.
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

}  // namespace lines

// tableProbe applied to the change history table.
inline QString historyTableProbe() {
    return sent(lines::tableProbe(QStringLiteral("QMADCHANGEHISTORY")));
}

inline QString createHistoryTable(bool ledger) {
    return sent(lines::createHistoryTable(ledger));
}

inline QString tableProbe(const QString& table) {
    return sent(lines::tableProbe(table));
}

inline QString columnProbe(const QString& table) {
    return sent(lines::columnProbe(table));
}

inline QString createRightsTable(const QString& table) {
    return sent(lines::createRightsTable(table));
}

inline QString extendRightsTable(const QString& table) {
    return sent(lines::extendRightsTable(table));
}

inline QString createActiveDirUser() {
    return sent(lines::createActiveDirUser());
}

inline QString fieldExists(const QString& table, const QString& column) {
    return sent(lines::fieldExists(table, column));
}

inline QString tableExists(const QString& table) {
    return sent(lines::tableExists(table));
}

inline QString addAdUserName(const QString& table) {
    return sent(lines::addAdUserName(table));
}

// Three lines; selectSwitch("USEDOMAIN") ends with "AND FIELDNAME = 'USEDOMAIN'\r\n".
inline QString selectSwitch(const QString& fieldName) {
    return sent({QStringLiteral("SELECT * FROM FIELDCOUNTERS"),
                 QStringLiteral("WHERE TABLENAME = 'ACTIVEDIRECTORY'"),
                 QStringLiteral("AND FIELDNAME = '%1'").arg(fieldName)});
}

// The queries reopened at the end of every successful opening.
inline QStringList reopenedQueries() {
    // Five texts, already in sent form, in the order they are expected.
    return {sent({QStringLiteral("SELECT * FROM ACTIVEDIRUSER")}),
            selectSwitch(QStringLiteral("ACTIVATED")),
            selectSwitch(QStringLiteral("USESINGLESIGNON")),
            selectSwitch(QStringLiteral("USEDOMAIN")),
            selectSwitch(QStringLiteral("USEDNSDOMAINNAME"))};
}

// Creation order and extension order of the rights tables.
inline QStringList createOrder() {
    // The five rights tables in the order they are created.
    return {"QUILLMORADACCESS", "QUILLMORTS32ADACCESS", "QUILLMORSTENADACCESS",
            "QUILLMORLM32ADACCESS", "QUILLMORYVADACCESS"};
}
inline QStringList extendOrder() {
    // The same five names, with QUILLMORYVADACCESS moved from last to first.
    return {"QUILLMORYVADACCESS", "QUILLMORADACCESS", "QUILLMORTS32ADACCESS",
            "QUILLMORSTENADACCESS", "QUILLMORLM32ADACCESS"};
}

// The four columns of createRightsTable, then the seven of extendRightsTable in their order.
inline QStringList rightsColumns() {
    return {"ADUSERORGROUPNAME", "QMUSERTYPE",           "QMWRITEACCESS",
            "QMSIGNRIGHTS",      "READONLYPRESENTATION", "WRITEONLYPRESENTATION",
            "WRITEONLYDICOMDIR", "READONLYDICOMDIR",     "DELETEDICOMDIR",
            "DELETEPROCESSING",  "DELETEPRESENTATION"};
}

}  // namespace expected
