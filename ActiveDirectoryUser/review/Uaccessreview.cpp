/*
 * Builds and drives the access-review dialog: a chart, a status line, filter controls over a
 * sorted table, and buttons for effective access, revoke, copy and export. reload reads an
 * AccessReview through the context's connection and domain, and showReview hands its lines to
 * ReviewModel, whose ReviewView proxy applies the filter that FilterChange assembles from the
 * controls. FilterChange also recomputes the per-product summary from the shown lines and
 * refreshes both the status text and the chart. Revoke and copy write through RightsChanges;
 * afterwards changed() notifies the main window and reads the review again, on success and on
 * failure alike.
 */
#include "Uaccessreview.h"
#include "SaveFileDialog.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "AccountKey.h"
#include "DbError.h"
#include "DirectoryQuestion.h"
#include "Messages.h"
#include "NamedWidget.h"
#include "ProductTables.h"
#include "ReviewDialogs.h"
#include "ReviewExport.h"
#include "ReviewModel.h"
#include "ReviewTable.h"
#include "RightsChanges.h"
#include "SqlWaitCursor.h"

namespace qmad::review {

TfrmAccessReview::TfrmAccessReview(const ReviewContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    // The default chooser opens the export dialog parented to this window; since chooseSaveFile is
    // a public member, it can be replaced after construction.
    chooseSaveFile = [this](const QString& caption, const QString& suggested) {
        return chooseExportFile(this, caption, suggested);
    };
    buildWindow();
}

void TfrmAccessReview::buildWindow() {
    setObjectName(QStringLiteral("TfrmAccessReview"));
    setWindowTitle(QStringLiteral("Rättighetsöversikt"));
    setAccessibleName(windowTitle());
    resize(1100, 700);
    auto* layout = new QVBoxLayout(this);

    chtSummary = named(new QChartView(this), "chtSummary",
                       QStringLiteral("Rättighetsrader och problem per produkt"));
    chtSummary->setMinimumHeight(170);
    chtSummary->setMaximumHeight(220);
    chtSummary->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(chtSummary);

    lblStatus = named(new QLabel(this), "lblStatus", QStringLiteral("Sammanfattning"));
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setWordWrap(true);
    layout->addWidget(lblStatus);

    auto* filters = new QHBoxLayout;
    Label1 =
        named(new QLabel(QStringLiteral("&Produkt:"), this), "Label1", QStringLiteral("Produkt"));
    cbProduct = named(new QComboBox(this), "cbProduct", QStringLiteral("Produkt"));
    // Item 0 is "(alla)", so item i + 1 stands for product i; FilterChange relies on this offset.
    cbProduct->addItem(QStringLiteral("(alla)"));
    for (int p = 0; p < qmad::rights::kProductCount; ++p)
        cbProduct->addItem(qmad::rights::productName(p));
    Label1->setBuddy(cbProduct);
    Label2 =
        named(new QLabel(QStringLiteral("St&atus:"), this), "Label2", QStringLiteral("Status"));
    cbState = named(new QComboBox(this), "cbState", QStringLiteral("Status"));
    cbState->addItem(QStringLiteral("(alla)"));
    // As with products, state s sits at combo index s + 1 behind the "(alla)" entry.
    for (int s = 0; s < kLineStateCount; ++s)
        cbState->addItem(stateText(static_cast<LineState>(s)));
    Label2->setBuddy(cbState);
    cbOnlyProblems = named(new QCheckBox(QStringLiteral("Endast pro&blem"), this), "cbOnlyProblems",
                           QStringLiteral("Endast problem"));
    Label3 = named(new QLabel(QStringLiteral("S&ök:"), this), "Label3", QStringLiteral("Sök"));
    edText = named(new QLineEdit(this), "edText", QStringLiteral("Sök text"));
    Label3->setBuddy(edText);
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, cbProduct, Label2, cbState,
                                                      cbOnlyProblems, Label3, edText})
        filters->addWidget(w);
    layout->addLayout(filters);

    tvLines = named(new QTableView(this), "tvLines", QStringLiteral("Rättighetsrader"));
    model_ = new ReviewModel(this);
    model_->setObjectName(QStringLiteral("ReviewModel"));
    view_ = new ReviewView(this);
    view_->setObjectName(QStringLiteral("ReviewView"));
    view_->setSourceModel(model_);
    tvLines->setModel(view_);
    // Sorting happens in the view over the ReviewView proxy, so selectedLines must map proxy rows
    // back through view_->lineAt rather than use model_ rows.
    tvLines->setSortingEnabled(true);
    tvLines->sortByColumn(ColKey, Qt::AscendingOrder);
    tvLines->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvLines->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The table is read-only; rights change only through the revoke and copy buttons, which go
    // through the database.
    tvLines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvLines->setTabKeyNavigation(false);
    tvLines->verticalHeader()->hide();
    layout->addWidget(tvLines, 1);

    auto* buttons = new QHBoxLayout;
    btnAccess = named(new QPushButton(QStringLiteral("&Effektiv åtkomst..."), this), "btnAccess",
                      QStringLiteral("Effektiv åtkomst"));
    btnRevoke = named(new QPushButton(QStringLiteral("&Ta bort rättigheter..."), this), "btnRevoke",
                      QStringLiteral("Ta bort rättigheter"));
    btnCopy = named(new QPushButton(QStringLiteral("&Kopiera rättigheter till..."), this),
                    "btnCopy", QStringLiteral("Kopiera rättigheter till"));
    btnCsv = named(new QPushButton(QStringLiteral("E&xportera CSV..."), this), "btnCsv",
                   QStringLiteral("Exportera CSV"));
    cbComma = named(new QCheckBox(QStringLiteral("Ko&mma som avgränsare"), this), "cbComma",
                    QStringLiteral("Komma som avgränsare"));
    btnPdf = named(new QPushButton(QStringLiteral("Exportera P&DF..."), this), "btnPdf",
                   QStringLiteral("Exportera PDF"));
    btnClose =
        named(new QPushButton(QStringLiteral("Stäng"), this), "btnClose", QStringLiteral("Stäng"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{btnAccess, btnRevoke, btnCopy, btnCsv, cbComma, btnPdf})
        buttons->addWidget(w);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    // Enter in the search box must not close the window.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);

    // Every filter control triggers the same recomputation, so the status line and the chart
    // always follow the current filter.
    connect(cbProduct, &QComboBox::currentIndexChanged, this, [this] { FilterChange(); });
    connect(cbState, &QComboBox::currentIndexChanged, this, [this] { FilterChange(); });
    connect(cbOnlyProblems, &QCheckBox::toggled, this, [this] { FilterChange(); });
    connect(edText, &QLineEdit::textChanged, this, [this] { FilterChange(); });
    connect(btnAccess, &QPushButton::clicked, this, [this] { btnAccessClick(); });
    connect(btnRevoke, &QPushButton::clicked, this, [this] { btnRevokeClick(); });
    connect(btnCopy, &QPushButton::clicked, this, [this] { btnCopyClick(); });
    connect(btnCsv, &QPushButton::clicked, this, [this] { btnCsvClick(); });
    connect(btnPdf, &QPushButton::clicked, this, [this] { btnPdfClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* history = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    history->setObjectName(QStringLiteral("scHistory"));
    connect(history, &QShortcut::activated, this, [this] { historyOfSelectedLine(); });
}

void TfrmAccessReview::historyOfSelectedLine() {
    const QVector<ReviewLine> lines = selectedLines();
    // Without a selection, or when the main window gave no history callback, Ctrl+H does nothing;
    // with several lines selected, only the first line's key is used.
    if (lines.isEmpty() || !context_.showHistory)
        return;
    context_.showHistory(lines.first().key, this);
}

void TfrmAccessReview::FormShow() {
    reload();
}

void TfrmAccessReview::reload() {
    {
        // The wait cursor is scoped to this block and restored before showReview, so filling the
        // table and chart happens under the normal cursor.
        qmad::app::SqlWaitCursor wait;
        wait.show();
        review_ = askDirectoryWaiting(progressOwner(this), windowTitle(),
                                      QStringLiteral("Läser kontona i katalogen..."), [this] {
                                          // Without a connection the review stays empty rather
                                          // than dereferencing a null pointer.
                                          return context_.connection
                                                     ? AccessReview::read(*context_.connection,
                                                                          context_.domain)
                                                     : AccessReview();
                                      });
        wait.restore();
    }
    // The lines are shown before the message box, so the window already displays whatever part of
    // the review was read.
    showReview();
    // Given up by the administrator: the summary says so, without a message.
    if (!review_.complete() && !review_.stopped())
        ShowInfo(QStringLiteral("Rättighetsöversikten är ofullständig!\r\r") + review_.error());
}

void TfrmAccessReview::showReview() {
    // The lines are set before the filter runs, so the counts and the chart describe the new
    // review.
    model_->setLines(review_.lines());
    FilterChange();
}

void TfrmAccessReview::FilterChange() {
    ReviewFilter filter;
    // Subtracting 1 turns the "(alla)" entry into -1 and item i + 1 into product or state i.
    filter.product = cbProduct->currentIndex() - 1;
    filter.state = cbState->currentIndex() - 1;
    filter.onlyProblems = cbOnlyProblems->isChecked();
    filter.text = edText->text();
    view_->setFilter(filter);
    // The summary covers only the lines that pass the filter, while the second number counts all
    // review lines, e.g. "Visas: 12 av 40." when 12 of 40 pass.
    const QVector<ReviewLine> shown = view_->shownLines();
    const QVector<ProductSummary> summary = summarize(shown);
    QString status =
        QStringLiteral("Visas: %1 av %2. ").arg(shown.size()).arg(review_.lines().size()) +
        summaryText(summary);
    // An incomplete review puts its error line above the counts, so a partial result is never
    // shown as a full one.
    if (!review_.complete())
        status = incompleteText(review_.error()) + QStringLiteral("\n") + status;
    showReadable(lblStatus, status);
    updateChart(summary);
}

void TfrmAccessReview::updateChart(const QVector<ProductSummary>& summary) {
    auto* chart = new QChart;
    auto* rows = new QBarSet(QStringLiteral("Rader"));
    auto* problems = new QBarSet(QStringLiteral("Problem"));
    QStringList categories;
    // Starting at 1 keeps the axis meaningful when every product has zero rows.
    int highest = 1;
    for (int p = 0; p < summary.size(); ++p) {
        *rows << summary[p].rows;
        *problems << summary[p].problems;
        // The category name is taken from the loop index, so summary position p is treated as
        // product number p.
        categories << qmad::rights::productName(p);
        highest = std::max(highest, summary[p].rows);
    }
    auto* series = new QBarSeries;
    series->append(rows);
    series->append(problems);
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(categories);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto* y = new QValueAxis;
    // Whole numbers on the axis, three of them so that the small chart can show them all.
    const int top = std::max(2, highest + highest % 2);
    y->setRange(0, top);
    y->setTickCount(3);
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setTitle(review_.complete() ? QStringLiteral("Rättighetsrader och problem per produkt")
                                       : QStringLiteral("Ofullständig översikt"));
    // QChartView releases but does not delete the previous chart, so it is deleted here after the
    // new one is installed; otherwise each filter change would leave a chart behind.
    QChart* old = chtSummary->chart();
    chtSummary->setChart(chart);
    delete old;
    // The bars' figures for a screen reader.
    QString counts = summaryText(summary);
    if (!review_.complete())
        counts = incompleteText(review_.error()) + QStringLiteral(". ") + counts;
    chtSummary->setAccessibleDescription(counts);
}

QVector<ReviewLine> TfrmAccessReview::selectedLines() const {
    QVector<ReviewLine> lines;
    const QModelIndexList rows = tvLines->selectionModel()->selectedRows();
    for (const QModelIndex& row : rows)
        lines.append(view_->lineAt(row.row()));
    return lines;
}

void TfrmAccessReview::btnAccessClick() {
    QString account = context_.selectedAccount;
    bool group = false;
    const QVector<ReviewLine> selected = selectedLines();
    // A line of another domain cannot be looked up here, so the main window's selected account is
    // used instead, and group stays false.
    if (!selected.isEmpty() && selected.first().state != LineState::AnotherDomain) {
        account = selected.first().account;
        group = selected.first().kind == LineKind::Group;
    }
    TfrmEffectiveAccess dialog(review_.lines(), context_.domain, account, group, this);
    dialog.exec();
}

void TfrmAccessReview::btnRevokeClick() {
    QVector<ReviewLine> selected = selectedLines();
    if (selected.isEmpty()) {
        ShowInfo(QStringLiteral("Markera först de rader som ska tas bort!"));
        return;
    }
    // A line whose account could not be judged is no ground for taking rights away.
    const auto unknown = std::remove_if(selected.begin(), selected.end(), [](const ReviewLine& l) {
        return l.state == LineState::Unknown;
    });
    const bool leftOut = unknown != selected.end();
    selected.erase(unknown, selected.end());
    if (selected.isEmpty()) {
        ShowInfo(
            QStringLiteral("Kontots status är okänd för de markerade raderna: de tas inte "
                           "bort förrän katalogen har kunnat läsas."));
        return;
    }
    QStringList list;
    for (const ReviewLine& line : selected)
        list << QStringLiteral("%1 (%2)").arg(line.key, qmad::rights::productName(line.product));
    QMessageBox confirm(QMessageBox::Question, QStringLiteral("Ta bort rättigheter"),
                        QStringLiteral("Följande %1 rättighetsrader tas bort:\n\n%2\n\n%3"
                                       "Ändringen sparas först när du trycker på Save i "
                                       "huvudfönstret (Cancel ångrar den). Fortsätta?")
                            .arg(selected.size())
                            .arg(list.join(QLatin1Char('\n')),
                                 leftOut ? QStringLiteral("Rader med okänd status tas inte "
                                                          "bort.\n\n")
                                         : QString()),
                        QMessageBox::Yes | QMessageBox::No, this);
    confirm.setObjectName(QStringLiteral("RevokeConfirmation"));
    confirm.setTextFormat(Qt::PlainText);
    // No is the default button, so pressing Enter does not delete rows.
    confirm.setDefaultButton(QMessageBox::No);
    if (confirm.exec() != QMessageBox::Yes)
        return;
    try {
        revokeLines(*context_.connection, selected);
    } catch (const std::exception&) {
        writeFailed(QStringLiteral("Det gick inte att radera användaren i databasen!"));
    }
    // changed() runs even after a failure, so the main window hears of it and the table shows what
    // the rolled-back transaction left.
    changed();
}

void TfrmAccessReview::writeFailed(const QString& sentence) {
    if (context_.showWriteFailure)
        context_.showWriteFailure(sentence);
    else
        ShowInfo(sentence + QStringLiteral("\r\r") + CurrentExceptionText());
}

void TfrmAccessReview::changed() {
    if (context_.rightsChanged)
        context_.rightsChanged();
    reload();
}

void TfrmAccessReview::btnCopyClick() {
    const QVector<ReviewLine> selected = selectedLines();
    QSet<QString> sources;
    // Keys are reduced to their comparable form, so differently spelled lines of one account count
    // as a single source; no selection or several accounts give the message below.
    for (const ReviewLine& line : selected)
        sources.insert(qmad::rights::comparableAccountKey(line.key));
    if (sources.size() != 1) {
        ShowInfo(QStringLiteral("Markera rader för ett konto att kopiera rättigheterna från!"));
        return;
    }
    // Every row of that account, whichever product.
    QVector<ReviewLine> rows;
    // The source is taken from all review lines rather than from the selection or the shown lines,
    // so products hidden by the filter are copied too; rows cannot be empty, because the selected
    // lines come from these same lines.
    for (const ReviewLine& line : review_.lines())
        if (qmad::rights::comparableAccountKey(line.key) == *sources.cbegin())
            rows.append(line);
    TfrmCopyRights dialog(context_.domain, rows.first().key, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QStringList targets;
    QStringList refused;
    // The names are resolved against the directory under the wait dialog; the lambda returns true
    // only because the waiting helper expects a result.
    askDirectoryWaiting(this, windowTitle(), QStringLiteral("Läser kontona i katalogen..."), [&] {
        resolveTargetKeys(context_.domain, dialog.accountNames(), targets, refused);
        return true;
    });
    // When no name resolves, nothing is written, and a message appears only if some names were
    // refused.
    if (targets.isEmpty()) {
        if (!refused.isEmpty())
            ShowInfo(QStringLiteral("Inga rättigheter kopierades.\r\r") +
                     refused.join(QLatin1Char('\r')));
        return;
    }
    CopySkipped skipped;
    try {
        skipped = copyRights(*context_.connection, rows, targets, context_.unsavedRows);
    } catch (const std::exception&) {
        writeFailed(QStringLiteral("Det gick inte att lägga till användaren i databasen!"));
        // After a failed copy the review is still reloaded, but the success report is not shown.
        changed();
        return;
    }
    changed();
    QString report =
        QStringLiteral("Rättigheterna kopierades till %1. Spara med Save i huvudfönstret.")
            .arg(targets.join(QStringLiteral(", ")));
    // The report lists the copied targets, then stored skips, unsaved skips and refused names,
    // each group separated by a blank line.
    if (!skipped.stored.isEmpty())
        report += QStringLiteral("\r\rHade redan en rad och hoppades över:\r") +
                  skipped.stored.join(QLatin1Char('\r'));
    if (!skipped.unsaved.isEmpty())
        report += QStringLiteral(
                      "\r\rHar en osparad ändring i huvudfönstret och hoppades "
                      "över:\r") +
                  skipped.unsaved.join(QLatin1Char('\r'));
    if (!refused.isEmpty())
        report += QStringLiteral("\r\r") + refused.join(QLatin1Char('\r'));
    ShowInfo(report);
}

void TfrmAccessReview::btnCsvClick() {
    const QString path =
        chooseSaveFile(QStringLiteral("Exportera CSV"), QStringLiteral("rattighetsoversikt.csv"));
    if (path.isEmpty())
        return;
    QString error;
    // A semicolon is the default separator; comma only when the box is checked.
    const QChar separator = cbComma->isChecked() ? QLatin1Char(',') : QLatin1Char(';');
    // Only the lines that pass the current filter are exported; an incomplete review passes its
    // error text to the writer, a complete one passes an empty string.
    if (!writeReviewCsv(path, view_->shownLines(), separator, error,
                        review_.complete() ? QString() : review_.error()))
        ShowInfo(QStringLiteral("Det gick inte att skriva filen!\r\r") + error);
}

void TfrmAccessReview::btnPdfClick() {
    const QString path =
        chooseSaveFile(QStringLiteral("Exportera PDF"), QStringLiteral("rattighetsoversikt.pdf"));
    if (path.isEmpty())
        return;
    // The PDF heading carries server, database and domain together with the completeness flag and
    // error, so a partial review is marked in the file as well.
    ReportHeading heading{context_.server, context_.database, context_.domain, review_.complete(),
                          review_.error()};
    QString error;
    if (!writeReviewPdf(path, view_->shownLines(), heading, error))
        ShowInfo(QStringLiteral("Det gick inte att skriva filen!\r\r") + error);
}

}  // namespace qmad::review
