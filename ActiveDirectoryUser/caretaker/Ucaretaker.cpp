/*
 * Drives the caretaker editor: the constructor builds the window and hands its three queries to a
 * CaretakerRecord. FormCreate looks up the caretaker for the account selected in the main window
 * and reports the refused cases with ShowInfo. BitBtn5Click checks the postal code and asks the
 * main window about pending work. It then saves through the record and closes the dialog. record_
 * carries the lookup's result from FormCreate to BitBtn5Click, and loadedPostalCode_, taken at the
 * end of FormCreate, is what the OK check compares the postal code against.
 */
#include "Ucaretaker.h"

#include <QItemSelectionModel>
#include <QTreeView>
#include <QVariant>

#include "CaretakerRecord.h"
#include "CaretakerRules.h"
#include "CaretakerTexts.h"
#include "DBEdit.h"
#include "DBLookupCombo.h"
#include "DbQuery.h"
#include "Messages.h"
#include "TransactionRecovery.h"
#include "Uqmadusermain.h"

using qmad::caretaker::CaretakerRecord;

TfrmCareTaker::TfrmCareTaker(TfrmQMADUserMain& mainWindow)
    : QDialog(&mainWindow), main_(mainWindow) {
    buildWindow();
    // The queries only exist once buildWindow has run buildComponents, so the record has to be
    // made after it.
    record_ = std::make_unique<CaretakerRecord>(*QVARDGIVARE, *QUSERS, *QVGTYP);
}

TfrmCareTaker::~TfrmCareTaker() = default;

QString TfrmCareTaker::accountKey() const {
    // The account key is not computed here; it is whatever the main window set as the grpnamn
    // parameter of its QQUILLMORADACCESS query.
    return main_.QQUILLMORADACCESS->param(QStringLiteral("grpnamn")).toString();
}

QString TfrmCareTaker::selectedEntryText() const {
    const QItemSelectionModel* selection = main_.trUser ? main_.trUser->selectionModel() : nullptr;
    const QModelIndexList rows = selection ? selection->selectedRows() : QModelIndexList();
    // Gives an empty text when there is no tree, no selection model or no selected row; otherwise
    // it gives the display text of the first selected row.
    return rows.isEmpty() ? QString() : rows.first().data(Qt::DisplayRole).toString();
}

void TfrmCareTaker::FormCreate() {
    using Found = CaretakerRecord::Found;
    try {
        const QString key = accountKey();
        const QString name = qmad::caretaker::caretakerNameOf(selectedEntryText());
        const CaretakerRecord::Lookup lookup = record_->open(key, name);
        if (lookup.found == Found::Ambiguous)
            ShowInfo(qmad::caretaker::duplicateCaretakersText(lookup.count, name));
        else if (lookup.found == Found::KeyTooLong)
            ShowInfo(qmad::caretaker::accountKeyTooLongText(key));
    } catch (...) {
        ShowInfo(qmad::caretaker::failureText(CurrentExceptionText()));
    }
    // Taken after the lookup, even when the lookup threw, so that OK compares against exactly what
    // the field was filled with.
    loadedPostalCode_ = DBEdit12->text();
}

// The postal code is checked before the pending-work question, so a refused code keeps the editor
// open without asking anything.
void TfrmCareTaker::BitBtn5Click() {
    // The picture filters typing but lets an unfinished code ("12") through; a code read
    // from the database as it is stays acceptable.
    if (!DBEdit12->hasAcceptableInput() && DBEdit12->text() != loadedPostalCode_) {
        ShowInfo(QString::fromUtf8(qmad::caretaker::kPostalCodeIncomplete));
        DBEdit12->setFocus();
        return;
    }
    // OK commits the whole transaction: changes of the main window waiting in it are saved
    // too, which the user is told first.
    if (!qmad::rights::ConfirmSavingPendingWork(main_))
        return;
    try {
        // The record draws its numbers through the main window's NextFieldCounter on the same
        // connection.
        const auto counter = [this](const QString& table, const QString& field) {
            return main_.NextFieldCounter(table, field);
        };
        if (record_->save(*main_.DBGetUserADO, counter) ==
            CaretakerRecord::SaveResult::TypeMissing) {
            ShowInfo(QString::fromUtf8(qmad::caretaker::kTypeMissing));
            wwDBLookupCombo1->setFocus();
            return;
        }
    } catch (...) {
        // After a failed save the message is shown and control still falls through to accept(), so
        // the editor closes.
        qmad::rights::ShowWriteFailure(main_, QString::fromUtf8(qmad::caretaker::kLookupFailed),
                                       qmad::rights::FailedAction::Save);
    }
    accept();
}
