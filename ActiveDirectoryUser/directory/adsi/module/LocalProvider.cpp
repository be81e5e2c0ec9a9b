/*
 * Serves this machine's accounts through the Provider interface. Listing a container reads the
 * account database once, keeps that snapshot as the latest listing and streams users, then groups,
 * from it, filtered by kind. Getting one object looks first in the latest listing and rereads the
 * database only on a miss. Opening an object checks the password before doing the same lookup, and
 * account queries are handed to localQueryAccounts.
 */
#include "DirectoryObjects.h"
#include "LocalAccountQuery.h"
#include "LocalAccounts.h"
#include "ModuleState.h"
#include "Provider.h"

namespace qmad::adsi::module {

namespace {

// Lists a snapshot of the account database taken when the enumeration starts.
class LocalStream : public EntryStream {
public:
    LocalStream(std::shared_ptr<const LocalAccounts> accounts, KindFilter filter)
        : accounts_(std::move(accounts)), filter_(filter) {}

    // Users and groups form one sequence. With 3 users and 2 groups, index 4 gives groups[1].
    // Filtered entries still advance the index, so the next call resumes after the last entry
    // returned.
    HRESULT next(EntryPtr& entry) override {
        const qsizetype users = accounts_->users.size();
        while (index_ < users + accounts_->groups.size()) {
            const qsizetype i = index_++;
            const EntryPtr& e = i < users ? accounts_->users[i] : accounts_->groups[i - users];
            if (filter_.accepts(e->kind)) {
                entry = e;
                return S_OK;
            }
        }
        entry.reset();
        // Once the end is reached, each further call returns S_FALSE with a null entry.
        return S_FALSE;
    }

private:
    std::shared_ptr<const LocalAccounts> accounts_;
    KindFilter filter_;
    qsizetype index_ = 0;
};

// The accounts of the latest listing: the user binds that follow it are served from there.
std::shared_ptr<const LocalAccounts>& lastListing() {
    // A shared pointer, so open streams keep their snapshot alive after a newer listing replaces
    // it.
    static std::shared_ptr<const LocalAccounts> accounts;
    return accounts;
}

class LocalSource : public ContainerSource {
public:
    HRESULT openStream(const KindFilter& filter, std::unique_ptr<EntryStream>& stream) override {
        // Each stream opening rereads the database and replaces the latest listing.
        auto accounts = std::make_shared<const LocalAccounts>(readLocalAccounts(options()));
        lastListing() = accounts;
        stream = std::make_unique<LocalStream>(std::move(accounts), filter);
        return S_OK;
    }
};

class LocalProvider : public Provider {
public:
    HRESULT getObject(const AdsPath& path, const QUuid& iid,
                      std::shared_ptr<void>& object) override {
        if (path.isContainer())
            return queryObject(makeContainerObject(path.domain, std::make_shared<LocalSource>()),
                               iid, object);
        EntryPtr found;
        // An account found in the latest listing is served from it as read then; only a miss
        // rereads the database.
        if (const auto listed = lastListing())
            found = findAccount(*listed, path.name);
        if (!found)
            found = findAccount(readLocalAccounts(options()), path.name);
        if (found)
            return queryObject(makeEntryObject(path.domain, found), iid, object);
        return fail(
            E_ADS_UNKNOWN_OBJECT,
            QStringLiteral("The account %1 does not exist on %2.").arg(path.name, path.domain));
    }

    HRESULT openObject(const AdsPath& path, const QString& userName, const QString& password,
                       std::uint32_t, const QUuid& iid, std::shared_ptr<void>& object) override {
        // The password check comes first; any status other than S_OK is returned before the path
        // is looked up.
        const HRESULT hr = checkLocalPassword(options(), userName, password);
        if (hr != S_OK)
            return hr;
        return getObject(path, iid, object);
    }

    HRESULT queryAccounts(const AccountQuery& query, AccountQueryResult& result) override {
        return localQueryAccounts(options(), query, result);
    }
};

}  // namespace

Provider& localProvider() {
    static LocalProvider provider;
    return provider;
}

}  // namespace qmad::adsi::module
