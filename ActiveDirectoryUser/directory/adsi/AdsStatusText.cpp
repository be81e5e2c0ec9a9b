/*
 * Turns a status into a fixed English sentence for the cases this module names, else into a
 * generic line carrying the status's hexadecimal bit pattern.
 */
#include "AdsStatusText.h"

namespace qmad::adsi {

// Matching is by exact value, so a Win32-derived constant hits its case only by its full status:
// E_LOGON_FAILURE is HResultFromWin32(1326), i.e. 0x8007052E, not the bare code 1326.
QString describeStatus(HRESULT status) {
    // Stays null until a case names the status, which tells a known sentence from the fallback.
    const char* text = nullptr;
    // Every case value must be distinct for this switch to compile, so a new constant equal to an
    // existing one cannot get a case of its own.
    switch (status) {
        case S_OK:
            // S_OK has a sentence too, so a success status passed here reads as success rather
            // than as an error code.
            text = "The operation completed successfully.";
            break;
        case E_ABORT:
            text = "Operation aborted.";
            break;
        case E_NOTIMPL:
            text = "Not implemented.";
            break;
        case E_NOINTERFACE:
            text = "No such interface supported.";
            break;
        case E_POINTER:
            text = "Invalid pointer.";
            break;
        case E_FAIL:
            text = "Unspecified error.";
            break;
        case E_UNEXPECTED:
            text = "Catastrophic failure.";
            break;
        case E_ACCESSDENIED:
            text = "Access is denied.";
            break;
        case E_INVALIDARG:
            text = "The parameter is incorrect.";
            break;
        case E_ADS_BAD_PATHNAME:
            text = "An invalid directory pathname was passed.";
            break;
        case E_ADS_UNKNOWN_OBJECT:
            text = "Unknown directory object.";
            break;
        case E_ADS_PROPERTY_NOT_SUPPORTED:
            text = "The specified directory property is not supported.";
            break;
        case E_ADS_PROPERTY_NOT_FOUND:
            text = "The directory property cannot be found in the cache.";
            break;
        case E_LOGON_FAILURE:
            text = "The user name or password is incorrect.";
            break;
        case E_ACCOUNT_RESTRICTION:
            text = "Account restrictions are preventing this user from signing in.";
            break;
        case E_ACCOUNT_DISABLED:
            text = "This user can't sign in because this account is currently disabled.";
            break;
        case E_ACCOUNT_EXPIRED:
            text = "The user's account has expired.";
            break;
        case E_PASSWORD_EXPIRED:
            text = "The password for this account has expired.";
            break;
        case E_PASSWORD_MUST_CHANGE:
            text = "The user's password must be changed before signing in.";
            break;
        case E_ACCOUNT_LOCKED_OUT:
            text = "The referenced account is currently locked out and may not be logged on to.";
            break;
        case E_NO_SUCH_USER:
            text = "The specified account does not exist.";
            break;
        case E_NO_SUCH_DOMAIN:
            text = "The specified domain either does not exist or could not be contacted.";
            break;
        case E_DS_SERVER_DOWN:
            text = "The server is not operational.";
            break;
        case E_DS_STRONG_AUTH_REQUIRED:
            text = "A more secure authentication method is required for this server.";
            break;
        case E_DS_OPERATIONS_ERROR:
            text = "An operations error occurred.";
            break;
        case E_DS_TIMELIMIT_EXCEEDED:
            text = "The time limit for this request was exceeded.";
            break;
        case E_CERT_UNTRUSTED:
            text = "The certificate chain was issued by an authority that is not trusted.";
            break;
        case E_NO_KERBEROS_CREDENTIALS:
            text = "No credentials are available in the security package (no Kerberos ticket).";
            break;
        case E_SERVER_OUTSIDE_DOMAIN:
            text = "The target principal name is incorrect (the server is not the domain's).";
            break;
        case E_CA_FILE_UNUSABLE:
            text = "The CA file of the directory settings (CAFile) cannot be used.";
            break;
        // Statuses without a sentence, S_FALSE among them, leave text null and fall to the generic
        // line below.
        default:
            break;
    }
    // The sentences are converted as Latin-1, so any added text must keep to that character set.
    if (text)
        return QString::fromLatin1(text);
    // The cast keeps the bit pattern of a negative status, and the width of 8 with zero fill keeps
    // leading zeros: S_FALSE gives "Directory error 0x00000001." and 0x80070002 gives "Directory
    // error 0x80070002.".
    return QStringLiteral("Directory error 0x%1.")
        .arg(static_cast<quint32>(status), 8, 16, QLatin1Char('0'));
}

}  // namespace qmad::adsi
