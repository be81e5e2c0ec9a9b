#include "AccountSearch.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <stdexcept>

#include "ADHelper.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DirectoryWait.h"
#include "LbClass.h"
#include "ListingOutcome.h"
#include "LoginCause.h"
#include "Messages.h"
#include "Uqmadusermain.h"
#include "Windows1252Codec.h"

namespace qmad::directory {

using qmad::adsi::AdsCheck;
using qmad::adsi::AdsError;
using qmad::adsi::IADs;
using qmad::adsi::IADsGroup;
using qmad::adsi::IADsUser;

namespace {

const QString kUserClass = QStringLiteral("User");
const QString kGroupClass = QStringLiteral("Group");

QString rightsLookupFailureText(const QString& errorText) {
    return QStringLiteral("Det gick inte att hämta information om användaren i databasen!\r\r") +
           errorText;
}

// The rights table could not be read: the search ends, since no object can be shown as
// having rights or not.
class RightsFilterFailed : public std::runtime_error {
public:
    explicit RightsFilterFailed(const QString& text)
        : std::runtime_error(text.toUtf8().toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

}  // namespace

QString UnboundUserErrorText() {
    return QStringLiteral("Assertion failure (ActiveDirectoryUser\\Uqmadusermain, line 901)");
}

QString GetGroupTypeText(const std::shared_ptr<IADsGroup>& group) {
    QVariant groupType;
    AdsCheck(group->Get(QStringLiteral("groupType"), groupType));
    return GroupTypeText(groupType);
}

AccountSearch::AccountSearch(TfrmQMADUserMain& window, AccountTreeModel& tree)
    : w_(window),
      tree_(tree),
      domain_(window.Edit3->text()),
      nameFilter_(window.Edit4->text()),
      rightsFilterOn_(window.cbAlreadyRights->isChecked()),
      progress_(&window) {}

AccountSearch::~AccountSearch() = default;

void AccountSearch::run() {
    const std::shared_ptr<qmad::adsi::IADsContainer> container = w_.DomainContainer;
    if (!container)
        throw AdsError(qmad::adsi::E_POINTER, QStringLiteral("No domain is bound."));
    AdsCheck(container->put_Filter({QStringLiteral("user"), QStringLiteral("Group")}));

    if (QItemSelectionModel* selection = w_.trUser->selectionModel())
        selection->clear();
    tree_.clear();
    ShowListLine(w_.lblListState, w_.trUser, {});
    // Why the listing ended early, when the directory or the database ended it.
    QString incompleteCause;
    bool callbackFailed = false;
    bool loginEnded = false;
    try {
        DirectoryWait wait(progress_);
        if (rightsFilterOn_)
            listAccountsWithRights();
        else
            qmad::adsi::EnumerateContainer(
                container, [this, &callbackFailed](const std::shared_ptr<IADs>& object) {
                    try {
                        AddADObjectToTree(object);
                    } catch (...) {
                        callbackFailed = true;
                        throw;
                    }
                });
    } catch (const qmad::adsi::EnumerationStopped&) {
        stopped_ = true;
    } catch (const RightsFilterFailed& failed) {
        incompleteCause = rightsLookupFailureText(failed.text());
    } catch (const AdsError& error) {
        if (error.status() == qmad::adsi::E_ABORT) {
            stopped_ = true;
        } else if (!callbackFailed && qmad::adsi::IsLoginRefusal(error.status())) {
            // The domain no longer takes the login (the module has dropped it): "Sök" waits
            // for a new one instead of trying the refused credentials again.
            incompleteCause = LoginEndedText(error.status(), error.text());
            loginEnded = true;
        } else if (!callbackFailed) {
            // The directory ended the listing: what came before stays, and is said to be
            // incomplete.
            incompleteCause = error.text();
            if (incompleteCause.isEmpty())
                incompleteCause = qmad::adsi::ADsStatusText(error.status());
        } else {
            finish();
            throw;
        }
    } catch (...) {
        // What was listed before the error stays in the tree.
        finish();
        throw;
    }
    finish();
    if (loginEnded) {
        w_.DomainContainer.reset();
        w_.btnSearchAD->setEnabled(false);
    }
    const ListKind kind = rightsFilterOn_ ? ListKind::AccountsWithRights : ListKind::Accounts;
    if (stopped_)
        ShowListLine(w_.lblListState, w_.trUser, StoppedListLine(kind, listed_));
    if (!incompleteCause.isEmpty()) {
        incomplete_ = true;
        ShowListLine(w_.lblListState, w_.trUser, IncompleteListLine(kind, listed_),
                     incompleteCause);
        ShowInfo(IncompleteListText(listed_, incompleteCause));
    }
}

void AccountSearch::finish() {
    flush();
    finishRightsQuery();
    progress_.finish();
}

void AccountSearch::AddADObjectToTree(const std::shared_ptr<IADs>& object) {
    if (progress_.tickDue()) {
        flush();
        progress_.tick(listed_, examined_);
    }
    if (progress_.stopRequested())
        throw qmad::adsi::EnumerationStopped();
    ++examined_;

    QString name;
    AdsCheck(object->get_Name(name));
    if (!nameFilter_.accepts(name))
        return;
    if (rightsFilterOn_ && !passesRightsFilter(name))
        return;

    QString className;
    AdsCheck(object->get_Class(className));
    if (className == kUserClass)
        addUser(name);
    else if (className == kGroupClass)
        addGroup(object, name);
}

bool AccountSearch::passesRightsFilter(const QString& name) {
    // The key as the directory returns the name: a group is not upper-cased here.
    const QString key = domain_ + QLatin1Char('\\') + name;
    lastRightsKey_ = key;
    rightsLookedUp_ = true;
    if (!rightsKeys_ && rightsKeysError_.isEmpty()) {
        try {
            rightsKeys_ = RightsKeySet::read(*w_.DBGetUserADO, w_.QQUILLMORADACCESS->sql());
        } catch (const std::exception&) {
            rightsKeysError_ = CurrentExceptionText();
            if (rightsKeysError_.isEmpty())
                rightsKeysError_ = QStringLiteral(" ");
        }
    }
    if (!rightsKeys_)
        throw RightsFilterFailed(rightsKeysError_.trimmed());
    return rightsKeys_->contains(key);
}

// With "Visa endast de som redan har rättigheter" the directory is asked only for the
// accounts that have a row in the chosen product's table, in one batched question, so the
// time follows the number of rows rather than the size of the domain. The entries are those
// the full listing would give.
void AccountSearch::listAccountsWithRights() {
    try {
        rightsKeys_ = RightsKeySet::read(*w_.DBGetUserADO, w_.QQUILLMORADACCESS->sql());
    } catch (const std::exception&) {
        rightsLookedUp_ = true;
        const QString error = CurrentExceptionText();
        throw RightsFilterFailed(error.isEmpty() ? QStringLiteral(" ") : error);
    }
    // The accounts of this domain named by the keys (compared as the key column does).
    const QString prefix = RightsKeySet::normalized(domain_ + QLatin1Char('\\'));
    qmad::adsi::AccountQuery query;
    query.operation = qmad::adsi::AccountQuery::Operation::Facts;
    query.domain = domain_;
    for (const QString& key : rightsKeys_->keys()) {
        if (RightsKeySet::normalized(key.left(domain_.size() + 1)) != prefix)
            continue;
        const QString name = key.mid(domain_.size() + 1);
        qsizetype end = name.size();
        while (end > 0 && name.at(end - 1) == QLatin1Char(' '))
            --end;
        if (end > 0)
            query.names.append(name.left(end));
    }
    if (query.names.isEmpty())
        return;
    qmad::adsi::AccountQueryResult found;
    const qmad::adsi::HRESULT status = qmad::adsi::ADsQueryAccounts(query, found);
    if (qmad::adsi::Failed(status))
        throw AdsError(status, qmad::adsi::ADsStatusText(status));
    for (const qmad::adsi::AccountFacts& f : found.facts) {
        ++examined_;
        if (f.name.isEmpty() || !nameFilter_.accepts(f.name))
            continue;
        if (f.kind == qmad::adsi::AccountKind::User) {
            pending_.push_back(
                {UserEntryText(f.name, f.displayName), UserImageUser, AccountTagUser});
            AccountTreeEntry& entry = pending_.back();
            const bool locked = !f.disabled && f.locked;
            entry.image = f.disabled || locked ? UserImageUserDisabled : UserImageUser;
            entry.state = (f.disabled ? AccountDisabled : 0) | (locked ? AccountLocked : 0);
            markServiceAccount(f.name, entry);
        } else if (f.kind == qmad::adsi::AccountKind::Group) {
            pending_.push_back(
                {GroupEntryText(f.name, GroupTypeText(qmad::adsi::ShownGroupType(f.groupType))),
                 UserImageGroup, AccountTagGroup});
        } else {
            continue;
        }
        ++listed_;
        // The rights query ends on the last account listed, as if each had been looked up.
        lastRightsKey_ = domain_ + QLatin1Char('\\') + f.name;
        rightsLookedUp_ = true;
    }
}

void AccountSearch::addUser(const QString& name) {
    // Served from what the search fetched, on the login's own session.
    std::shared_ptr<IADsUser> user;
    const qmad::adsi::HRESULT status = qmad::adsi::ADsGetObject(
        QStringLiteral("WinNT://") + domain_ + QLatin1Char('/') + name, user);
    if (!user && status == qmad::adsi::E_ABORT)
        throw qmad::adsi::EnumerationStopped();  // "Stoppa" while the user was being read
    if (!user)
        throw std::runtime_error(UnboundUserErrorText().toStdString());

    QString fullName;
    AdsCheck(user->get_FullName(fullName));
    pending_.push_back({UserEntryText(name, fullName), UserImageUser, AccountTagUser});
    ++listed_;
    AccountTreeEntry& entry = pending_.back();

    bool disabled = false;
    AdsCheck(user->get_AccountDisabled(disabled));
    bool locked = false;
    if (!disabled)
        AdsCheck(user->get_IsAccountLocked(locked));
    entry.image = disabled || locked ? UserImageUserDisabled : UserImageUser;
    entry.state = (disabled ? AccountDisabled : 0) | (locked ? AccountLocked : 0);
    markServiceAccount(name, entry);
}

void AccountSearch::markServiceAccount(const QString& name, AccountTreeEntry& entry) {
    qmad::db::DbQuery* serviceAccount = w_.QACTIVEDIRUSER;
    if (!serviceAccount || !serviceAccount->isActive() || serviceAccount->recordCount() == 0)
        return;
    std::string bytes;
    try {
        bytes = ToWindows1252(name);
    } catch (const EWindows1252Error&) {
        return;  // a name outside the code page can never have been stored
    }
    const QString stored = QString::fromLatin1(w_.LbBlowfish1->EncryptString(bytes));
    // Case ignored; a match becomes the query's current row (the service account editor
    // edits that row).
    if (serviceAccount->locate(QStringLiteral("QMUSERNAME"), stored)) {
        entry.image = UserImageServiceAccount;
        entry.state |= AccountServiceAccount;
    }
}

void AccountSearch::addGroup(const std::shared_ptr<IADs>& object, const QString& name) {
    const std::shared_ptr<IADsGroup> group = qmad::adsi::queryInterface<IADsGroup>(object);
    if (!group) {
        throw AdsError(qmad::adsi::E_NOINTERFACE,
                       qmad::adsi::ADsStatusText(qmad::adsi::E_NOINTERFACE));
    }
    pending_.push_back(
        {GroupEntryText(name, GetGroupTypeText(group)), UserImageGroup, AccountTagGroup});
    ++listed_;
}

void AccountSearch::flush() {
    tree_.append(pending_);
}

void AccountSearch::finishRightsQuery() {
    // Afterwards the rights query stands on the last key the filter looked up, as if it had
    // looked each one up in turn.
    if (!rightsLookedUp_)
        return;
    qmad::db::DbQuery* rights = w_.QQUILLMORADACCESS;
    rights->close();
    rights->setParam(QStringLiteral("grpnamn"), lastRightsKey_);
    if (!rightsKeys_)
        return;  // the table could not be read: left closed, as a failed lookup leaves it
    try {
        rights->open();
    } catch (const std::exception&) {
        // Reported per object already when it matters; nothing more to say here.
    }
}

}  // namespace qmad::directory
