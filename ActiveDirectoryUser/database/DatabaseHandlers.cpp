/*
 * Wires the window's database section. Statements are given to the query components once, at
 * attach time, before any button can open them. The switch boxes hand their query and switch name
 * to nameNewSwitchRow. The counter hook installed last lets the window draw numbers through the
 * prepared FIELDCOUNTERS query, using the default blocking pause between attempts.
 */
#include "DatabaseHandlers.h"

#include <QPushButton>

#include "ConnectToServer.h"
#include "DBCheckBox.h"
#include "DbQuery.h"
#include "FieldCounterAllocator.h"
#include "Messages.h"
#include "OpenDatabase.h"
#include "SchemaStatements.h"
#include "SwitchRows.h"
#include "Uqmadusermain.h"

namespace qmad::database {

namespace {

// Only assigns statement text and parameters; nothing is opened here. BitBtn2Click reopens the
// service account and switch queries after the schema upgrade has run.
void setStatements(TfrmQMADUserMain& w) {
    setSchemaUpgradeStatements(windowSchemaUpgradeQueries(w));
    w.QACTIVEDIRUSER->setSql(schema::kSelectActiveDirUser);
    w.QUSEAD->setSql(schema::kSelectSwitchActivated);
    w.QUSESSO->setSql(schema::kSelectSwitchUseSingleSignOn);
    w.QUSEDOMAIN->setSql(schema::kSelectSwitchUseDomain);
    w.QUSEDNSDEFAULT->setSql(schema::kSelectSwitchUseDnsDomainName);
    prepareFieldCounterQuery(*w.QFIELDCOUNTERS);
}

}  // namespace

void DBCheckBox3Click(TfrmQMADUserMain& w) {
    nameNewSwitchRow(*w.QUSEAD, QLatin1String(kSwitchActivated));
}

void DBCheckBox4Click(TfrmQMADUserMain& w) {
    nameNewSwitchRow(*w.QUSESSO, QLatin1String(kSwitchUseSingleSignOn));
}

void DBCheckBox13Click(TfrmQMADUserMain& w) {
    nameNewSwitchRow(*w.QUSEDOMAIN, QLatin1String(kSwitchUseDomain));
}

void DBCheckBox14Click(TfrmQMADUserMain& w) {
    nameNewSwitchRow(*w.QUSEDNSDEFAULT, QLatin1String(kSwitchUseDnsDomainName));
}

}  // namespace qmad::database

void AttachDatabaseHandlers(TfrmQMADUserMain* w) {
    using namespace qmad::database;
    setStatements(*w);

    ConnectGuarded(w->BitBtn1, &QPushButton::clicked, w, [w] { BitBtn1Click(*w); });
    ConnectGuarded(w->BitBtn2, &QPushButton::clicked, w, [w] { BitBtn2Click(*w); });
    ConnectGuarded(w->DBCheckBox3, &QCheckBox::clicked, w, [w] { DBCheckBox3Click(*w); });
    ConnectGuarded(w->DBCheckBox4, &QCheckBox::clicked, w, [w] { DBCheckBox4Click(*w); });
    ConnectGuarded(w->DBCheckBox13, &QCheckBox::clicked, w, [w] { DBCheckBox13Click(*w); });
    ConnectGuarded(w->DBCheckBox14, &QCheckBox::clicked, w, [w] { DBCheckBox14Click(*w); });

    // The hook captures the raw window pointer, so it may only be called while the window exists.
    w->nextFieldCounterImpl = [w](const QString& tableName, const QString& fieldName) {
        return nextFieldCounter(*w->QFIELDCOUNTERS, tableName, fieldName);
    };
}
