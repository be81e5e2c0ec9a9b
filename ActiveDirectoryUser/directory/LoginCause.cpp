/*
 * Turns a directory status into the administrator's Swedish explanation of a failed login. A fixed
 * table pairs known statuses with their texts. Any other status falls back to the directory's own
 * description plus the status as a hexadecimal code. LoginEndedText wraps the same cause for a
 * listing that was cut off because the domain stopped accepting the login.
 */
#include "LoginCause.h"

#include <array>
#include <utility>

namespace qmad::directory {

using namespace qmad::adsi;

namespace {

// One row of the table: a status and its UTF-8 text.
struct Cause {
    HRESULT status;
    const char* text;
};

// One text per status the directory module reports for a failed login.
const std::array kCauses = {
    Cause{E_LOGON_FAILURE, "Fel användarnamn eller lösenord."},
    Cause{E_NO_SUCH_USER, "Fel användarnamn eller lösenord."},
    Cause{E_ACCOUNT_DISABLED, "Kontot är inaktiverat."},
    Cause{E_ACCOUNT_LOCKED_OUT, "Kontot är låst och kan inte logga in just nu."},
    Cause{E_ACCOUNT_EXPIRED, "Kontot har upphört att gälla."},
    Cause{E_PASSWORD_EXPIRED, "Lösenordet har gått ut och måste bytas."},
    Cause{E_PASSWORD_MUST_CHANGE, "Lösenordet måste bytas innan kontot kan användas."},
    Cause{E_ACCOUNT_RESTRICTION, "Kontot får inte logga in just nu (kontobegränsning)."},
    Cause{E_CERT_UNTRUSTED, "Domänkontrollantens certifikat är inte betrott."},
    Cause{E_SERVER_OUTSIDE_DOMAIN,
          "Servern som namngavs för domänen ligger utanför domänens DNS-namn och står inte i "
          "inställningen Server i journal.ini: lösenordet skickades inte."},
    Cause{E_CA_FILE_UNUSABLE,
          "Inställningen CAFile i journal.ini pekar inte på en läsbar certifikatfil."},
    Cause{E_DS_SERVER_DOWN, "Ingen domänkontrollant svarade."},
    Cause{E_DS_TIMELIMIT_EXCEEDED, "Domänkontrollanten svarade inte i tid."},
    Cause{E_NO_KERBEROS_CREDENTIALS,
          "Det aktuella kontot har ingen Kerberos-biljett för domänen. Välj \"Annat\" och "
          "ange användarnamn och lösenord."},
    Cause{E_NO_SUCH_DOMAIN, "Domänen hittades inte: ingen domänkontrollant kunde lokaliseras."},
    Cause{E_DS_STRONG_AUTH_REQUIRED,
          "Domänkontrollanten kräver en krypterad anslutning (LDAPS eller StartTLS)."},
};

}  // namespace

QString LoginCauseText(HRESULT status, const QString& statusText) {
    // A linear search where the first match wins. E_LOGON_FAILURE and E_NO_SUCH_USER give the same
    // text.
    for (const Cause& cause : kCauses) {
        if (cause.status == status)
            return QString::fromUtf8(cause.text);
    }
    // The status is cast to unsigned so a negative HRESULT prints as its bit pattern, padded to
    // eight digits. For example, -1 gives "0xffffffff" and 5 gives "0x00000005".
    const QString code =
        QStringLiteral("0x%1").arg(static_cast<quint32>(status), 8, 16, QLatin1Char('0'));
    // Without a description from the directory, only the code is named.
    if (statusText.isEmpty())
        return QStringLiteral("Katalogen svarade med felkod %1.").arg(code);
    // With a description, it comes first and the code follows in parentheses.
    return QStringLiteral("Katalogen svarade: %1 (felkod %2)").arg(statusText, code);
}

QString LoginEndedText(HRESULT status, const QString& statusText) {
    // The cause already ends in a full stop, so the request to log in again follows as its own
    // sentence after one space.
    return QStringLiteral("Domänen godtar inte längre inloggningen: ") +
           LoginCauseText(status, statusText) +
           QStringLiteral(" Logga in i domänen igen med \"Logga in\".");
}

}  // namespace qmad::directory
