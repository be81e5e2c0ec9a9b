/*
 * Translates OpenLDAP result codes and their diagnostic text into the module's HRESULT statuses,
 * and reads that text from a handle. statusOf picks a status mainly by the result code. It looks
 * inside the diagnostic only for invalid credentials, to find a hexadecimal reason code, and for
 * local or unknown-auth errors, to find Kerberos wording about a missing ticket. connectionGone
 * and handshakeCutOff sort failures into transport loss rather than refusal, and checkCaFile turns
 * a settings check into a failure recorded through fail.
 */
#include "LdapStatus.h"

#include <QRegularExpression>

#include "ModuleState.h"
#include "SettingFiles.h"

namespace qmad::adsi::module {

HRESULT statusOf(int ldapResult, const QString& diagnostic) {
    switch (ldapResult) {
        case LDAP_INVALID_CREDENTIALS: {
            // Active Directory names the reason as a Win32 code: "..., data 52e, ...".
            static const QRegularExpression data(QStringLiteral("data ([0-9a-fA-F]{1,8})"));
            const auto match = data.match(diagnostic);
            bool ok = false;
            // No match leaves code 0 with ok false; with a match, base 16 parsing turns the
            // capture "52e" into 0x52E.
            const std::uint32_t code = match.hasMatch() ? match.captured(1).toUInt(&ok, 16) : 0;
            // Only a parsed, nonzero code becomes a Win32-derived status; a missing, unparsable or
            // zero code falls back to the general logon failure.
            return ok && code ? HResultFromWin32(code) : E_LOGON_FAILURE;
        }
        case LDAP_SERVER_DOWN:
        case LDAP_CONNECT_ERROR:
        case LDAP_UNAVAILABLE:
        case LDAP_BUSY:
            return E_DS_SERVER_DOWN;
        case LDAP_TIMEOUT:
        case LDAP_TIMELIMIT_EXCEEDED:
            return E_DS_TIMELIMIT_EXCEEDED;
        case LDAP_STRONG_AUTH_REQUIRED:
        case LDAP_CONFIDENTIALITY_REQUIRED:
            return E_DS_STRONG_AUTH_REQUIRED;
        case LDAP_INSUFFICIENT_ACCESS:
        case LDAP_INAPPROPRIATE_AUTH:
            return E_ACCESSDENIED;
        case LDAP_NO_SUCH_OBJECT:
            return E_ADS_UNKNOWN_OBJECT;
        case LDAP_OPERATIONS_ERROR:
            return E_DS_OPERATIONS_ERROR;
        case LDAP_LOCAL_ERROR:
        case LDAP_AUTH_UNKNOWN: {
            // The Kerberos library's reasons for having no usable ticket.
            static const QRegularExpression noTicket(
                QStringLiteral("No Kerberos credentials|credentials cache|Ticket expired|"
                               "No credentials were supplied"),
                QRegularExpression::CaseInsensitiveOption);
            // Any Kerberos phrase, in any case, anywhere in the text gives the no-credentials
            // status; other local or unknown-auth errors count as a failed logon.
            return noTicket.match(diagnostic).hasMatch() ? E_NO_KERBEROS_CREDENTIALS
                                                         : E_LOGON_FAILURE;
        }
        default:
            // LDAP_SUCCESS is not listed either, so it would also come back as E_FAIL.
            return E_FAIL;
    }
}

QString diagnosticOf(LDAP* ld) {
    QString diagnostic;
    char* message = nullptr;
    // The text is converted only when the option call succeeds and yields a non-null string, which
    // is then released with ldap_memfree; a null handle gives an empty string.
    if (ld && ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &message) == LDAP_OPT_SUCCESS &&
        message) {
        diagnostic = QString::fromUtf8(message);
        ldap_memfree(message);
    }
    return diagnostic;
}

// LDAP_TIMEOUT counts as gone here, while LDAP_BUSY and LDAP_TIMELIMIT_EXCEEDED do not, although
// statusOf maps them to server-down and time-limit statuses.
bool connectionGone(int ldapResult) {
    return ldapResult == LDAP_SERVER_DOWN || ldapResult == LDAP_CONNECT_ERROR ||
           ldapResult == LDAP_TIMEOUT || ldapResult == LDAP_UNAVAILABLE;
}

bool handshakeCutOff(const QString& diagnostic) {
    // GnuTLS's words for a transport that failed (reset) or ended (end of file) mid-handshake.
    static const QRegularExpression cutOff(
        QStringLiteral("pull function|push function|non-properly terminated|"
                       "Connection reset|Broken pipe"),
        QRegularExpression::CaseInsensitiveOption);
    // One phrase anywhere in the diagnostic, in any case, is enough.
    return cutOff.match(diagnostic).hasMatch();
}

HRESULT checkCaFile(const QString& file) {
    const QString problem = qmad::settings::caFileProblem(file);
    // An empty problem text means the settings check found nothing against the file.
    if (problem.isEmpty())
        return S_OK;
    // The problem text completes the sentence, as in "The CA file X (setting CAFile) <problem>.",
    // and fail records it for this thread.
    return fail(E_CA_FILE_UNUSABLE,
                QStringLiteral("The CA file %1 (setting CAFile) %2.").arg(file, problem));
}

}  // namespace qmad::adsi::module
