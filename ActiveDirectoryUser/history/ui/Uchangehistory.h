#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace qmad::db {
class DbConnection;
}

namespace qmad::history {

class HistoryModel;

// "Ändringshistorik": the recorded changes, newest first, filtered by account, product,
// person and days, sortable by every column, exported as CSV or PDF. Rows are read as they
// are shown. Modal, created for each opening.
class TfrmChangeHistory : public QDialog {
    Q_OBJECT
public:
    TfrmChangeHistory(db::DbConnection& connection, const QString& server, const QString& database,
                      QWidget* parent = nullptr);

    // Shows the history of one account (the account filter set), or all when empty. A
    // failure to read shows one message.
    void FormShow(const QString& account = {});

    void btnFilterClick();
    void btnCsvClick();
    void btnPdfClick();

    HistoryModel* model() const { return model_; }
    // Asks for a file to write; tests and the keyboard use the same non-native dialog.
    std::function<QString(const QString& caption, const QString& suggested)> chooseSaveFile;

    QLabel* Label1 = nullptr;  // "&Konto:"
    QLineEdit* edAccount = nullptr;
    QLabel* Label2 = nullptr;  // "&Produkt:"
    QComboBox* cbProduct = nullptr;
    QLabel* Label3 = nullptr;  // "Ä&ndrad av:"
    QLineEdit* edPerson = nullptr;
    QCheckBox* cbFrom = nullptr;  // "&Från:"
    QDateEdit* dtFrom = nullptr;
    QCheckBox* cbTo = nullptr;  // "&Till:"
    QDateEdit* dtTo = nullptr;
    QPushButton* btnFilter = nullptr;  // "&Visa"
    QLabel* lblStatus = nullptr;
    QTableView* tvHistory = nullptr;
    QPushButton* btnCsv = nullptr;
    QCheckBox* cbComma = nullptr;
    QPushButton* btnPdf = nullptr;
    QPushButton* btnClose = nullptr;

private:
    void buildWindow();
    QString filterText() const;

    db::DbConnection& connection_;
    QString server_;
    QString database_;
    HistoryModel* model_ = nullptr;
};

}  // namespace qmad::history
