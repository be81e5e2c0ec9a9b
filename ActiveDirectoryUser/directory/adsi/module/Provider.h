#pragma once

#include <QString>
#include <QUuid>
#include <memory>

#include "AccountQuery.h"
#include "AdsPath.h"
#include "AdsStatus.h"

namespace qmad::adsi::module {

// One kind of directory behind the "WinNT://" paths.
class Provider {
public:
    virtual ~Provider() = default;
    // Binds with the account the program runs under.
    virtual HRESULT getObject(const AdsPath& path, const QUuid& iid,
                              std::shared_ptr<void>& object) = 0;
    // Binds with explicit credentials (the password is checked, never kept).
    virtual HRESULT openObject(const AdsPath& path, const QString& userName,
                               const QString& password, std::uint32_t flags, const QUuid& iid,
                               std::shared_ptr<void>& object) = 0;
    // Bulk account questions (AccountQuery.h) on the domain's logged-in session.
    virtual HRESULT queryAccounts(const AccountQuery& query, AccountQueryResult& result) = 0;
};

Provider& localProvider();
Provider& ldapProvider();

}  // namespace qmad::adsi::module
