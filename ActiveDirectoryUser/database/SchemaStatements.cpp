/*
 * Defines the statement texts declared in the header as line lists, which the query components
 * take through setSql or addSql. Each rights table has the same four items. The first is a create
 * statement, identical in column layout for every table. Next come a table probe counted on
 * sysobjects and a column probe counted on syscolumns, which looks for READONLYPRESENTATION. Last
 * is the ALTER TABLE line that the upgrade puts in place of the first line of the shared
 * permission-column template. The switch statements all read FIELDCOUNTERS rows under the table
 * name ACTIVEDIRECTORY and differ only in the field name.
 */
#include "SchemaStatements.h"

namespace qmad::database::schema {

// QUILLMORADACCESS
const QStringList kCreateQuillmorAdAccess = {
    QStringLiteral("CREATE TABLE dbo.QUILLMORADACCESS ("),
    QStringLiteral("\tADUSERORGROUPNAME varchar (255) NOT NULL ,"),
    QStringLiteral("\tQMUSERTYPE varchar (10) NOT NULL ,"),
    QStringLiteral("\tQMWRITEACCESS varchar (1) NOT NULL ,"),
    QStringLiteral("\tQMSIGNRIGHTS varchar (1) NOT NULL ,"),
    QStringLiteral("\tCONSTRAINT PK_QUILLMORADACCESS PRIMARY KEY  CLUSTERED"),
    QStringLiteral("\t("),
    QStringLiteral("    ADUSERORGROUPNAME"),
    QStringLiteral("\t)"),
    QStringLiteral(")"),
};
// Answers RESULT 0 when no matching object exists, and createRightsTables takes that as the signal
// to run the create. The sysstat condition is part of what counts as a match and is kept as it
// stands.
const QString kTableProbeQuillmorAdAccess = QStringLiteral(
    "select count(*) as RESULT from sysobjects where id = object_id('QUILLMORADACCESS') and "
    "sysstat & 0xf = 3");
// Only READONLYPRESENTATION is looked for. When it exists, extendRightsTables skips the table
// entirely, so the other six permission columns are never checked on their own.
const QString kColumnProbeQuillmorAdAccess = QStringLiteral(
    "select count(*) as RESULT from syscolumns where id = object_id('QUILLMORADACCESS') and "
    "name = 'READONLYPRESENTATION'");
// Replaces the template's first line, turning the shared ADD list into an ALTER for this table.
const QString kAlterLineQuillmorAdAccess = QStringLiteral("ALTER TABLE QUILLMORADACCESS");

// QUILLMORTS32ADACCESS
const QStringList kCreateQuillmorTs32AdAccess = {
    QStringLiteral("CREATE TABLE dbo.QUILLMORTS32ADACCESS ("),
    QStringLiteral("\tADUSERORGROUPNAME varchar (255) NOT NULL ,"),
    QStringLiteral("\tQMUSERTYPE varchar (10) NOT NULL ,"),
    QStringLiteral("\tQMWRITEACCESS varchar (1) NOT NULL ,"),
    QStringLiteral("\tQMSIGNRIGHTS varchar (1) NOT NULL ,"),
    QStringLiteral("\tCONSTRAINT PK_QUILLMORTS32ADACCESS PRIMARY KEY  CLUSTERED"),
    QStringLiteral("\t("),
    QStringLiteral("    ADUSERORGROUPNAME"),
    QStringLiteral("\t)"),
    QStringLiteral(")"),
};
// Same shape as the QUILLMORADACCESS probe. A create for this table runs second in kCreateOrder.
const QString kTableProbeQuillmorTs32AdAccess = QStringLiteral(
    "select count(*) as RESULT from sysobjects where id = object_id('QUILLMORTS32ADACCESS') and "
    "sysstat & 0xf = 3");
// Checked third in kExtendOrder.
const QString kColumnProbeQuillmorTs32AdAccess = QStringLiteral(
    "select count(*) as RESULT from syscolumns where id = object_id('QUILLMORTS32ADACCESS') and "
    "name = 'READONLYPRESENTATION'");
// Put into the template before the third extension step.
const QString kAlterLineQuillmorTs32AdAccess = QStringLiteral("ALTER TABLE QUILLMORTS32ADACCESS");

// QUILLMORYVADACCESS
const QStringList kCreateQuillmorYvAdAccess = {
    QStringLiteral("CREATE TABLE dbo.QUILLMORYVADACCESS ("),
    QStringLiteral("\tADUSERORGROUPNAME varchar (255) NOT NULL ,"),
    QStringLiteral("\tQMUSERTYPE varchar (10) NOT NULL ,"),
    QStringLiteral("\tQMWRITEACCESS varchar (1) NOT NULL ,"),
    QStringLiteral("\tQMSIGNRIGHTS varchar (1) NOT NULL ,"),
    QStringLiteral("\tCONSTRAINT PK_QUILLMORYVADACCESS PRIMARY KEY  CLUSTERED"),
    QStringLiteral("\t("),
    QStringLiteral("    ADUSERORGROUPNAME"),
    QStringLiteral("\t)"),
    QStringLiteral(")"),
};
// This table is the last one created in phase 1, fifth in kCreateOrder.
const QString kTableProbeQuillmorYvAdAccess = QStringLiteral(
    "select count(*) as RESULT from sysobjects where id = object_id('QUILLMORYVADACCESS') and "
    "sysstat & 0xf = 3");
// Checked first in kExtendOrder, so its ALTER is the first run in phase 2.
const QString kColumnProbeQuillmorYvAdAccess = QStringLiteral(
    "select count(*) as RESULT from syscolumns where id = object_id('QUILLMORYVADACCESS') and "
    "name = 'READONLYPRESENTATION'");
// Put into the template before the first extension step.
const QString kAlterLineQuillmorYvAdAccess = QStringLiteral("ALTER TABLE QUILLMORYVADACCESS");

// QUILLMORLM32ADACCESS
const QStringList kCreateQuillmorLm32AdAccess = {
    QStringLiteral("CREATE TABLE dbo.QUILLMORLM32ADACCESS ("),
    QStringLiteral("\tADUSERORGROUPNAME varchar (255) NOT NULL ,"),
    QStringLiteral("\tQMUSERTYPE varchar (10) NOT NULL ,"),
    QStringLiteral("\tQMWRITEACCESS varchar (1) NOT NULL ,"),
    QStringLiteral("\tQMSIGNRIGHTS varchar (1) NOT NULL ,"),
    QStringLiteral("\tCONSTRAINT PK_QUILLMORLM32ADACCESS PRIMARY KEY  CLUSTERED"),
    QStringLiteral("\t("),
    QStringLiteral("    ADUSERORGROUPNAME"),
    QStringLiteral("\t)"),
    QStringLiteral(")"),
};
// Fourth in kCreateOrder.
const QString kTableProbeQuillmorLm32AdAccess = QStringLiteral(
    "select count(*) as RESULT from sysobjects where id = object_id('QUILLMORLM32ADACCESS') and "
    "sysstat & 0xf = 3");
// Checked last in kExtendOrder.
const QString kColumnProbeQuillmorLm32AdAccess = QStringLiteral(
    "select count(*) as RESULT from syscolumns where id = object_id('QUILLMORLM32ADACCESS') and "
    "name = 'READONLYPRESENTATION'");
// Put into the template before the fifth and last extension step.
const QString kAlterLineQuillmorLm32AdAccess = QStringLiteral("ALTER TABLE QUILLMORLM32ADACCESS");

// QUILLMORSTENADACCESS
const QStringList kCreateQuillmorStenAdAccess = {
    QStringLiteral("CREATE TABLE dbo.QUILLMORSTENADACCESS ("),
    QStringLiteral("\tADUSERORGROUPNAME varchar (255) NOT NULL ,"),
    QStringLiteral("\tQMUSERTYPE varchar (10) NOT NULL ,"),
    QStringLiteral("\tQMWRITEACCESS varchar (1) NOT NULL ,"),
    QStringLiteral("\tQMSIGNRIGHTS varchar (1) NOT NULL ,"),
    QStringLiteral("\tCONSTRAINT PK_QUILLMORSTENADACCESS PRIMARY KEY  CLUSTERED"),
    QStringLiteral("\t("),
    QStringLiteral("    ADUSERORGROUPNAME"),
    QStringLiteral("\t)"),
    QStringLiteral(")"),
};
// Third in kCreateOrder.
const QString kTableProbeQuillmorStenAdAccess = QStringLiteral(
    "select count(*) as RESULT from sysobjects where id = object_id('QUILLMORSTENADACCESS') and "
    "sysstat & 0xf = 3");
// Checked fourth in kExtendOrder.
const QString kColumnProbeQuillmorStenAdAccess = QStringLiteral(
    "select count(*) as RESULT from syscolumns where id = object_id('QUILLMORSTENADACCESS') and "
    "name = 'READONLYPRESENTATION'");
// Put into the template before the fourth extension step.
const QString kAlterLineQuillmorStenAdAccess = QStringLiteral("ALTER TABLE QUILLMORSTENADACCESS");

// The permission columns of every rights table.
const QStringList kAddDicomFieldsTemplate = {
    QStringLiteral("ALTER TABLE QUILLMORADACCESS"),
    QStringLiteral(" ADD READONLYPRESENTATION varchar(1) NULL,"),
    QStringLiteral(" WRITEONLYPRESENTATION varchar(1) NULL,"),
    QStringLiteral(" WRITEONLYDICOMDIR varchar(1) NULL,"),
    QStringLiteral(" READONLYDICOMDIR varchar(1) NULL,"),
    QStringLiteral(" DELETEDICOMDIR varchar(1) NULL,"),
    QStringLiteral(" DELETEPROCESSING varchar(1) NULL,"),
    QStringLiteral(" DELETEPRESENTATION varchar(1) NULL"),
};

// ACTIVEDIRUSER
const QStringList kCreateActiveDirUser = {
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
// Counted after the permission columns have been added. A zero runs kCreateActiveDirUser in the
// same transaction as phase 2.
const QString kTableProbeActiveDirUser = QStringLiteral(
    "select count(*) as RESULT from sysobjects where id = object_id('ACTIVEDIRUSER') and "
    "sysstat & 0xf = 3");
// Opened only by BitBtn2Click after the upgrade, so the table exists by then unless its creation
// failed and stopped the opening.
const QStringList kSelectActiveDirUser = {QStringLiteral("SELECT * FROM ACTIVEDIRUSER")};

// Caretaker tables
const QStringList kAddAdUserNameToVardgivare = {
    QStringLiteral("ALTER TABLE VARDGIVARE"),
    QStringLiteral("ADD ADUSERNAME VARCHAR(40) NULL"),
};
// Run only when a table check finds KLINVARDGIVARE. The VARDGIVARE statement is run without any
// table check, only a column check.
const QStringList kAddAdUserNameToKlinVardgivare = {
    QStringLiteral("ALTER TABLE KLINVARDGIVARE"),
    QStringLiteral("ADD ADUSERNAME VARCHAR(40) NULL"),
};

// FIELDCOUNTERS
const QStringList kSelectSwitchActivated = {
    QStringLiteral("SELECT * FROM FIELDCOUNTERS"),
    QStringLiteral("WHERE TABLENAME = 'ACTIVEDIRECTORY'"),
    QStringLiteral("AND FIELDNAME = 'ACTIVATED'"),
};
// A switch is a single FIELDCOUNTERS row. When it has no row, clicking its box names the pending
// row through nameNewSwitchRow.
const QStringList kSelectSwitchUseSingleSignOn = {
    QStringLiteral("SELECT * FROM FIELDCOUNTERS"),
    QStringLiteral("WHERE TABLENAME = 'ACTIVEDIRECTORY'"),
    QStringLiteral("AND FIELDNAME = 'USESINGLESIGNON'"),
};
// Reopened with the other switches after the schema upgrade.
const QStringList kSelectSwitchUseDomain = {
    QStringLiteral("SELECT * FROM FIELDCOUNTERS"),
    QStringLiteral("WHERE TABLENAME = 'ACTIVEDIRECTORY'"),
    QStringLiteral("AND FIELDNAME = 'USEDOMAIN'"),
};
// Same row shape as the other switches; only FIELDNAME differs.
const QStringList kSelectSwitchUseDnsDomainName = {
    QStringLiteral("SELECT * FROM FIELDCOUNTERS"),
    QStringLiteral("WHERE TABLENAME = 'ACTIVEDIRECTORY'"),
    QStringLiteral("AND FIELDNAME = 'USEDNSDOMAINNAME'"),
};
// Both parameters are declared by prepareFieldCounterQuery as strings of kFieldCounterParamSize.
const QStringList kSelectFieldCounter = {
    QStringLiteral("SELECT * FROM FIELDCOUNTERS"),
    QStringLiteral("WHERE TABLENAME = :tablename"),
    QStringLiteral("AND FIELDNAME = :fieldname"),
};

// A stored procedure call, run on QDIVERSE while connected to the server without a database.
// listDatabases reads only its first column.
const QString kListDatabases = QStringLiteral("sp_databases");

}  // namespace qmad::database::schema
