/*
 * Recovers from a write failure that made the database end the connection's transaction.
 * ShowWriteFailure gathers the work the connection lost and the changes the window still held in
 * memory, then brings the window back to the database's state and begins a new transaction. It
 * offers "Försök igen" only when every lost change has a reapply step and a transaction is open. A
 * retry replays the changes under a savepoint, so either all of them are made or none are, records
 * them as pending again, and commits when the failed action was a save. ConfirmSavingPendingWork
 * separately lists the connection's pending work before an editor's OK commits it.
 */
#include "TransactionRecovery.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "DbConnection.h"
#include "DbQuery.h"
#include "Messages.h"
#include "RightsEditor.h"
#include "RightsHandlers.h"
#include "Uqmadusermain.h"

namespace qmad::rights {

const char kTransactionLost[] = "Databasen avbröt transaktionen. Följande ändringar sparades inte:";
const char kNothingLost[] =
    "Databasen avbröt transaktionen. Inga osparade ändringar gick förlorade.";
const char kRetryOffer[] = "Välj \"Försök igen\" för att göra samma ändringar igen.";
const char kMakeAgain[] = "Ändringarna måste göras om.";
const char kRetryFailed[] = "Det gick inte att göra ändringarna igen!";
const char kRetryButton[] = "Försök igen";
const char kPendingWorkQuestion[] =
    "Följande ändringar i huvudfönstret är ännu inte sparade. OK sparar dem tillsammans med "
    "ändringarna i det här fönstret:";
const char kSaveAllButton[] = "Spara allt";
const char kBackButton[] = "Tillbaka";

namespace {

const QString kRetrySavepoint = QStringLiteral("qmad_retry");

// One change without a reapply step makes the whole list unretryable; an empty list also gives
// false, so "nothing lost" never offers a retry.
bool everyChangeReappliable(const QList<db::PendingWork>& lost) {
    for (const db::PendingWork& work : lost) {
        if (!work.reapply) {
            return false;
        }
    }
    return !lost.isEmpty();
}

// An empty list gives kNothingLost alone, whatever retry is. Otherwise it gives the header, each
// change's text on its own '\r' line, a blank line, and then either the retry offer or the "make
// them again" sentence.
QString lostText(const QList<db::PendingWork>& lost, bool retry) {
    if (lost.isEmpty()) {
        return QString::fromUtf8(kNothingLost);
    }
    QString text = QString::fromUtf8(kTransactionLost);
    for (const db::PendingWork& work : lost) {
        text += QStringLiteral("\r") + work.what;
    }
    return text + QStringLiteral("\r\r") + QString::fromUtf8(retry ? kRetryOffer : kMakeAgain);
}

// The one message; true when "Försök igen" was chosen.
bool askRetry(const QString& text, bool offerRetry) {
    QString shown = text;
    // "\r\n" is replaced first so a CRLF pair becomes one line break, not two; any lone '\r' left
    // after that becomes '\n'.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Information"), shown, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("LostTransactionMessage"));
    // Change texts and error texts are shown as typed and never read as markup.
    box.setTextFormat(Qt::PlainText);
    // Retry stays null when it is not offered, so the result below is false whatever is clicked.
    QPushButton* retry = nullptr;
    if (offerRetry) {
        retry = box.addButton(QString::fromUtf8(kRetryButton), QMessageBox::AcceptRole);
        retry->setObjectName(QStringLiteral("btnRetry"));
    }
    // Ok is the default and the escape button, so Enter or Esc never retries.
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    return retry && box.clickedButton() == retry;
}

// Builds an editor over the window's connection, rights query and four switch queries, in Save's
// order; it is built anew for each use and holds only references.
RightsEditor editorOf(TfrmQMADUserMain& w) {
    return RightsEditor(*w.DBGetUserADO, *w.QQUILLMORADACCESS,
                        {w.QUSEAD, w.QUSESSO, w.QUSEDOMAIN, w.QUSEDNSDEFAULT});
}

// The window as the database holds it, whatever it held in memory; a new transaction.
void showDatabaseState(TfrmQMADUserMain& w) {
    try {
        editorOf(w).showDatabaseState();
        // Only an open directory-user query is re-read; a closed one stays closed.
        if (w.QACTIVEDIRUSER->isActive()) {
            w.QACTIVEDIRUSER->close();
            w.QACTIVEDIRUSER->open();
        }
    } catch (...) {
        // The failure is shown instead of thrown, so the caller's retry loop goes on, and the box
        // and field group are still brought in line below.
        ShowInfo(QString::fromUtf8(kLookupFailed) + QStringLiteral("\r\r") +
                 CurrentExceptionText());
    }
    ShowRightsRowState(w);
}

void beginNewTransaction(db::DbConnection& connection) {
    // Does nothing when a transaction is already open or the connection is closed, so calling it
    // after a step that began one is harmless.
    if (connection.isOpen() && !connection.inTransaction()) {
        connection.beginTrans();
    }
}

// Makes the lost changes again in the open transaction, all or none.
void reapply(db::DbConnection& connection, const QList<db::PendingWork>& lost,
             FailedAction action) {
    // The savepoint marks where the replay starts. If any reapply throws, the rollback undoes the
    // partial replay, a failed rollback is ignored, and the original error is rethrown.
    connection.saveTransaction(kRetrySavepoint);
    try {
        for (const db::PendingWork& work : lost) {
            work.reapply(connection);
        }
    } catch (...) {
        try {
            connection.rollbackToSavepoint(kRetrySavepoint);
        } catch (...) {
        }
        throw;
    }
    // Changes are recorded as pending only after every one succeeded, so a later loss names them
    // again.
    for (const db::PendingWork& work : lost) {
        connection.recordPending(work);
    }
    // A failed Change leaves the replayed work waiting for Save; a failed Save commits it and
    // begins a new transaction.
    if (action == FailedAction::Save) {
        connection.commitAndBegin();
    }
}

}  // namespace

bool ConfirmSavingPendingWork(TfrmQMADUserMain& w) {
    const QList<db::PendingWork> pending = w.DBGetUserADO->pendingWork();
    // With no pending work there is no question and the caller goes straight on.
    if (pending.isEmpty()) {
        return true;
    }
    QString text = QString::fromUtf8(kPendingWorkQuestion);
    for (const db::PendingWork& work : pending) {
        text += u'\n' + work.what;
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("Information"), text,
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("PendingWorkQuestion"));
    box.setTextFormat(Qt::PlainText);
    QPushButton* saveAll =
        box.addButton(QString::fromUtf8(kSaveAllButton), QMessageBox::AcceptRole);
    saveAll->setObjectName(QStringLiteral("btnSaveAll"));
    QPushButton* back = box.addButton(QString::fromUtf8(kBackButton), QMessageBox::RejectRole);
    back->setObjectName(QStringLiteral("btnBack"));
    // Back is the default and the escape button, so Enter or Esc writes nothing.
    box.setDefaultButton(back);
    box.setEscapeButton(back);
    box.exec();
    return box.clickedButton() == saveAll;
}

bool ShowWriteFailure(TfrmQMADUserMain& w, const QString& sentence, FailedAction action) {
    db::DbConnection& connection = *w.DBGetUserADO;
    QString failure = sentence + QStringLiteral("\r\r") + CurrentExceptionText();
    // Without a lost transaction the failure is an ordinary message and the caller handles the
    // window itself (false).
    if (!connection.hasLostTransaction()) {
        ShowInfo(failure);
        return false;
    }
    // What the window held in memory is dropped with the rest: it is named with it.
    QList<db::PendingWork> lost = connection.takeLostWork();
    // The editor's unwritten changes follow the lost transaction work. A failure reading them is
    // ignored so the message still names what is known.
    try {
        lost += editorOf(w).unwrittenChanges();
    } catch (...) {
    }
    // Each round resets the window, tries a new transaction and asks. It ends when the user
    // declines, the replay succeeds, or the replay fails without losing the transaction; it
    // repeats only when the replay's own transaction was lost.
    for (;;) {
        showDatabaseState(w);
        try {
            beginNewTransaction(connection);
        } catch (...) {
            // A failed begin is appended to the message; with no transaction open, inTransaction
            // is false and no retry is offered.
            failure += QStringLiteral("\r\r") + CurrentExceptionText();
        }
        const bool offerRetry = everyChangeReappliable(lost) && connection.inTransaction();
        if (!askRetry(failure + QStringLiteral("\r\r") + lostText(lost, offerRetry), offerRetry)) {
            return true;
        }
        try {
            reapply(connection, lost, action);
            showDatabaseState(w);
            return true;
        } catch (...) {
            failure =
                QString::fromUtf8(kRetryFailed) + QStringLiteral("\r\r") + CurrentExceptionText();
            // Pending work left on the connection means the replay itself succeeded and only the
            // commit failed, so the changes still wait; otherwise the savepoint undid them and the
            // user must make them again.
            if (!connection.hasLostTransaction()) {
                // Undone to the savepoint, unless only the commit failed: then they wait for
                // Save in the open transaction.
                const bool waiting = !connection.pendingWork().isEmpty();
                showDatabaseState(w);
                ShowInfo(waiting
                             ? failure
                             : failure + QStringLiteral("\r\r") + QString::fromUtf8(kMakeAgain));
                return true;
            }
            // The new transaction held only these changes.
            connection.takeLostWork();
        }
    }
}

}  // namespace qmad::rights
