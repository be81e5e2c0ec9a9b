#pragma once

#include <QDialog>
#include <functional>

#include "AccessReview.h"
#include "ReviewTable.h"
#include "RightsChanges.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QChartView;

namespace qmad::db {
class DbConnection;
}

namespace qmad::review {

class ReviewModel;
class ReviewView;

// What the review window works on: the main window's connection and its domain login.
struct ReviewContext {
    qmad::db::DbConnection* connection = nullptr;
    QString server;
    QString database;
    QString domain;  // the domain logged into
    // The main window's account, selected in its account tree (for "Effektiv åtkomst").
    QString selectedAccount;
    // Called after a revoke or a copy put rows into the open transaction.
    std::function<void()> rightsChanged;
    // Shows the change history of an account over the review window (Ctrl+H on a line).
    std::function<void(const QString& accountKey, QWidget* parent)> showHistory;
    // The main window's rights rows not yet written: a copy leaves those accounts alone.
    QVector<UnsavedRow> unsavedRows;
    // Inside catch, after a revoke or a copy failed: shows the sentence and the error, and
    // what went with the transaction when the engine ended it. Unset: the two alone.
    std::function<void(const QString& sentence)> showWriteFailure;
};

// "Rättighetsöversikt": every rights row with its account's directory facts, a chart of rows
// and problems per product, filters, exports, effective access, revoke and copy. Modal,
// created for each opening.
class TfrmAccessReview : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAccessReview(const ReviewContext& context, QWidget* parent = nullptr);

    // Reads the review (database and directory) and shows it; a failure shows one message
    // and marks the review incomplete.
    void FormShow();

    // The handlers.
    void FilterChange();
    void btnAccessClick();
    void btnRevokeClick();
    void btnCopyClick();
    void btnCsvClick();
    void btnPdfClick();
    // Ctrl+H: the change history of the selected line's account.
    void historyOfSelectedLine();

    const AccessReview& review() const { return review_; }
    ReviewView* view() const { return view_; }

    // Asks for a file to write; tests and the keyboard use the same non-native dialog.
    std::function<QString(const QString& caption, const QString& suggested)> chooseSaveFile;

    QChartView* chtSummary = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* Label1 = nullptr;  // "&Produkt:"
    QComboBox* cbProduct = nullptr;
    QLabel* Label2 = nullptr;  // "&Status:"
    QComboBox* cbState = nullptr;
    QCheckBox* cbOnlyProblems = nullptr;
    QLabel* Label3 = nullptr;  // "&Sök:"
    QLineEdit* edText = nullptr;
    QTableView* tvLines = nullptr;
    QPushButton* btnAccess = nullptr;
    QPushButton* btnRevoke = nullptr;
    QPushButton* btnCopy = nullptr;
    QPushButton* btnCsv = nullptr;
    QCheckBox* cbComma = nullptr;
    QPushButton* btnPdf = nullptr;
    QPushButton* btnClose = nullptr;

private:
    void buildWindow();
    void showReview();
    void updateChart(const QVector<ProductSummary>& summary);
    // After a revoke or copy: the main window learns of it and the review is read again.
    void changed();
    // Inside catch: the failure of a revoke or a copy.
    void writeFailed(const QString& sentence);
    QVector<ReviewLine> selectedLines() const;
    void reload();

    ReviewContext context_;
    AccessReview review_;
    ReviewModel* model_ = nullptr;
    ReviewView* view_ = nullptr;
};

}  // namespace qmad::review
