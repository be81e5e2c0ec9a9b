#pragma once

#include <QString>

class TfrmQMADUserMain;

namespace qmad::rights {

// What the failed action meant to do with the transaction: a change that waits for Save, or a
// save that commits.
enum class FailedAction { Change, Save };

// Inside catch, after an action that wrote through the main window's connection failed:
// shows one message, the action's sentence, two line breaks and the error's text. When the
// engine ended the transaction with the failure, the same message names every change that
// was lost with it (the transaction's work and the changes the window held in memory), the
// window is brought back to what the database holds, a new transaction is begun, and, where
// every lost change can be made again safely, "Försök igen" makes them again in it (and
// commits them when the failed action was a save); otherwise the message says they must be
// made again. Answers true when the transaction was lost.
bool ShowWriteFailure(TfrmQMADUserMain& w, const QString& sentence, FailedAction action);

// Before an editor's OK commits the connection's transaction: while changes of the main
// window wait in it (revokes, the review's revokes and copies), names them, says that OK
// saves them too and lets the user choose. True: go on and commit everything; false: the
// editor stays open and nothing is written. Without such changes: true at once.
bool ConfirmSavingPendingWork(TfrmQMADUserMain& w);

// The message's texts.
extern const char kTransactionLost[];
extern const char kNothingLost[];
extern const char kRetryOffer[];
extern const char kMakeAgain[];
extern const char kRetryFailed[];
extern const char kRetryButton[];
extern const char kPendingWorkQuestion[];
extern const char kSaveAllButton[];
extern const char kBackButton[];

}  // namespace qmad::rights
