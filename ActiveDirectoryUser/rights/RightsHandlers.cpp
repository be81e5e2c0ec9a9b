#include "RightsHandlers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include "AccountKey.h"
#include "AnsiAccountKey.h"
#include "DBComboBox.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "Messages.h"
#include "ProductTables.h"
#include "RightsEditor.h"
#include "TransactionRecovery.h"
#include "Uqmadusermain.h"

namespace qmad::rights {

const char kLookupFailed[] = "Det gick inte att hämta information om användaren i databasen!";
const char kGrantFailed[] = "Det gick inte att lägga till användaren i databasen!";
const char kWriteFailed[] = "Det gick inte att radera användaren i databasen!";
const char kUserTypeMissing[] = "Användartyp måste väljas!";

namespace {

RightsEditor editorOf(TfrmQMADUserMain& w) {
    return RightsEditor(*w.DBGetUserADO, *w.QQUILLMORADACCESS,
                        {w.QUSEAD, w.QUSESSO, w.QUSEDOMAIN, w.QUSEDNSDEFAULT});
}

// Inside catch only: the message, an empty line and the error's own text.
void showFailure(const char* message) {
    ShowInfo(QString::fromUtf8(message) + QStringLiteral("\r\r") + CurrentExceptionText());
}

// Inside catch only, after a write: the same, and what a transaction lost with it.
bool showWriteFailure(TfrmQMADUserMain& w, const char* message, FailedAction action) {
    return ShowWriteFailure(w, QString::fromUtf8(message), action);
}

QModelIndex selectedEntry(const TfrmQMADUserMain& w) {
    const QItemSelectionModel* selection = w.trUser->selectionModel();
    if (!selection) {
        return {};
    }
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

// Sets the read-right box from the database, so its handler must not grant or revoke.
void showRowExists(TfrmQMADUserMain& w, bool exists) {
    w.FLoadingRights = true;
    w.dbReadOnly->setChecked(exists);
    w.GroupBox4->setEnabled(w.dbReadOnly->isChecked());
    w.FLoadingRights = false;
}

// Brings the box and the field group in line with the row the rights query shows. Without a
// selected entry they stay off whatever the query holds (a filtered search leaves it on
// some other account).
void matchRowShown(TfrmQMADUserMain& w) {
    showRowExists(w, selectedEntry(w).isValid() && editorOf(w).showsStoredRow());
}

// After a refused change: the box and the row as the database holds them.
void showStoredState(TfrmQMADUserMain& w) {
    try {
        editorOf(w).reread();
    } catch (...) {
        showFailure(kLookupFailed);
    }
    matchRowShown(w);
}

}  // namespace

void ShowRightsRowState(TfrmQMADUserMain& w) {
    matchRowShown(w);
}

void ComboBox3Change(TfrmQMADUserMain& w) {
    try {
        editorOf(w).chooseProduct(w.ComboBox3->currentIndex());
    } catch (...) {
        matchRowShown(w);  // the query is closed now: nothing to edit
        throw;
    }
    matchRowShown(w);
}

void trUserChange(TfrmQMADUserMain& w, const QModelIndex& node) {
    w.dbReadOnly->setEnabled(node.isValid());
    if (!node.isValid()) {
        // Nothing selected: nothing may be edited, and no editor may open for a stale name.
        w.Label5->setText(QStringLiteral("(none)"));
        w.BitBtn4->setEnabled(false);
        w.BitBtn8->setEnabled(false);
        editorOf(w).forgetAccount();
        showRowExists(w, false);
        return;
    }
    const QString text = node.data(Qt::DisplayRole).toString();
    const QString key = accountKeyOf(w.Edit3->text(), text);
    w.Label5->setText(text);
    const bool user = node.data(AccountTagRole).toInt() == AccountTagUser;
    w.BitBtn4->setEnabled(user);
    w.BitBtn8->setEnabled(user);
    try {
        RightsEditor editor = editorOf(w);
        editor.lookUp(key);
        showRowExists(w, w.QQUILLMORADACCESS->recordCount() == 1);
    } catch (...) {
        w.FLoadingRights = false;
        showFailure(kLookupFailed);
    }
    w.FLoadingRights = false;
}

void dbReadOnlyClick(TfrmQMADUserMain& w) {
    if (w.FLoadingRights) {
        return;
    }
    const QModelIndex entry = selectedEntry(w);
    const QString text = entry.isValid() ? entry.data(Qt::DisplayRole).toString() : QString();
    const bool granted = w.dbReadOnly->isChecked();
    if (granted) {
        const QString key = accountKeyOf(w.Edit3->text(), text);
        const QString refusal = AnsiKeyRefusal(key, AnsiKeyUse::Grant);
        if (!refusal.isEmpty()) {
            // No row is started: the box goes back, without revoking anything.
            showRowExists(w, false);
            ShowInfo(refusal);
            return;
        }
    }
    w.GroupBox4->setEnabled(granted);
    if (granted) {
        try {
            editorOf(w).grant(accountKeyOf(w.Edit3->text(), text));
        } catch (...) {
            showFailure(kGrantFailed);
            if (!w.QQUILLMORADACCESS->isPending())
                matchRowShown(w);
        }
    } else {
        try {
            editorOf(w).revoke();
        } catch (...) {
            // A refused delete leaves the row, so the box shows it again.
            if (!showWriteFailure(w, kWriteFailed, FailedAction::Change))
                showStoredState(w);
        }
    }
}

void BitBtn5Click(TfrmQMADUserMain& w) {
    try {
        // A pending row whose key the database cannot hold is never written.
        if (w.QQUILLMORADACCESS->isPending()) {
            const QString refusal = AnsiKeyRefusal(
                w.QQUILLMORADACCESS->fieldByName(QStringLiteral("ADUSERORGROUPNAME")).asString(),
                AnsiKeyUse::Grant);
            if (!refusal.isEmpty()) {
                ShowInfo(refusal);
                return;
            }
        }
        if (editorOf(w).save() == RightsEditor::SaveResult::UserTypeMissing) {
            ShowInfo(QString::fromUtf8(kUserTypeMissing));
            w.DBComboBox1->setFocus();
        }
    } catch (...) {
        showWriteFailure(w, kWriteFailed, FailedAction::Save);
    }
}

void BitBtn7Click(TfrmQMADUserMain& w) {
    db::DbConnection& connection = *w.DBGetUserADO;
    try {
        editorOf(w).cancel();
    } catch (...) {
        if (!connection.hasLostTransaction()) {
            showFailure(kWriteFailed);
            return;
        }
        // The engine ended the transaction itself: what Cancel was to drop is gone all the
        // same, and a new transaction follows as after any Cancel.
        connection.takeLostWork();
        try {
            connection.beginTrans();
        } catch (...) {
            showFailure(kWriteFailed);
        }
    }
    // A dropped grant or a revoke undone by the roll back: show the row as it now is.
    try {
        editorOf(w).reread();
    } catch (...) {
        showFailure(kLookupFailed);
    }
    matchRowShown(w);
}

}  // namespace qmad::rights

namespace {

// The tree's current selection model: AttachDirectoryHandlers must have put the tree's model
// in place before (a new model brings a new selection model).
void connectTreeSelection(TfrmQMADUserMain* w) {
    QItemSelectionModel* selection = w->trUser->selectionModel();
    if (!selection) {
        return;
    }
    ConnectGuarded(selection, &QItemSelectionModel::selectionChanged, w,
                   [w] { qmad::rights::trUserChange(*w, qmad::rights::selectedEntry(*w)); });
}

}  // namespace

void AttachRightsHandlers(TfrmQMADUserMain* w) {
    using namespace qmad::rights;
    prepareRightsQuery(*w->QQUILLMORADACCESS);
    // Entry texts come from the directory: never read them as markup.
    w->Label5->setTextFormat(Qt::PlainText);

    ConnectGuarded(w->ComboBox3, &QComboBox::currentIndexChanged, w, [w] { ComboBox3Change(*w); });
    connectTreeSelection(w);
    ConnectGuarded(w->dbReadOnly, &QCheckBox::toggled, w, [w] { dbReadOnlyClick(*w); });
    ConnectGuarded(w->BitBtn5, &QPushButton::clicked, w, [w] { BitBtn5Click(*w); });
    ConnectGuarded(w->BitBtn7, &QPushButton::clicked, w, [w] { BitBtn7Click(*w); });
}
