// "Arkiv" → "Ändringshistorik...": the window driven through its controls on a real embedded
// product database whose history the main window wrote.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "CoverPanel.h"
#include "DBCheckBox.h"
#include "DbConnection.h"
#include "HistoryHandlers.h"
#include "HistoryModel.h"
#include "ModalAnswerer.h"
#include "RightsWindow.h"
#include "StageButtons.h"
#include "Uchangehistory.h"

using qmad::history::TfrmChangeHistory;

namespace {

// The two accounts that the rights window lists, both tagged as users.
const QList<RightsWindow::Entry> kEntries{{QStringLiteral("jdoe: John Doe"), AccountTagUser},
                                          {QStringLiteral("anna: Anna Berg"), AccountTagUser}};

// Grants jdoe in Morvik, anna in Morvik and Tessel32, and turns a switch off: four changes.
bool makeChanges(RightsWindow& rw) {
    // Three grants followed by one switch change give history ids 1 to 4. The filter cases rely on
    // this: the second product is id 3, the switch is id 4, and the second account is ids 2 and 3.
    TfrmQMADUserMain& w = rw.w();
    // Each grant chooses the product, selects the entry, ticks read-only, sets the user type and
    // saves. It counts as success only when saving raised no dialog.
    const auto grant = [&](int entry, const QString& product) {
        rw.chooseProduct(product);
        rw.select(entry);
        RightsWindow::press(w.dbReadOnly);
        rw.chooseUserType(QStringLiteral("System"));
        return rw.answering([&] { rw.save(); }).isEmpty();
    };
    if (!grant(0, QStringLiteral("Morvik")) || !grant(1, QStringLiteral("Morvik")) ||
        !grant(1, QStringLiteral("Tessel32")))
        return false;
    RightsWindow::press(w.DBCheckBox3);
    return rw.answering([&] { rw.save(); }).isEmpty();
}

// Reads the display texts of one column through the view's model, in the order that model presents
// them.
QStringList column(const QTableView* view, int column) {
    QStringList texts;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        texts << view->model()->index(row, column).data().toString();
    return texts;
}

// Clicking the filter button applies whatever the filter controls hold.
void show(TfrmChangeHistory& history) {
    QTest::mouseClick(history.btnFilter, Qt::LeftButton);
}

}  // namespace

class HistoryWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void menuItemOpensTheWindowOnceADatabaseIsOpen();
    void newestFirstAndFilters_data();
    void newestFirstAndFilters();
    void headerClickSorts();
    void csvHoldsTheFilteredView();
    void pdfIsWritten();
    void exportToALinkIsRefused_data();
    void exportToALinkIsRefused();
    void longHistoryIsReadAPageAtATime();

private:
    // rw_ is rebuilt in init() for every test and data row, so each test starts from the same four
    // changes. files_ lives as long as the test object, so names written into it must differ
    // between tests and data rows.
    std::unique_ptr<RightsWindow> rw_;
    QTemporaryDir files_;
};

void HistoryWindowTest::init() {
    rw_ = std::make_unique<RightsWindow>();
    QVERIFY(rw_->open(kEntries));
    QVERIFY(makeChanges(*rw_));
}

void HistoryWindowTest::cleanup() {
    rw_.reset();
}

void HistoryWindowTest::menuItemOpensTheWindowOnceADatabaseIsOpen() {
    RightsWindow fresh;
    TfrmQMADUserMain& w = fresh.start();
    auto* item = w.findChild<QAction*>(QStringLiteral("ndringshistorik1"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("Ä&ndringshistorik..."));
    QVERIFY(w.Arkiv1->actions().contains(item));
    // In a window with no database open, the menu item is disabled.
    QVERIFY(!item->isEnabled());

    // The window of the suite's database: four changes, the newest first.
    TfrmQMADUserMain& open = rw_->w();
    auto* openItem = open.findChild<QAction*>(QStringLiteral("ndringshistorik1"));
    QVERIFY(openItem->isEnabled());
    QStringList numbers;
    QString status;
    qmad::testsupport::ModalAnswerer answer;
    // The dialog is modal, so its contents are read from inside the answerer; reject() closes it,
    // which lets trigger() return.
    answer.act([&](QWidget* dialog) {
        auto* view = dialog->findChild<QTableView*>(QStringLiteral("tvHistory"));
        numbers = column(view, 0);
        status = dialog->findChild<QLabel*>(QStringLiteral("lblStatus"))->text();
        qobject_cast<QDialog*>(dialog)->reject();
    });
    openItem->trigger();
    QCOMPARE(answer.seen().size(), 1);
    QCOMPARE(answer.seen()[0].objectName, QStringLiteral("TfrmChangeHistory"));
    QCOMPARE(answer.seen()[0].title, QStringLiteral("Ändringshistorik"));
    // The ids arrive newest first.
    QCOMPARE(numbers, (QStringList{"4", "3", "2", "1"}));
    QCOMPARE(status, QStringLiteral("4 ändringar"));
}

void HistoryWindowTest::newestFirstAndFilters_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("person");
    // A value of 99 leaves that date limit unticked. Any other value is an offset in days from
    // today in UTC.
    QTest::addColumn<int>("fromDays");  // from today + days; 99: no limit
    QTest::addColumn<int>("toDays");
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("all") << ""
                         << "(alla)"
                         << "" << 99 << 99 << QStringList{"4", "3", "2", "1"};
    // The typed account differs from the stored one only in case and still matches.
    QTest::newRow("account, case ignored") << "clinic\\ANNA"
                                           << "(alla)"
                                           << "" << 99 << 99 << QStringList{"3", "2"};
    QTest::newRow("product") << ""
                             << "Tessel32"
                             << "" << 99 << 99 << QStringList{"3"};
    QTest::newRow("switches") << ""
                              << "Växlar"
                              << "" << 99 << 99 << QStringList{"4"};
    QTest::newRow("account and product") << "CLINIC\\anna"
                                         << "Morvik"
                                         << "" << 99 << 99 << QStringList{"2"};
    QTest::newRow("another person") << ""
                                    << "(alla)"
                                    << "CLINIC\\nobody" << 99 << 99 << QStringList{};
    // From today to today covers all four changes, because they were written today in UTC.
    QTest::newRow("today") << ""
                           << "(alla)"
                           << "" << 0 << 0 << QStringList{"4", "3", "2", "1"};
    QTest::newRow("from tomorrow") << ""
                                   << "(alla)"
                                   << "" << 1 << 99 << QStringList{};
    QTest::newRow("until yesterday") << ""
                                     << "(alla)"
                                     << "" << 99 << -1 << QStringList{};
}

void HistoryWindowTest::newestFirstAndFilters() {
    QFETCH(QString, account);
    QFETCH(QString, product);
    QFETCH(QString, person);
    QFETCH(int, fromDays);
    QFETCH(int, toDays);
    // The window reads through the main window's connection. It is given empty server and database
    // names and the main window as parent.
    TfrmChangeHistory history(*rw_->w().DBGetUserADO, {}, {}, &rw_->w());
    history.show();
    // FormShow() loads the rows. The controls are filled only after it runs, and the filter button
    // then applies them.
    history.FormShow();
    QTest::keyClicks(history.edAccount, account);
    history.cbProduct->setCurrentIndex(history.cbProduct->findText(product));
    QTest::keyClicks(history.edPerson, person);
    const QDate today = QDateTime::currentDateTimeUtc().date();
    history.cbFrom->setChecked(fromDays != 99);
    // When a limit is off, the date is still set to today so the control holds a defined value.
    history.dtFrom->setDate(today.addDays(fromDays == 99 ? 0 : fromDays));
    history.cbTo->setChecked(toDays != 99);
    history.dtTo->setDate(today.addDays(toDays == 99 ? 0 : toDays));
    show(history);
    QTEST(column(history.tvHistory, 0), "numbers");
}

void HistoryWindowTest::headerClickSorts() {
    TfrmChangeHistory history(*rw_->w().DBGetUserADO, {}, {}, &rw_->w());
    history.show();
    history.FormShow();
    QHeaderView* header = history.tvHistory->horizontalHeader();
    // Column 7 is the key column, as the header check confirms.
    const int key = 7;
    QCOMPARE(history.model()->headerData(key, Qt::Horizontal).toString(), QStringLiteral("Nyckel"));
    // The click lands 5 pixels inside the column's header section.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(key) + 5, header->height() / 2));
    const QStringList keys = column(history.tvHistory, key);
    QStringList sorted = keys;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    // Whichever direction the first click sorts, the keys must match case-insensitive ascending
    // order, reversed when the indicator shows descending.
    if (header->sortIndicatorOrder() == Qt::DescendingOrder)
        std::reverse(sorted.begin(), sorted.end());
    QCOMPARE(keys, sorted);
    QCOMPARE(keys.size(), 4);
}

void HistoryWindowTest::csvHoldsTheFilteredView() {
    TfrmChangeHistory history(*rw_->w().DBGetUserADO, {}, {}, &rw_->w());
    history.show();
    // Passing an account to FormShow() filters to it, so only ids 3 and 2 reach the file.
    history.FormShow(QStringLiteral("CLINIC\\anna"));
    const QString path = files_.filePath(QStringLiteral("history.csv"));
    // Replacing chooseSaveFile skips the file dialog and writes to the temporary path.
    history.chooseSaveFile = [&](const QString&, const QString&) { return path; };
    QTest::mouseClick(history.btnCsv, Qt::LeftButton);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines =
        QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith(QStringLiteral("Nr;Tid (UTC);Ändrad av;")));
    QVERIFY(lines[1].startsWith(QStringLiteral("3;")));
    QVERIFY(lines[1].contains(QStringLiteral(";Tessel32;CLINIC\\anna;INSERT;")));
    QVERIFY(lines[2].startsWith(QStringLiteral("2;")));
    // The values are JSON: a field holding quotes is quoted, its quotes doubled.
    QVERIFY2(lines[2].contains(QStringLiteral("\"\"QMUSERTYPE\"\":\"\"System\"\"")),
             qPrintable(lines[2]));
}

void HistoryWindowTest::pdfIsWritten() {
    TfrmChangeHistory history(*rw_->w().DBGetUserADO, QStringLiteral("srv"),
                              QStringLiteral("PRODUKT"), &rw_->w());
    history.show();
    history.FormShow();
    const QString path = files_.filePath(QStringLiteral("history.pdf"));
    history.chooseSaveFile = [&](const QString&, const QString&) { return path; };
    QTest::mouseClick(history.btnPdf, Qt::LeftButton);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A written PDF begins with the "%PDF-" signature. The size bound shows that more than an
    // empty shell was written.
    QVERIFY(file.read(5) == "%PDF-");
    QVERIFY(file.size() > 1000);
}

void HistoryWindowTest::exportToALinkIsRefused_data() {
    QTest::addColumn<bool>("pdf");
    QTest::newRow("csv") << false;
    QTest::newRow("pdf") << true;
}

// A link at the chosen path is refused with a message; where it points stays as it was.
void HistoryWindowTest::exportToALinkIsRefused() {
    QFETCH(bool, pdf);
    TfrmChangeHistory history(*rw_->w().DBGetUserADO, {}, {}, &rw_->w());
    history.show();
    history.FormShow();
    const QString target =
        files_.filePath(QStringLiteral("kept-%1.txt").arg(QTest::currentDataTag()));
    const QString link = files_.filePath(QStringLiteral("link-%1").arg(QTest::currentDataTag()));
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    // QFile::link makes a symbolic link to the target file.
    QVERIFY(QFile::link(target, link));
    history.chooseSaveFile = [&](const QString&, const QString&) { return link; };
    qmad::testsupport::ModalAnswerer message;
    // The answerer presses OK on the expected message box and records it.
    message.pressOk();
    QTest::mouseClick(pdf ? history.btnPdf : history.btnCsv, Qt::LeftButton);
    QCOMPARE(message.seen().size(), 1);
    QVERIFY(QFileInfo(link).isSymLink());
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("kept"));
}

// 3,000 rows: the view shows the last ones after a jump to the end, with no more than a few
// pages read.
void HistoryWindowTest::longHistoryIsReadAPageAtATime() {
    QStringList inserts;
    // Ids 5 to 3004 go straight into the table with zeroed hashes, bypassing the chain, which
    // gives 3004 rows with the four real changes.
    for (int id = 5; id <= 3004; ++id)
        rw_->server().exec(
            RightsWindow::kDatabase,
            QStringLiteral("INSERT INTO QMADCHANGEHISTORY VALUES (%1, '2026-01-01T00:00:00.000Z', "
                           "'CLINIC\\bulk', NULL, 'ws', '1', 'QUILLMORADACCESS', 'CLINIC\\u%1', "
                           "'INSERT', NULL, '{}', '%2', '%2')")
                .arg(id)
                .arg(QString(64, u'0')));
    TfrmChangeHistory history(*rw_->w().DBGetUserADO, {}, {}, &rw_->w());
    history.show();
    history.FormShow();
    QCOMPARE(history.model()->rowCount(), 3004);
    // processEvents lets the view ask the model for the rows now in sight, which makes it load the
    // last page.
    history.tvHistory->scrollToBottom();
    QApplication::processEvents();
    // The ids run newest first, so the last row holds id 1 and the first row holds id 3004.
    QCOMPARE(history.model()->index(3003, 0).data().toString(), QStringLiteral("1"));
    QCOMPARE(history.model()->index(0, 0).data().toString(), QStringLiteral("3004"));
    // Jumping to the end must not leave every page in memory; the number held stays within
    // kKeptPages.
    QVERIFY(history.model()->heldPages() <= qmad::history::HistoryModel::kKeptPages);
}

QTEST_MAIN(HistoryWindowTest)
#include "tst_historywindow.moc"
