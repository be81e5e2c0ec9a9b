/*
 * Handles the first stage of the window. It covers the later stages, opens a server-level
 * connection with no database named, using the typed SQL login, and fills the database list from
 * the server with the remembered database preselected. The shared connection DBGetUserADO and the
 * QDIVERSE query are used again by the database stage, which closes and rebuilds this connection.
 * Server and login are written to the ini file only after every step before them has succeeded.
 */
#include "ConnectToServer.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>

#include "CoverPanel.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "IniFile.h"
#include "Messages.h"
#include "SchemaStatements.h"
#include "ServerConnectionString.h"
#include "ServerSecurity.h"
#include "Uqmadusermain.h"

namespace qmad::database {

namespace {

const QString kConnectFailed = QStringLiteral("Det gick inte att ansluta till SQL-Servern!");

// Clears any earlier selection first. A remembered name that is not in the list, or is empty,
// leaves nothing selected; otherwise the first row equal to it, ignoring case, becomes current.
void selectCaseInsensitive(QListWidget* list, const QString& text) {
    list->setCurrentRow(-1);
    list->clearSelection();
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text().compare(text, Qt::CaseInsensitive) == 0) {
            list->setCurrentRow(row);
            return;
        }
    }
}

// Runs the server's database-listing statement on QDIVERSE and copies column 0 of each row. The
// close calls before and after leave the query free for the schema probes of the next stage.
void listDatabases(TfrmQMADUserMain& w) {
    w.ComboBox2->clear();
    db::DbQuery& q = *w.QDIVERSE;
    q.close();
    q.clearSql();
    q.addSql(schema::kListDatabases);
    q.open();
    while (!q.eof()) {
        w.ComboBox2->addItem(q.field(0).asString());
        q.next();
    }
    q.close();
}

}  // namespace

void BitBtn1Click(TfrmQMADUserMain& w) {
    coverStages(w.Panel1, w.Panel2, w.Panel4);
    // Lets the covers paint before the connection attempt blocks.
    QApplication::processEvents();

    try {
        w.DBGetUserADO->setProvider(QLatin1String(kSqlProvider));
        w.DBGetUserADO->setLoginPrompt(false);
        w.DBGetUserADO->close();

        w.CurrentServer = w.ComboBox1->currentText();
        // An empty database name makes this a server-only connection.
        w.CurrentDatabase.clear();
        w.DBGetUserADO->setConnectionString(serverConnectionString(
            w.edPassword->text(), w.edUsername->text(), w.CurrentDatabase, w.CurrentServer));
        w.DBGetUserADO->setServerSecurity(serverSecurityFromSettings());
        w.DBGetUserADO->open();

        listDatabases(w);
        selectCaseInsensitive(
            w.ComboBox2,
            ReadIniString(QStringLiteral("DBUser"), QStringLiteral("DatabaseName"), QString()));

        w.GroupBox2->setEnabled(true);
        w.Panel1->hide();

        WriteIniString(QStringLiteral("DBUser"), QStringLiteral("SQLServer"), w.CurrentServer);
        WriteIniString(QStringLiteral("DBUser"), QStringLiteral("Username"), w.edUsername->text());
    } catch (...) {
        const QString error = CurrentExceptionText();
        // Panel1 is stacked above Panel2, so the server stage is covered again along with the
        // database stage.
        coverStages(w.Panel1, w.Panel2);
        ShowInfo(kConnectFailed + QStringLiteral("\r\r") + error);
    }
}

}  // namespace qmad::database
