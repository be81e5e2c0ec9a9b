// Picture of the change history window for the README (not a test): a product database with
// a morning's changes made through the tool's data sets, the window rendered to a PNG.
// Usage: history_screenshot SERVER_FOLDER OUTPUT.png
#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include "ChangeHistory.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "EmbeddedEngine.h"
#include "HistoryUpgrade.h"
#include "ProductTables.h"
#include "SchemaStatements.h"
#include "Uchangehistory.h"

namespace {

using qmad::db::DbQuery;

// Reads the key's row through the product's rights query. It inserts a new row when none is found
// and edits the found one otherwise, then posts through the data set.
void grant(qmad::db::DbConnection& connection, int product, const QString& key, const QString& type,
           const QString& write, const QString& sign) {
    DbQuery rights(&connection, QStringLiteral("QQUILLMORADACCESS"));
    qmad::rights::prepareRightsQuery(rights);
    rights.setSql(qmad::rights::rightsQueryLines(product));
    rights.setParam(QString::fromLatin1(qmad::rights::kKeyParam), key);
    rights.open();
    if (rights.isEmpty()) {
        rights.insert();
        rights.fieldByName(QStringLiteral("ADUSERORGROUPNAME")).setAsString(key);
    } else {
        rights.edit();
    }
    rights.fieldByName(QStringLiteral("QMUSERTYPE")).setAsString(type);
    rights.fieldByName(QStringLiteral("QMWRITEACCESS")).setAsString(write);
    rights.fieldByName(QStringLiteral("QMSIGNRIGHTS")).setAsString(sign);
    rights.post();
}

void revoke(qmad::db::DbConnection& connection, int product, const QString& key) {
    DbQuery rights(&connection, QStringLiteral("QQUILLMORADACCESS"));
    qmad::rights::prepareRightsQuery(rights);
    rights.setSql(qmad::rights::rightsQueryLines(product));
    rights.setParam(QString::fromLatin1(qmad::rights::kKeyParam), key);
    rights.open();
    // Deletes the row that was read by the key.
    rights.deleteRecord();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Each run creates the QUILLMOR database in the given folder before connecting to it.
    qmad::db::EmbeddedEngine::createDatabase(folder, QStringLiteral("QUILLMOR"));
    qmad::db::DbConnection connection;
    connection.setConnectionString(
        QStringLiteral("Provider=SQLOLEDB.1;User ID=sa;Initial Catalog=QUILLMOR;Data Source=") +
        folder);
    connection.open();
    namespace schema = qmad::database::schema;
    DbQuery statement(&connection);
    // Each pair is a product's rights table and the ALTER line that takes the place of the DICOM
    // template's first line for that table.
    const QList<QPair<QStringList, QString>> tables{
        {schema::kCreateQuillmorAdAccess, schema::kAlterLineQuillmorAdAccess},
        {schema::kCreateQuillmorTs32AdAccess, schema::kAlterLineQuillmorTs32AdAccess},
        {schema::kCreateQuillmorYvAdAccess, schema::kAlterLineQuillmorYvAdAccess}};
    for (const auto& [create, alter] : tables) {
        statement.setSql(create);
        statement.execSQL();
        QStringList extend = schema::kAddDicomFieldsTemplate;
        extend[0] = alter;
        statement.setSql(extend);
        statement.execSQL();
    }
    QString failure;
    // The history table is created as required before any write, so every following change is
    // recorded.
    qmad::history::upgradeHistoryTable(connection, true, failure);
    auto& history = qmad::history::ChangeHistory::of(connection);
    // The callback supplies the person for the changes made after it is set. Switching it midway
    // puts two people in the picture.
    history.setDomainAccount([] { return QStringLiteral("CLINIC\\eva.admin"); });
    grant(connection, 0, QStringLiteral("CLINIC\\anna.berg"), QStringLiteral("Ordinary"), "T", "F");
    grant(connection, 1, QStringLiteral("CLINIC\\anna.berg"), QStringLiteral("Ordinary"), "F", "F");
    // A non-ASCII key shows how letters such as 'Ö' come through in the JSON values.
    grant(connection, 0, QStringLiteral("CLINIC\\RÖNTGEN"), QStringLiteral("FTV"), "T", "F");
    history.setDomainAccount([] { return QStringLiteral("CLINIC\\olle.it"); });
    // Product 1 already holds this key, so this grant edits the row and is recorded as an UPDATE.
    grant(connection, 1, QStringLiteral("CLINIC\\anna.berg"), QStringLiteral("Ordinary"), "T", "T");
    grant(connection, 2, QStringLiteral("CLINIC\\jan.ek"), QStringLiteral("System"), "T", "T");
    // Removes the row granted earlier on product 0, which gives a DELETE row.
    revoke(connection, 0, QStringLiteral("CLINIC\\RÖNTGEN"));

    // The window receives a host name, which it shows, rather than the folder.
    qmad::history::TfrmChangeHistory window(connection, QStringLiteral("sql01.clinic.local"),
                                            QStringLiteral("QUILLMOR"));
    window.resize(1280, 520);
    window.show();
    window.FormShow();
    window.tvHistory->resizeColumnsToContents();
    // These three columns are shown, then the last column stretches to fill the width of the
    // picture.
    for (int column : {3, 4, 5})
        window.tvHistory->setColumnHidden(column, false);
    window.tvHistory->horizontalHeader()->setStretchLastSection(true);
    QApplication::processEvents();
    // Exits with 0 when the PNG was saved and 1 otherwise.
    return window.grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
