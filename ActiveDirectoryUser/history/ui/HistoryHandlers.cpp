/*
 * Adds the change history item to the Arkiv1 menu of TfrmQMADUserMain and opens the history dialog
 * from it. The item is enabled only while DBGetUserADO is open and Panel2 is hidden; an event
 * filter on Panel2 re-checks this whenever the panel is shown or hidden. openChangeHistory checks
 * the same condition itself, so a call while it does not hold does nothing.
 */
#include "HistoryHandlers.h"

#include <QAction>
#include <QEvent>
#include <QMenu>

#include "CoverPanel.h"
#include "DbConnection.h"
#include "Messages.h"
#include "Uchangehistory.h"
#include "Uqmadusermain.h"

namespace qmad::history {

namespace {

bool historyAvailable(const TfrmQMADUserMain& w) {
    return w.DBGetUserADO->isOpen() && w.Panel2->isHidden();
}

// Keeps the menu item in step with the cover of the domain login, which an opened database
// takes away.
class AvailabilityWatch : public QObject {
public:
    // Parented to the action, so the filter is deleted together with the action.
    AvailabilityWatch(TfrmQMADUserMain* w, QAction* action)
        : QObject(action), w_(w), action_(action) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only show and hide events start the check, and every event is passed on unchanged.
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
            event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
            action_->setEnabled(historyAvailable(*w_));
        return QObject::eventFilter(watched, event);
    }

private:
    TfrmQMADUserMain* w_;
    QAction* action_;
};

}  // namespace

void openChangeHistory(TfrmQMADUserMain& w, const QString& account, QWidget* parent) {
    if (!historyAvailable(w))
        return;
    // The dialog lives on the stack and is modal, so it is gone once exec() returns; without a
    // given parent it is parented to the main window.
    TfrmChangeHistory history(*w.DBGetUserADO, w.CurrentServer, w.CurrentDatabase,
                              parent ? parent : &w);
    history.FormShow(account);
    history.exec();
}

}  // namespace qmad::history

void AttachHistoryHandlers(TfrmQMADUserMain* w) {
    auto* action = new QAction(QStringLiteral("Ä&ndringshistorik..."), w->Arkiv1);
    action->setObjectName(QStringLiteral("ndringshistorik1"));
    // Beside the other reports, before the separator that leads to "Avsluta".
    const QList<QAction*> items = w->Arkiv1->actions();
    const qsizetype quit = items.indexOf(w->Avsluta1);
    // Goes before the separator directly above Avsluta1 when there is one, and quit > 0 keeps quit
    // - 1 in range; otherwise it goes before Avsluta1, and if Avsluta1 is not in the menu Qt
    // appends the item.
    QAction* before = quit > 0 && items[quit - 1]->isSeparator() ? items[quit - 1] : w->Avsluta1;
    w->Arkiv1->insertAction(before, action);
    // Starts disabled and stays so until Panel2 is first shown or hidden.
    action->setEnabled(false);
    w->Panel2->installEventFilter(new qmad::history::AvailabilityWatch(w, action));
    ConnectGuarded(action, &QAction::triggered, w, [w] { qmad::history::openChangeHistory(*w); });
}
