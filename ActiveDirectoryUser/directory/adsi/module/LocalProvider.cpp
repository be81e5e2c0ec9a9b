#include "DirectoryObjects.h"
#include "LocalAccounts.h"
#include "ModuleState.h"
#include "Provider.h"

namespace qmad::adsi::module {

namespace {

// Lists a snapshot of the account database taken when the enumeration starts.
class LocalStream : public EntryStream {
public:
    LocalStream(LocalAccounts accounts, KindFilter filter)
        : accounts_(std::move(accounts)), filter_(filter) {}
    HRESULT next(EntryPtr& entry) override {
        while (index_ < accounts_.users.size() + accounts_.groups.size()) {
            const qsizetype i = index_++;
            const EntryPtr& e = i < accounts_.users.size()
                                    ? accounts_.users[i]
                                    : accounts_.groups[i - accounts_.users.size()];
            if (filter_.accepts(e->kind)) {
                entry = e;
                return S_OK;
            }
        }
        entry.reset();
        return S_FALSE;
    }

private:
    LocalAccounts accounts_;
    KindFilter filter_;
    qsizetype index_ = 0;
};

class LocalSource : public ContainerSource {
public:
    HRESULT openStream(const KindFilter& filter, std::unique_ptr<EntryStream>& stream) override {
        stream = std::make_unique<LocalStream>(readLocalAccounts(options()), filter);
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
        const LocalAccounts accounts = readLocalAccounts(options());
        // The platform's account names are case-insensitive; the exact spelling wins.
        EntryPtr found;
        for (const auto* list : {&accounts.users, &accounts.groups}) {
            for (const EntryPtr& e : *list) {
                if (e->name == path.name)
                    return queryObject(makeEntryObject(path.domain, e), iid, object);
                if (!found && e->name.compare(path.name, Qt::CaseInsensitive) == 0)
                    found = e;
            }
        }
        if (found)
            return queryObject(makeEntryObject(path.domain, found), iid, object);
        return fail(
            E_ADS_UNKNOWN_OBJECT,
            QStringLiteral("The account %1 does not exist on %2.").arg(path.name, path.domain));
    }

    HRESULT openObject(const AdsPath& path, const QString& userName, const QString& password,
                       std::uint32_t, const QUuid& iid, std::shared_ptr<void>& object) override {
        const HRESULT hr = checkLocalPassword(options(), userName, password);
        if (hr != S_OK)
            return hr;
        return getObject(path, iid, object);
    }
};

}  // namespace

Provider& localProvider() {
    static LocalProvider provider;
    return provider;
}

}  // namespace qmad::adsi::module
