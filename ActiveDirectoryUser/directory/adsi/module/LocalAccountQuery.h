#pragma once

#include "AccountQuery.h"
#include "AdsStatus.h"
#include "DirectoryOptions.h"

namespace qmad::adsi::module {

// Answers an account query from this machine's account database (one read of it).
HRESULT localQueryAccounts(const DirectoryOptions& options, const AccountQuery& query,
                           AccountQueryResult& result);

}  // namespace qmad::adsi::module
