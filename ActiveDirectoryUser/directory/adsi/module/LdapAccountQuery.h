#pragma once

#include "AccountQuery.h"
#include "AdsStatus.h"

namespace qmad::adsi::module {

class LdapSession;

// Answers an account query with batched, paged searches on a bound session.
HRESULT ldapQueryAccounts(LdapSession& session, const AccountQuery& query,
                          AccountQueryResult& result);

}  // namespace qmad::adsi::module
