#include "OpenDatabase.h"

#include <pwd.h>
#include <unistd.h>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QStatusBar>
#include <stdexcept>

#include "ConnectToServer.h"
#include "CoverPanel.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "HistoryUpgrade.h"
#include "IniFile.h"
#include "Messages.h"
#include "SchemaProbes.h"
#include "SchemaStatements.h"
#include "ServerConnectionString.h"
#include "ServerSecurity.h"
#include "Uqmadusermain.h"

namespace qmad::database {

namespace {

const QString kConnectFailed = QStringLiteral("Det gick inte att ansluta till SQL-Servern!");
const QString kCreateActiveDirUserFailed =
    QStringLiteral("Det gick inte att skapa tabellen ACTIVEDIRUSER!");
const QString kVardgivareColumnFailed =
    QStringLiteral("Det gick inte att lägga till fältet ADUSERNAME  i tabellen VARDGIVARE!");
const QString kKlinVardgivareColumnFailed =
    QStringLiteral("Det gick inte att lägga till fältet ADUSERNAME i tabellen KLINVARDGIVARE!");
const QString kCaretakerUpdateFailed =
    QStringLiteral("Det gick inte att uppdatera tabellen VARDGIVARE med ADUSERNAME!");
const QString kNoDatabaseChosen = QStringLiteral("Ingen databas är vald i listan.");

struct RightsTableCreate {
    QString tableProbe;
    db::DbQuery* TfrmQMADUserMain::*createQuery;
    QString failedMessage;
};

struct RightsTableExtend {
    QString columnProbe;
    QString alterLine;
    QString failedMessage;
};

// The order in which the rights tables are created.
const RightsTableCreate kCreateOrder[] = {
    {schema::kTableProbeQuillmorAdAccess, &TfrmQMADUserMain::QCREATEQUILLMORADACCESS,
     QStringLiteral("Det gick inte att skapa tabellen QUILLMORADACCESS!")},
    {schema::kTableProbeQuillmorTs32AdAccess, &TfrmQMADUserMain::QCREATEQUILLMORTs32ADACCESS,
     QStringLiteral("Det gick inte att skapa tabellen QUILLMORTS32ADACCESS!")},
    {schema::kTableProbeQuillmorStenAdAccess, &TfrmQMADUserMain::QCREATEQUILLMORSTENADACCESS,
     QStringLiteral("Det gick inte att skapa tabellen QUILLMORSTENADACCESS!")},
    {schema::kTableProbeQuillmorLm32AdAccess, &TfrmQMADUserMain::QCREATEQUILLMORLM32ADACCESS,
     QStringLiteral("Det gick inte att skapa tabellen QUILLMORLM32ADACCESS!")},
    {schema::kTableProbeQuillmorYvAdAccess, &TfrmQMADUserMain::QCREATEQUILLMORYVADACCESS,
     QStringLiteral("Det gick inte att skapa tabellen QUILLMORYVADACCESS!")},
};

// The order in which the rights tables get their permission columns; the products'
// messages differ in wording and are kept as they are.
const RightsTableExtend kExtendOrder[] = {
    {schema::kColumnProbeQuillmorYvAdAccess, schema::kAlterLineQuillmorYvAdAccess,
     QStringLiteral("Det gick inte att redigera tabellen QUILLMORYVADACCESS!")},
    {schema::kColumnProbeQuillmorAdAccess, schema::kAlterLineQuillmorAdAccess,
     QStringLiteral("Det gick inte att redigera tabellen QUILLMORADACCESS!")},
    {schema::kColumnProbeQuillmorTs32AdAccess, schema::kAlterLineQuillmorTs32AdAccess,
     QStringLiteral("Det gick inte att skapa redigera QUILLMORTS32ADACCESS!")},
    {schema::kColumnProbeQuillmorStenAdAccess, schema::kAlterLineQuillmorStenAdAccess,
     QStringLiteral("Det gick inte att skapa redigera QUILLMORSTENADACCESS!")},
    {schema::kColumnProbeQuillmorLm32AdAccess, schema::kAlterLineQuillmorLm32AdAccess,
     QStringLiteral("Det gick inte att skapa redigera QUILLMORLM32ADACCESS!")},
};

void showStepFailure(const QString& message, const QString& error) {
    ShowInfo(message + QStringLiteral("\r\r") + error);
}

// Runs a schema statement; on failure shows the step's message and answers false.
bool executeStep(db::DbQuery& statement, const QString& failedMessage) {
    try {
        statement.execSQL();
        return true;
    } catch (...) {
        showStepFailure(failedMessage, CurrentExceptionText());
        return false;
    }
}

void commitAndBeginNew(db::DbConnection& connection) {
    connection.commitAndBegin();
}

// After a failed caretaker step its message is already shown; a failing rollback would only
// hide it behind a second one.
void rollbackIfOpen(db::DbConnection& connection) {
    try {
        if (connection.inTransaction())
            connection.rollbackTrans();
    } catch (...) {
    }
}

QString chosenDatabase(const QListWidget& list) {
    const auto selected = list.selectedItems();
    if (selected.isEmpty())
        throw std::runtime_error(kNoDatabaseChosen.toStdString());
    return selected.first()->text();
}

// Phase 0: connect to the chosen database and remember it.
void connectToChosenDatabase(TfrmQMADUserMain& w) {
    db::DbConnection& connection = *w.DBGetUserADO;
    connection.setProvider(QLatin1String(kSqlProvider));
    connection.setLoginPrompt(false);
    connection.close();

    w.CurrentServer = w.ComboBox1->currentText();
    w.CurrentDatabase = chosenDatabase(*w.ComboBox2);
    connection.setConnectionString(serverConnectionString(
        w.edPassword->text(), w.edUsername->text(), w.CurrentDatabase, w.CurrentServer));
    connection.setServerSecurity(serverSecurityFromSettings());
    connection.open();
    if (!connection.inTransaction())
        connection.beginTrans();
    WriteIniString(QStringLiteral("DBUser"), QStringLiteral("DatabaseName"), w.CurrentDatabase);
}

// Phase 1: the five rights tables. False when a create failed (message shown).
bool createRightsTables(TfrmQMADUserMain& w) {
    for (const auto& table : kCreateOrder) {
        if (countProbe(*w.QDIVERSE, table.tableProbe) == 0 &&
            !executeStep(*(w.*table.createQuery), table.failedMessage))
            return false;
    }
    commitAndBeginNew(*w.DBGetUserADO);
    return true;
}

// Phase 2: the permission columns of every rights table and the service account table.
bool extendRightsTables(TfrmQMADUserMain& w) {
    db::DbQuery& alter = *w.QADDDICOMFIELDSTOUSERS;
    for (const auto& table : kExtendOrder) {
        if (countProbe(*w.QDIVERSE, table.columnProbe) != 0)
            continue;
        alter.setSqlLine(0, table.alterLine);
        if (!executeStep(alter, table.failedMessage))
            return false;
    }
    if (countProbe(*w.QDIVERSE, schema::kTableProbeActiveDirUser) == 0 &&
        !executeStep(*w.QCREATEACTIVEDIRUSER, kCreateActiveDirUserFailed))
        return false;
    commitAndBeginNew(*w.DBGetUserADO);
    return true;
}

// Adds ADUSERNAME to a caretaker table and commits it on its own. False when the statement
// failed: its message is shown and the transaction rolled back.
bool addCaretakerLink(TfrmQMADUserMain& w, db::DbQuery& statement, const QString& failed) {
    try {
        statement.execSQL();
    } catch (...) {
        showStepFailure(failed, CurrentExceptionText());
        rollbackIfOpen(*w.DBGetUserADO);
        return false;
    }
    commitAndBeginNew(*w.DBGetUserADO);
    return true;
}

// Phase 3: the caretaker link columns. Ends with no transaction open on success.
bool addCaretakerLinks(TfrmQMADUserMain& w) {
    db::DbConnection& connection = *w.DBGetUserADO;
    db::DbQuery& probe = *w.QDIVERSE;
    try {
        if (!connection.inTransaction())
            connection.beginTrans();
        if (!FieldExists(probe, QStringLiteral("VARDGIVARE"), QStringLiteral("ADUSERNAME")) &&
            !addCaretakerLink(w, *w.QADDADUSERNAMETOVARDGIVARE, kVardgivareColumnFailed))
            return false;
        if (TableExists(probe, QStringLiteral("KLINVARDGIVARE")) &&
            !FieldExists(probe, QStringLiteral("KLINVARDGIVARE"), QStringLiteral("ADUSERNAME")) &&
            !addCaretakerLink(w, *w.QADDADUSERNAMETOKLINVARDGIVARE, kKlinVardgivareColumnFailed))
            return false;
        if (connection.inTransaction())
            connection.commitTrans();
        return true;
    } catch (...) {
        showStepFailure(kCaretakerUpdateFailed, CurrentExceptionText());
        rollbackIfOpen(connection);
        return false;
    }
}

// The domain account the administrator logged in with: the typed one, or the account this
// program runs as.
QString loggedInAccount(const TfrmQMADUserMain& w) {
    QString name = w.Edit1->text().trimmed();
    if (!w.RadioButton2->isChecked()) {
        const passwd* entry = ::getpwuid(::geteuid());
        name = entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
    }
    return w.Edit3->text().trimmed() + u'\\' + name;
}

// Phase 4: the change history table, in a transaction of its own. A database whose history
// cannot be made stays open: its changes are refused, or with [Audit] Required=no written
// without history, which the status line then says.
void upgradeHistory(TfrmQMADUserMain& w) {
    history::ChangeHistory& changes = history::ChangeHistory::of(*w.DBGetUserADO);
    changes.setDomainAccount([&w] { return loggedInAccount(w); });
    const bool required =
        ReadIniString(QStringLiteral("Audit"), QStringLiteral("Required"), QStringLiteral("yes"))
            .trimmed()
            .compare(QStringLiteral("no"), Qt::CaseInsensitive) != 0;
    QString failure;
    const auto state = history::upgradeHistoryTable(*w.DBGetUserADO, required, failure);
    w.statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    if (state == history::ChangeHistory::State::NotRecorded)
        w.statusBar()->showMessage(history::notRecordedStatusText());
    else
        w.statusBar()->clearMessage();
    if (state != history::ChangeHistory::State::Ready)
        ShowInfo(history::upgradeFailureText(state, failure));
}

void reopen(db::DbQuery& query) {
    query.close();
    query.open();
}

// Phase 5: the service account and the switches of this database.
void openLaterStages(TfrmQMADUserMain& w) {
    reopen(*w.QACTIVEDIRUSER);
    reopen(*w.QUSEAD);
    reopen(*w.QUSESSO);
    reopen(*w.QUSEDOMAIN);
    reopen(*w.QUSEDNSDEFAULT);
    w.GroupBox3->setEnabled(true);
    w.Panel2->hide();
}

}  // namespace

void BitBtn2Click(TfrmQMADUserMain& w) {
    try {
        connectToChosenDatabase(w);
        if (!createRightsTables(w) || !extendRightsTables(w) || !addCaretakerLinks(w))
            return;
        upgradeHistory(w);
        openLaterStages(w);
    } catch (...) {
        const QString error = CurrentExceptionText();
        coverStages(w.Panel2, w.Panel4);
        ShowInfo(kConnectFailed + QStringLiteral("\r\r") + error);
    }
}

}  // namespace qmad::database
