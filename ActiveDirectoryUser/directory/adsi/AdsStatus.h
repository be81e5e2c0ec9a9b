#pragma once

#include <cstdint>

namespace qmad::adsi {

// Status of every directory platform call: negative values are failures, 0 is full
// success, other non-negative values are partial successes (S_FALSE at the end of a walk).
using HRESULT = std::int32_t;

constexpr bool Succeeded(HRESULT hr) {
    return hr >= 0;
}
constexpr bool Failed(HRESULT hr) {
    return hr < 0;
}

constexpr HRESULT HResultFromWin32(std::uint32_t code) {
    return code == 0 ? 0 : static_cast<HRESULT>((code & 0xFFFFu) | 0x80070000u);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);  // the wait hook said stop
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// Directory service failures (the platform's own values).
constexpr HRESULT E_ADS_BAD_PATHNAME = static_cast<HRESULT>(0x80005000u);
constexpr HRESULT E_ADS_UNKNOWN_OBJECT = static_cast<HRESULT>(0x80005004u);
constexpr HRESULT E_ADS_PROPERTY_NOT_SUPPORTED = static_cast<HRESULT>(0x80005006u);
constexpr HRESULT E_ADS_PROPERTY_NOT_FOUND = static_cast<HRESULT>(0x8000500Du);

// Win32 failures as statuses; the Active Directory bind sub-codes map onto these.
constexpr HRESULT E_LOGON_FAILURE = HResultFromWin32(1326);         // 52e bad password
constexpr HRESULT E_ACCOUNT_RESTRICTION = HResultFromWin32(1327);   // 531..
constexpr HRESULT E_ACCOUNT_DISABLED = HResultFromWin32(1331);      // 533
constexpr HRESULT E_ACCOUNT_EXPIRED = HResultFromWin32(1793);       // 701
constexpr HRESULT E_PASSWORD_EXPIRED = HResultFromWin32(1330);      // 532
constexpr HRESULT E_PASSWORD_MUST_CHANGE = HResultFromWin32(1907);  // 773
constexpr HRESULT E_ACCOUNT_LOCKED_OUT = HResultFromWin32(1909);    // 775
constexpr HRESULT E_NO_SUCH_USER = HResultFromWin32(1317);          // 525
constexpr HRESULT E_NO_SUCH_DOMAIN = HResultFromWin32(1355);
constexpr HRESULT E_DS_SERVER_DOWN = HResultFromWin32(8250);
constexpr HRESULT E_DS_STRONG_AUTH_REQUIRED = HResultFromWin32(8232);
constexpr HRESULT E_DS_OPERATIONS_ERROR = HResultFromWin32(8224);
constexpr HRESULT E_DS_TIMELIMIT_EXCEEDED = HResultFromWin32(8226);
constexpr HRESULT E_CERT_UNTRUSTED = static_cast<HRESULT>(0x800B0109u);  // TLS peer not verified
// SEC_E_NO_CREDENTIALS: the running account holds no (valid) Kerberos ticket.
constexpr HRESULT E_NO_KERBEROS_CREDENTIALS = static_cast<HRESULT>(0x8009030Eu);
// SEC_E_WRONG_PRINCIPAL: a typed password would go to a server whose name is not the domain's
// (outside its DNS name and not named in the Server setting); it was not sent.
constexpr HRESULT E_SERVER_OUTSIDE_DOMAIN = static_cast<HRESULT>(0x80090322u);
// CRYPT_E_FILE_ERROR: the CAFile setting names no regular, readable file of sensible size.
constexpr HRESULT E_CA_FILE_UNUSABLE = static_cast<HRESULT>(0x80092003u);

// Whether a login's status means the domain refused the credentials themselves (wrong or
// changed password, locked, disabled, expired), as against not reaching or trusting a server.
// Such a login is never tried again with the same credentials: each try counts towards the
// domain's lockout.
constexpr bool IsLoginRefusal(HRESULT status) {
    switch (status) {
        case E_LOGON_FAILURE:
        case E_NO_SUCH_USER:
        case E_ACCOUNT_RESTRICTION:
        case E_ACCOUNT_DISABLED:
        case E_ACCOUNT_EXPIRED:
        case E_ACCOUNT_LOCKED_OUT:
        case E_PASSWORD_EXPIRED:
        case E_PASSWORD_MUST_CHANGE:
            return true;
        default:
            return false;
    }
}

}  // namespace qmad::adsi
