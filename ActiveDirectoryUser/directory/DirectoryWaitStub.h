#pragma once

#include <functional>

#include "ADHelper.h"
#include "AdsStatus.h"

// The directory layer offers the wait hook (ADsSetWaitHook), E_ABORT and
// E_NO_KERBEROS_CREDENTIALS itself; only this status is still named here.
namespace qmad::adsi {

constexpr HRESULT E_BAD_CA_FILE = static_cast<HRESULT>(0x800B010Au);

}  // namespace qmad::adsi
