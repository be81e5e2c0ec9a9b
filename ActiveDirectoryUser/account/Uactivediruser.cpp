/*
 * A modal dialog for the directory service account: its name, read-only and filled by the caller,
 * and its password. OK enciphers both through ServiceAccount and asks the main window whether its
 * pending work may be saved along with them. It then saves and commits through the main window's
 * connection and query; Cancel closes without writing. The test button opens the directory test
 * window with the values typed here, so they can be tried before saving.
 */
#include "Uactivediruser.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScreen>

#include "AccessibleNames.h"
#include "DbQuery.h"
#include "Messages.h"
#include "PasswordEcho.h"
#include "ServiceAccount.h"
#include "TransactionRecovery.h"
#include "Uqmadusermain.h"
#include "Utestaduser.h"

namespace qmad::account {
// Shown through ShowWriteFailure when SaveServiceAccount throws.
const char kSaveFailed[] = "Det gick inte att spara uppgifterna i databasen!";
}  // namespace qmad::account

TfrmActiveDirUser::TfrmActiveDirUser(TfrmQMADUserMain* mainWindow)
    : QDialog(mainWindow), main_(mainWindow) {
    buildWindow();
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { BitBtn1Click(); }); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] {
        // close stays true when BitBtn5Click does not return, so after RunGuarded comes back from
        // an exception the dialog is still accepted; only a false return keeps it open.
        bool close = true;
        RunGuarded([&] { close = BitBtn5Click(); });
        if (close)
            accept();
    });
    // Cancel leaves the query untouched; a row put into edit mode when the dialog opened stays
    // pending.
    connect(BitBtn7, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmActiveDirUser::buildWindow() {
    setObjectName(QStringLiteral("frmActiveDirUser"));
    setWindowTitle(QStringLiteral("Edit Active Directory User"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Fixed size, since every child is placed at absolute pixel positions.
    setFixedSize(276, 201);

    GroupBox1 =
        new QGroupBox(QStringLiteral("Active Directory användarens namn och lösenord"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(0, 0, 276, 160);

    Label7 = new QLabel(
        QStringLiteral("Ange den användare som Quillmor mjukvaror använder för att ansluta till "
                       "Active Directory för att hämta uppgifter om inloggad användare. Sparas "
                       "krypterat i databasen så att ingen obehörig kan se det."),
        GroupBox1);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setWordWrap(true);
    Label7->setGeometry(8, 16, 260, 53);
    QPalette green = Label7->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    Label7->setPalette(green);

    Label2 = new QLabel(QStringLiteral("Username: (from AD)"), GroupBox1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(8, 72, 125, 16);
    Label6 = new QLabel(QStringLiteral("Lösenord:"), GroupBox1);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setGeometry(142, 72, 125, 16);

    edQMUsername = new QLineEdit(GroupBox1);
    edQMUsername->setObjectName(QStringLiteral("edQMUsername"));
    edQMUsername->setGeometry(8, 90, 125, 22);
    // The name comes from the account selected in the main window, not from typing.
    edQMUsername->setReadOnly(true);
    QPalette grey = edQMUsername->palette();
    // The base colour of a disabled window marks the field as not editable.
    grey.setColor(QPalette::Base, grey.color(QPalette::Disabled, QPalette::Window));
    edQMUsername->setPalette(grey);

    edQMPassword = new QLineEdit(GroupBox1);
    edQMPassword->setObjectName(QStringLiteral("edQMPassword"));
    edQMPassword->setGeometry(142, 90, 125, 22);
    qmad::app::setAsteriskEcho(edQMPassword);

    BitBtn1 = new QPushButton(QStringLiteral("Testa användaren..."), GroupBox1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(8, 120, 259, 28);
    // Not an auto-default button, so Enter in a field triggers OK, the default button, rather than
    // the test.
    BitBtn1->setAutoDefault(false);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 160, 276, 41);
    BitBtn5 = new QPushButton(QStringLiteral("OK"), Panel1);
    BitBtn5->setObjectName(QStringLiteral("BitBtn5"));
    BitBtn5->setGeometry(108, 8, 75, 25);
    BitBtn5->setDefault(true);
    BitBtn7 = new QPushButton(QStringLiteral("Cancel"), Panel1);
    BitBtn7->setObjectName(QStringLiteral("BitBtn7"));
    BitBtn7->setGeometry(192, 8, 75, 25);
    BitBtn7->setAutoDefault(false);

    qmad::app::nameByLabel(Label2, edQMUsername);
    qmad::app::nameByLabel(Label6, edQMPassword);
    // The explanation above the fields, read with the group box.
    GroupBox1->setAccessibleDescription(Label7->text());

    setTabOrder(edQMUsername, edQMPassword);
    setTabOrder(edQMPassword, BitBtn1);
    setTabOrder(BitBtn1, BitBtn5);
    setTabOrder(BitBtn5, BitBtn7);

    // Centred on its screen; without a screen it keeps Qt's placement.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmActiveDirUser::BitBtn1Click() {
    TfrmTestAdUser test(main_, this);
    // The main window's Edit3 text fills the test window's Domain field.
    test.Edit1->setText(main_->Edit3->text());
    test.Edit3->setText(edQMUsername->text());
    // The password as typed, before any save.
    test.Edit4->setText(edQMPassword->text());
    test.exec();
}

bool TfrmActiveDirUser::BitBtn5Click() {
    using namespace qmad::account;
    StoredServiceAccount stored;
    try {
        stored =
            EncipherServiceAccount(*main_->LbBlowfish1, edQMUsername->text(), edQMPassword->text());
    } catch (const ServiceAccountRefused& refused) {
        ShowInfo(refused.text());
        // Refused: a message is shown, nothing is written and the window stays open.
        return false;
    }
    // OK commits the whole transaction: changes of the main window waiting in it are saved
    // too, which the user is told first.
    if (!qmad::rights::ConfirmSavingPendingWork(*main_))
        return false;
    try {
        // Any exception from the save or the commit is shown here, and OK still returns true, so
        // the window closes.
        SaveServiceAccount(*main_->DBGetUserADO, *main_->QACTIVEDIRUSER, stored);
    } catch (...) {
        qmad::rights::ShowWriteFailure(*main_, QString::fromUtf8(kSaveFailed),
                                       qmad::rights::FailedAction::Save);
    }
    return true;
}
