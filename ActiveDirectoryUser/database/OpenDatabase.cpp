/*
 * Second stage of the window. It reconnects the shared connection to the chosen database, brings
 * the schema up to date through upgradeSchema using the window's own query components, and
 * prepares the change history. It then reopens the service account and switch queries and uncovers
 * the next stage. The phases in BitBtn2Click depend on each other in order: the upgrade needs the
 * database connection with a transaction open, and the ACTIVEDIRUSER query needs the table that
 * phase 2 creates. Schema step failures are reported by the callback and stop quietly; any other
 * exception reaches the catch, which covers the later panels again.
 */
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
#include "SchemaUpgrade.h"
#include "ServerConnectionString.h"
#include "ServerSecurity.h"
#include "Uqmadusermain.h"

namespace qmad::database {

namespace {

const QString kConnectFailed = QStringLiteral("Det gick inte att ansluta till SQL-Servern!");
const QString kNoDatabaseChosen = QStringLiteral("Ingen databas är vald i listan.");

void showStepFailure(const QString& message, const QString& error) {
    ShowInfo(message + QStringLiteral("\r\r") + error);
}

// Throws rather than returning an empty name, so a missing choice is reported through
// BitBtn2Click's connection message.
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
    // Closed before the connection string changes. The server-only connection of the first stage
    // is replaced by one that names the database.
    connection.close();

    w.CurrentServer = w.ComboBox1->currentText();
    w.CurrentDatabase = chosenDatabase(*w.ComboBox2);
    connection.setConnectionString(serverConnectionString(
        w.edPassword->text(), w.edUsername->text(), w.CurrentDatabase, w.CurrentServer));
    connection.setServerSecurity(serverSecurityFromSettings());
    connection.open();
    // The schema phases end their work with commitAndBegin on this transaction, so one is opened
    // here if the connection has none.
    if (!connection.inTransaction())
        connection.beginTrans();
    // Written only after the connection opened, so a failed connection keeps the previously
    // remembered database.
    WriteIniString(QStringLiteral("DBUser"), QStringLiteral("DatabaseName"), w.CurrentDatabase);
}

}  // namespace

// Maps each slot of SchemaUpgradeQueries to a window component. QDIVERSE serves as the probe query
// here and also lists the databases in the first stage.
SchemaUpgradeQueries windowSchemaUpgradeQueries(TfrmQMADUserMain& w) {
    SchemaUpgradeQueries queries;
    queries.probe = w.QDIVERSE;
    queries.createQuillmorAdAccess = w.QCREATEQUILLMORADACCESS;
    queries.createQuillmorTs32AdAccess = w.QCREATEQUILLMORTs32ADACCESS;
    queries.createQuillmorYvAdAccess = w.QCREATEQUILLMORYVADACCESS;
    queries.createQuillmorLm32AdAccess = w.QCREATEQUILLMORLM32ADACCESS;
    queries.createQuillmorStenAdAccess = w.QCREATEQUILLMORSTENADACCESS;
    queries.addPermissionColumns = w.QADDDICOMFIELDSTOUSERS;
    queries.createActiveDirUser = w.QCREATEACTIVEDIRUSER;
    queries.addAdUserNameToVardgivare = w.QADDADUSERNAMETOVARDGIVARE;
    queries.addAdUserNameToKlinVardgivare = w.QADDADUSERNAMETOKLINVARDGIVARE;
    return queries;
}

namespace {

// Phases 1 to 3: the schema brought up to date with the window's own query components.
bool upgradeWithWindowQueries(TfrmQMADUserMain& w) {
    // The callback is invoked from inside the schema step's catch, where CurrentExceptionText can
    // still see the exception being handled. It pairs that text with the step's own message.
    return upgradeSchema(*w.DBGetUserADO, windowSchemaUpgradeQueries(w),
                         [](const QString& failedMessage) {
                             showStepFailure(failedMessage, CurrentExceptionText());
                         });
}

// The domain account the administrator logged in with: the typed one, or the account this
// program runs as.
QString loggedInAccount(const TfrmQMADUserMain& w) {
    // With RadioButton2 unchecked, the typed name is ignored and the process's effective user is
    // taken instead; the name part is empty if there is no password entry. Example: domain field
    // "CORP" and account "admin" give "CORP\admin".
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
    // Anything other than "no" counts as required, comparing without case after trimming blanks. A
    // missing key takes the default "yes", so history is required.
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
    // NotRecorded both sets the status line and shows the message; Ready clears the status line
    // and shows nothing.
    if (state != history::ChangeHistory::State::Ready)
        ShowInfo(history::upgradeFailureText(state, failure));
}

// Closing first makes a query left open from an earlier database run again against the current
// connection.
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
        // A false result has already been reported by the callback, so the handler returns without
        // covering panels or showing a second message.
        if (!upgradeWithWindowQueries(w))
            return;
        upgradeHistory(w);
        openLaterStages(w);
    } catch (...) {
        const QString error = CurrentExceptionText();
        // Panel4 is stacked above Panel2. Panel1 stays hidden, so the server fields remain usable.
        coverStages(w.Panel2, w.Panel4);
        ShowInfo(kConnectFailed + QStringLiteral("\r\r") + error);
    }
}

}  // namespace qmad::database
