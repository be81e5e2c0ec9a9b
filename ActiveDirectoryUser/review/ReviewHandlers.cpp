#include "ReviewHandlers.h"

#include "HistoryHandlers.h"

#include <QAction>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

#include "AccountKey.h"
#include "AdsInterfaces.h"
#include "CoverPanel.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "Messages.h"
#include "ProductTables.h"
#include "RightsHandlers.h"
#include "TransactionRecovery.h"
#include "Uaccessreview.h"
#include "Uqmadusermain.h"

namespace qmad::review {

class AvailabilityWatch;

namespace {

QModelIndex selectedEntry(const TfrmQMADUserMain& w) {
    const QItemSelectionModel* selection = w.trUser->selectionModel();
    if (!selection)
        return {};
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

QString loggedInDomain(const TfrmQMADUserMain& w) {
    QString name;
    if (w.DomainContainer && w.DomainContainer->get_Name(name) == 0 && !name.isEmpty())
        return name;
    return w.Edit3->text();
}

}  // namespace

// Keeps the menu item in step with the login state: the rights area is uncovered while a
// database is open and a domain logged into, and "Sök" is enabled exactly while a login
// holds (a refused login after a good one leaves the area uncovered but disables "Sök").
class AvailabilityWatch : public QObject {
public:
    AvailabilityWatch(TfrmQMADUserMain* w, QAction* action)
        : QObject(action), w_(w), action_(action) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ShowToParent:
            case QEvent::HideToParent:
            case QEvent::EnabledChange:
                update();
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }
    void update() { action_->setEnabled(reviewAvailable(*w_)); }

private:
    TfrmQMADUserMain* w_;
    QAction* action_;
};

bool reviewAvailable(const TfrmQMADUserMain& w) {
    return w.DomainContainer && w.btnSearchAD->isEnabled() && w.DBGetUserADO->isOpen() &&
           w.Panel4->isHidden();
}

void Rttighetsversikt1Click(TfrmQMADUserMain& w) {
    if (!reviewAvailable(w))
        return;
    ReviewContext context;
    context.connection = w.DBGetUserADO;
    context.server = w.CurrentServer;
    context.database = w.CurrentDatabase;
    context.domain = loggedInDomain(w);
    const QModelIndex entry = selectedEntry(w);
    if (entry.isValid())
        context.selectedAccount =
            qmad::rights::accountNameOf(entry.data(Qt::DisplayRole).toString());
    // The main window shows the selected account's row: bring it in line with the tables,
    // unless the administrator is editing it.
    context.rightsChanged = [wp = &w] {
        if (wp->QQUILLMORADACCESS->isPending())
            return;
        qmad::rights::trUserChange(*wp, selectedEntry(*wp));
    };
    context.showHistory = [wp = &w](const QString& key, QWidget* parent) {
        qmad::history::openChangeHistory(*wp, key, parent);
    };
    // A grant not yet saved in the main window: a copy must not write that row behind it.
    if (w.QQUILLMORADACCESS->state() == qmad::db::DataSetState::Insert) {
        const int product = qmad::rights::productOfQuery(*w.QQUILLMORADACCESS);
        const QString key =
            w.QQUILLMORADACCESS->fieldByName(QStringLiteral("ADUSERORGROUPNAME")).asString();
        context.unsavedRows.append({product, key});
    }
    context.showWriteFailure = [wp = &w](const QString& sentence) {
        qmad::rights::ShowWriteFailure(*wp, sentence, qmad::rights::FailedAction::Change);
    };
    TfrmAccessReview review(context, &w);
    // Read before the window shows (exec on a visible dialog would not make it modal).
    review.FormShow();
    review.exec();
}

}  // namespace qmad::review

void AttachReviewHandlers(TfrmQMADUserMain* w) {
    auto* action = new QAction(QStringLiteral("&Rättighetsöversikt..."), w->Arkiv1);
    action->setObjectName(QStringLiteral("Rttighetsversikt1"));
    w->Arkiv1->insertAction(w->Avsluta1, action);
    w->Arkiv1->insertSeparator(w->Avsluta1);
    action->setEnabled(false);
    auto* watch = new qmad::review::AvailabilityWatch(w, action);
    w->Panel4->installEventFilter(watch);
    w->btnSearchAD->installEventFilter(watch);
    // Whatever else changed, the menu shows the state of the moment.
    QObject::connect(w->Arkiv1, &QMenu::aboutToShow, watch, [watch] { watch->update(); });
    ConnectGuarded(action, &QAction::triggered, w,
                   [w] { qmad::review::Rttighetsversikt1Click(*w); });
}
