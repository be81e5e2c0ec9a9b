#pragma once

#include <QString>
#include <QStringList>

// Every statement this tool sends to a product database to find out what its schema holds
// and to bring it up to date, kept verbatim (tabs, double spaces, leading blanks): a real
// SQL Server receives exactly these lines, joined by CR LF. One block per table.
namespace qmad::database::schema {

// QUILLMORADACCESS: rights of Morvik.
extern const QStringList kCreateQuillmorAdAccess;
extern const QString kTableProbeQuillmorAdAccess;
extern const QString kColumnProbeQuillmorAdAccess;
extern const QString kAlterLineQuillmorAdAccess;

// QUILLMORTS32ADACCESS: rights of Tessel32.
extern const QStringList kCreateQuillmorTs32AdAccess;
extern const QString kTableProbeQuillmorTs32AdAccess;
extern const QString kColumnProbeQuillmorTs32AdAccess;
extern const QString kAlterLineQuillmorTs32AdAccess;

// QUILLMORYVADACCESS: rights of Ylva.
extern const QStringList kCreateQuillmorYvAdAccess;
extern const QString kTableProbeQuillmorYvAdAccess;
extern const QString kColumnProbeQuillmorYvAdAccess;
extern const QString kAlterLineQuillmorYvAdAccess;

// QUILLMORLM32ADACCESS: rights of Lumen32.
extern const QStringList kCreateQuillmorLm32AdAccess;
extern const QString kTableProbeQuillmorLm32AdAccess;
extern const QString kColumnProbeQuillmorLm32AdAccess;
extern const QString kAlterLineQuillmorLm32AdAccess;

// QUILLMORSTENADACCESS: rights of Sten.
extern const QStringList kCreateQuillmorStenAdAccess;
extern const QString kTableProbeQuillmorStenAdAccess;
extern const QString kColumnProbeQuillmorStenAdAccess;
extern const QString kAlterLineQuillmorStenAdAccess;

// The seven permission columns every rights table gets. The first line is a placeholder:
// it is replaced by the table's kAlterLine... before each use.
extern const QStringList kAddDicomFieldsTemplate;

// ACTIVEDIRUSER: the directory service account.
extern const QStringList kCreateActiveDirUser;
extern const QString kTableProbeActiveDirUser;
extern const QStringList kSelectActiveDirUser;

// Caretaker tables: the link column to a directory user.
extern const QStringList kAddAdUserNameToVardgivare;
extern const QStringList kAddAdUserNameToKlinVardgivare;

// FIELDCOUNTERS: the four directory switches and the named counters.
extern const QStringList kSelectSwitchActivated;
extern const QStringList kSelectSwitchUseSingleSignOn;
extern const QStringList kSelectSwitchUseDomain;
extern const QStringList kSelectSwitchUseDnsDomainName;
extern const QStringList kSelectFieldCounter;  // parameters :tablename and :fieldname
inline constexpr int kFieldCounterParamSize = 50;

// The databases of a server (first column: the name).
extern const QString kListDatabases;

}  // namespace qmad::database::schema
