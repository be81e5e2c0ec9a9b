// The four directory switch boxes: what each shows for its row of FIELDCOUNTERS, and what
// a click leaves pending (never written before a save).
#include <QTest>

#include "CoverPanel.h"
#include "DBCheckBox.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "StageDriver.h"

using qmad::db::DataSetState;
using qmad::db::DBCheckBox;
using qmad::db::DbQuery;

namespace {

struct Switch {
    const char* box;
    const char* fieldName;
    DbQuery* TfrmQMADUserMain::*query;
};

const Switch kSwitches[] = {
    {"DBCheckBox3", "ACTIVATED", &TfrmQMADUserMain::QUSEAD},
    {"DBCheckBox4", "USESINGLESIGNON", &TfrmQMADUserMain::QUSESSO},
    {"DBCheckBox13", "USEDOMAIN", &TfrmQMADUserMain::QUSEDOMAIN},
    {"DBCheckBox14", "USEDNSDOMAINNAME", &TfrmQMADUserMain::QUSEDNSDEFAULT},
};

// A product database whose four switch rows hold the given COUNTER texts ("" = no row,
// "NULL" = NULL).
QStringList switchDatabase(const QStringList& counters) {
    QStringList statements{
        "CREATE TABLE FIELDCOUNTERS (TABLENAME varchar(50) NOT NULL, FIELDNAME varchar(50) NOT "
        "NULL, COUNTER int NULL, CONSTRAINT PK_FIELDCOUNTERS PRIMARY KEY CLUSTERED (TABLENAME, "
        "FIELDNAME))",
        "CREATE TABLE VARDGIVARE (VARDGIVARENR int NOT NULL PRIMARY KEY, ADUSERNAME varchar(40) "
        "NULL)"};
    for (int i = 0; i < 4; ++i) {
        if (counters[i].isEmpty())
            continue;
        statements << QStringLiteral(
                          "INSERT INTO FIELDCOUNTERS (TABLENAME, FIELDNAME, COUNTER) "
                          "VALUES ('ACTIVEDIRECTORY', '%1', %2)")
                          .arg(QLatin1String(kSwitches[i].fieldName), counters[i]);
    }
    return statements;
}

// The switch boxes sit in the rights area, which the domain login uncovers.
void uncoverRightsArea(TfrmQMADUserMain& w) {
    w.Panel4->hide();
}

DBCheckBox* box(TfrmQMADUserMain& w, int index) {
    return w.findChild<DBCheckBox*>(QLatin1String(kSwitches[index].box));
}

void click(DBCheckBox* box) {
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
}

QVariant storedCounter(StageDriver& driver, int index) {
    const auto rows = driver.server().rows(
        "Switches", QStringLiteral("SELECT COUNTER FROM FIELDCOUNTERS WHERE TABLENAME = "
                                   "'ACTIVEDIRECTORY' AND FIELDNAME = '%1'")
                        .arg(QLatin1String(kSwitches[index].fieldName)));
    return rows.isEmpty() ? QVariant(QStringLiteral("no row")) : rows[0].value(0);
}

}  // namespace

class SwitchesTest : public QObject {
    Q_OBJECT
private slots:
    void showsThreeStates_data();
    void showsThreeStates();
    void clickOnMissingRowStartsNamedPendingRow_data();
    void clickOnMissingRowStartsNamedPendingRow();
    void clickNeverReturnsToGreyAndWritesNothing();
};

void SwitchesTest::showsThreeStates_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<int>("state");
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = kSwitches[i].box;
        QTest::newRow(name + " on") << i << "1" << int(Qt::Checked);
        QTest::newRow(name + " off") << i << "0" << int(Qt::Unchecked);
        QTest::newRow(name + " NULL") << i << "NULL" << int(Qt::PartiallyChecked);
        QTest::newRow(name + " other value") << i << "2" << int(Qt::PartiallyChecked);
        QTest::newRow(name + " no row") << i << "" << int(Qt::PartiallyChecked);
    }
}

void SwitchesTest::showsThreeStates() {
    QFETCH(int, index);
    QFETCH(QString, counter);
    QFETCH(int, state);
    // The other three switches hold the opposite of a plain "on", so a box reading the
    // wrong row shows up.
    QStringList counters{"0", "0", "0", "0"};
    if (counter == "0")
        counters = QStringList{"1", "1", "1", "1"};
    counters[index] = counter;
    StageDriver driver;
    driver.server().createDatabaseFromStatements("Switches", switchDatabase(counters));
    TfrmQMADUserMain& w = driver.start();
    QVERIFY(driver.openDatabase("Switches"));

    QCOMPARE(int(box(w, index)->checkState()), state);
    for (int other = 0; other < 4; ++other) {
        if (other != index)
            QCOMPARE(box(w, other)->checkState(), counter == "0" ? Qt::Checked : Qt::Unchecked);
    }
}

void SwitchesTest::clickOnMissingRowStartsNamedPendingRow_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < 4; ++i)
        QTest::newRow(kSwitches[i].box) << i;
}

void SwitchesTest::clickOnMissingRowStartsNamedPendingRow() {
    QFETCH(int, index);
    QStringList counters{"1", "0", "1", "0"};
    counters[index] = "";
    StageDriver driver;
    driver.server().createDatabaseFromStatements("Switches", switchDatabase(counters));
    TfrmQMADUserMain& w = driver.start();
    QVERIFY(driver.openDatabase("Switches"));
    uncoverRightsArea(w);
    DbQuery* query = w.*kSwitches[index].query;
    QCOMPARE(box(w, index)->checkState(), Qt::PartiallyChecked);

    click(box(w, index));

    QCOMPARE(box(w, index)->checkState(), Qt::Checked);
    QCOMPARE(query->state(), DataSetState::Insert);
    QCOMPARE(query->fieldByName("TABLENAME").asString(), QStringLiteral("ACTIVEDIRECTORY"));
    QCOMPARE(query->fieldByName("FIELDNAME").asString(), QLatin1String(kSwitches[index].fieldName));
    QCOMPARE(query->fieldByName("COUNTER").asInteger(), 1);
    // Pending only: nothing reached the database, and no transaction was started.
    QCOMPARE(storedCounter(driver, index), QVariant(QStringLiteral("no row")));
    QVERIFY(!w.DBGetUserADO->inTransaction());

    // What a save does with it: the row appears under the switch's name.
    query->post();
    QCOMPARE(storedCounter(driver, index).toInt(), 1);
    for (int other = 0; other < 4; ++other) {
        if (other != index)
            QCOMPARE((w.*kSwitches[other].query)->state(), DataSetState::Browse);
    }
}

void SwitchesTest::clickNeverReturnsToGreyAndWritesNothing() {
    StageDriver driver;
    driver.server().createDatabaseFromStatements("Switches",
                                                 switchDatabase({"1", "0", "NULL", ""}));
    TfrmQMADUserMain& w = driver.start();
    QVERIFY(driver.openDatabase("Switches"));
    uncoverRightsArea(w);

    // NULL: grey, then on, off, on: never grey again.
    DBCheckBox* useDomain = box(w, 2);
    QCOMPARE(useDomain->checkState(), Qt::PartiallyChecked);
    click(useDomain);
    QCOMPARE(useDomain->checkState(), Qt::Checked);
    click(useDomain);
    QCOMPARE(useDomain->checkState(), Qt::Unchecked);
    QCOMPARE(w.QUSEDOMAIN->state(), DataSetState::Edit);
    QCOMPARE(w.QUSEDOMAIN->fieldByName("COUNTER").asInteger(), 0);

    // An existing row is edited, not replaced by a new one.
    DBCheckBox* activated = box(w, 0);
    click(activated);
    QCOMPARE(activated->checkState(), Qt::Unchecked);
    QCOMPARE(w.QUSEAD->state(), DataSetState::Edit);
    QCOMPARE(w.QUSEAD->fieldByName("FIELDNAME").asString(), QStringLiteral("ACTIVATED"));

    // Nothing is written before a save.
    QCOMPARE(storedCounter(driver, 0).toInt(), 1);
    QVERIFY(storedCounter(driver, 2).isNull());

    // Checking then unchecking before the save stores 0.
    w.QUSEDOMAIN->post();
    QVERIFY(!storedCounter(driver, 2).isNull());
    QCOMPARE(storedCounter(driver, 2).toInt(), 0);
}

QTEST_MAIN(SwitchesTest)
#include "tst_switches.moc"
