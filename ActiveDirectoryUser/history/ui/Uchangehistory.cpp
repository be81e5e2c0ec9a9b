/*
 * A dialog that shows the change history with filters and exports it to CSV or PDF. The
 * constructor sets the save-file chooser and then calls buildWindow once; buildWindow makes the
 * filter bar, the table bound to a HistoryModel, and the export buttons. Opening the dialog and
 * pressing "Visa" both go through btnFilterClick, which collects the fields into a HistoryFilter,
 * hands it to the model and shows the row count. The exports take the model's pager, and the PDF
 * heading describes the filter the model holds rather than the fields as they now stand.
 * chooseSaveFile is a public member, so it can be replaced to choose the path without a dialog.
 */
#include "Uchangehistory.h"
#include "SaveFileDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeZone>
#include <QVBoxLayout>

#include "HistoryExport.h"
#include "HistoryModel.h"
#include "Messages.h"
#include "NamedWidget.h"
#include "ProductTables.h"
#include "SqlWaitCursor.h"

namespace qmad::history {

using review::named;

namespace {

// The messages below put the exception or writer text after a blank line following these headings.
const QString kReadFailed = QStringLiteral("Det gick inte att läsa ändringshistoriken!");
const QString kWriteFailed = QStringLiteral("Det gick inte att skriva filen!");

}  // namespace

TfrmChangeHistory::TfrmChangeHistory(db::DbConnection& connection, const QString& server,
                                     const QString& database, QWidget* parent)
    : QDialog(parent), connection_(connection), server_(server), database_(database) {
    // An empty path from the chooser means the user cancelled; both export handlers return on it
    // without writing.
    chooseSaveFile = [this](const QString& caption, const QString& suggested) {
        return review::chooseExportFile(this, caption, suggested);
    };
    buildWindow();
}

void TfrmChangeHistory::buildWindow() {
    setObjectName(QStringLiteral("TfrmChangeHistory"));
    setWindowTitle(QStringLiteral("Ändringshistorik"));
    setAccessibleName(windowTitle());
    resize(1100, 650);
    auto* layout = new QVBoxLayout(this);

    auto* filters = new QHBoxLayout;
    Label1 = named(new QLabel(QStringLiteral("&Konto:"), this), "Label1", QStringLiteral("Konto"));
    edAccount = named(new QLineEdit(this), "edAccount", QStringLiteral("Konto"));
    edAccount->setPlaceholderText(QStringLiteral("DOMÄN\\namn"));
    Label1->setBuddy(edAccount);
    Label2 =
        named(new QLabel(QStringLiteral("&Produkt:"), this), "Label2", QStringLiteral("Produkt"));
    cbProduct = named(new QComboBox(this), "cbProduct", QStringLiteral("Produkt"));
    // The "(alla)" entry carries an empty string as data, so filter.table is empty and no product
    // restriction applies; filterText also skips it.
    cbProduct->addItem(QStringLiteral("(alla)"), QString());
    // Each product entry carries its rights table name as data, and btnFilterClick copies that
    // name into filter.table.
    for (int p = 0; p < rights::kProductCount; ++p)
        cbProduct->addItem(rights::productName(p), rights::rightsTableOf(p));
    // These three entries come after the products and carry table names of their own in the same
    // way.
    cbProduct->addItem(QStringLiteral("Växlar"), QStringLiteral("FIELDCOUNTERS"));
    cbProduct->addItem(QStringLiteral("Tjänstekonto"), QStringLiteral("ACTIVEDIRUSER"));
    cbProduct->addItem(QStringLiteral("Vårdgivare"), QStringLiteral("VARDGIVARE"));
    Label2->setBuddy(cbProduct);
    Label3 = named(new QLabel(QStringLiteral("Ä&ndrad av:"), this), "Label3",
                   QStringLiteral("Ändrad av"));
    edPerson = named(new QLineEdit(this), "edPerson", QStringLiteral("Ändrad av"));
    Label3->setBuddy(edPerson);
    // The date fields start one month back and at today's UTC date, but they bound the filter only
    // while their check boxes are ticked.
    const QDate today = QDateTime::currentDateTimeUtc().date();
    cbFrom = named(new QCheckBox(QStringLiteral("&Från:"), this), "cbFrom",
                   QStringLiteral("Från och med dag"));
    dtFrom = named(new QDateEdit(today.addMonths(-1), this), "dtFrom",
                   QStringLiteral("Från och med dag"));
    cbTo = named(new QCheckBox(QStringLiteral("&Till:"), this), "cbTo",
                 QStringLiteral("Till och med dag"));
    dtTo = named(new QDateEdit(today, this), "dtTo", QStringLiteral("Till och med dag"));
    for (QDateEdit* day : {dtFrom, dtTo}) {
        day->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        day->setCalendarPopup(true);
    }
    btnFilter =
        named(new QPushButton(QStringLiteral("&Visa"), this), "btnFilter", QStringLiteral("Visa"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{Label1, edAccount, Label2, cbProduct, Label3, edPerson,
                                         cbFrom, dtFrom, cbTo, dtTo, btnFilter})
        filters->addWidget(w);
    // The stretch keeps the filter controls packed to the left as the window widens.
    filters->addStretch(1);
    layout->addLayout(filters);

    lblStatus = named(new QLabel(this), "lblStatus", QStringLiteral("Antal ändringar"));
    // Plain text, so a count text is never read as rich text.
    lblStatus->setTextFormat(Qt::PlainText);
    layout->addWidget(lblStatus);

    tvHistory = named(new QTableView(this), "tvHistory", QStringLiteral("Ändringar"));
    model_ = new HistoryModel(connection_, this);
    model_->setObjectName(QStringLiteral("HistoryModel"));
    tvHistory->setModel(model_);
    tvHistory->setSortingEnabled(true);
    // With sorting enabled, setting the indicator makes the view sort descending on the first
    // column at once.
    tvHistory->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    tvHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table instead of moving from cell to cell.
    tvHistory->setTabKeyNavigation(false);
    tvHistory->setWordWrap(false);
    tvHistory->verticalHeader()->hide();
    // Every row has one line: the view need not measure rows it does not show.
    tvHistory->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    layout->addWidget(tvHistory, 1);

    auto* buttons = new QHBoxLayout;
    btnCsv = named(new QPushButton(QStringLiteral("E&xportera CSV..."), this), "btnCsv",
                   QStringLiteral("Exportera CSV"));
    cbComma = named(new QCheckBox(QStringLiteral("Ko&mma som avgränsare"), this), "cbComma",
                    QStringLiteral("Komma som avgränsare"));
    btnPdf = named(new QPushButton(QStringLiteral("Exportera P&DF..."), this), "btnPdf",
                   QStringLiteral("Exportera PDF"));
    btnClose =
        named(new QPushButton(QStringLiteral("Stäng"), this), "btnClose", QStringLiteral("Stäng"));
    buttons->addWidget(btnCsv);
    buttons->addWidget(cbComma);
    buttons->addWidget(btnPdf);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    // With auto-default off on every button, a focused button cannot take Enter, so Enter always
    // reaches btnFilter as the only default.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    btnFilter->setDefault(true);  // Enter in a filter field shows its result

    connect(btnFilter, &QPushButton::clicked, this, [this] { btnFilterClick(); });
    connect(btnCsv, &QPushButton::clicked, this, [this] { btnCsvClick(); });
    connect(btnPdf, &QPushButton::clicked, this, [this] { btnPdfClick(); });
    // Stäng only rejects the dialog; it writes nothing.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Only the account field is set; the other filter fields keep whatever values they hold. On the
// first opening the product is "(alla)" and the dates are unticked, so every change of that
// account is shown.
void TfrmChangeHistory::FormShow(const QString& account) {
    edAccount->setText(account);
    btnFilterClick();
}

void TfrmChangeHistory::btnFilterClick() {
    // from and to stay invalid (no bound) unless their check boxes are ticked.
    HistoryFilter filter;
    filter.account = edAccount->text().trimmed();
    filter.table = cbProduct->currentData().toString();
    filter.person = edPerson->text().trimmed();
    if (cbFrom->isChecked())
        filter.from = dtFrom->date();
    if (cbTo->isChecked())
        filter.to = dtTo->date();
    app::SqlWaitCursor wait;
    wait.show();
    // Any exception from the read is caught. The cursor is restored before the message so the
    // message box is not shown under the wait cursor, and the count is cleared so no stale number
    // stays on screen.
    try {
        model_->setFilter(filter);
    } catch (...) {
        wait.restore();
        lblStatus->setText(QString());
        ShowInfo(kReadFailed + QStringLiteral("\r\r") + CurrentExceptionText());
        return;
    }
    wait.restore();
    // For example, 37 rows gives "37 ändringar".
    lblStatus->setText(QStringLiteral("%1 ändringar").arg(model_->rowCount()));
}

// Describes the model's current filter for the PDF heading, in field order and joined by commas.
// With only the account DOMÄN\namn set it returns "konto DOMÄN\namn"; with no field set it returns
// "alla ändringar". The product is named by the combo box's current text.
QString TfrmChangeHistory::filterText() const {
    QStringList parts;
    const HistoryFilter& f = model_->filter();
    if (!f.account.isEmpty())
        parts << QStringLiteral("konto ") + f.account;
    if (!f.table.isEmpty())
        parts << QStringLiteral("produkt ") + cbProduct->currentText();
    if (!f.person.isEmpty())
        parts << QStringLiteral("ändrad av ") + f.person;
    if (f.from.isValid())
        parts << QStringLiteral("från ") + f.from.toString(Qt::ISODate);
    if (f.to.isValid())
        parts << QStringLiteral("till ") + f.to.toString(Qt::ISODate);
    return parts.isEmpty() ? QStringLiteral("alla ändringar") : parts.join(QStringLiteral(", "));
}

void TfrmChangeHistory::btnCsvClick() {
    const QString path =
        chooseSaveFile(QStringLiteral("Exportera CSV"), QStringLiteral("andringshistorik.csv"));
    if (path.isEmpty())
        return;
    HistoryPager pager = model_->pager();
    QString error;
    // The semicolon is the default separator; ticking cbComma switches to a comma.
    const QChar separator = cbComma->isChecked() ? QLatin1Char(',') : QLatin1Char(';');
    // The writer fills error when it fails, and that text follows the heading in the message.
    if (!writeHistoryCsv(path, pager, separator, error))
        ShowInfo(kWriteFailed + QStringLiteral("\r\r") + error);
}

void TfrmChangeHistory::btnPdfClick() {
    const QString path =
        chooseSaveFile(QStringLiteral("Exportera PDF"), QStringLiteral("andringshistorik.pdf"));
    if (path.isEmpty())
        return;
    HistoryPager pager = model_->pager();
    QString error;
    // The PDF also gets the server and database names together with the filter description.
    if (!writeHistoryPdf(path, pager, {server_, database_, filterText()}, error))
        ShowInfo(kWriteFailed + QStringLiteral("\r\r") + error);
}

}  // namespace qmad::history
