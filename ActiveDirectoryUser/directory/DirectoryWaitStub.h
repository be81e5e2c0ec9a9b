#pragma once

#include <functional>

#include "AdsStatus.h"

// Stand-in for the directory layer's wait hook and statuses until the layer offers them:
// installs nothing, so directory calls simply block as before.
namespace qmad::adsi {

constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_NO_KERBEROS_CREDENTIALS = static_cast<HRESULT>(0x8009030Eu);
constexpr HRESULT E_BAD_CA_FILE = static_cast<HRESULT>(0x800B010Au);

void ADsSetWaitHook(std::function<bool()> hook);

}  // namespace qmad::adsi
