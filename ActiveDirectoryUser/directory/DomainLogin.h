#pragma once

#include <QString>

class TfrmQMADUserMain;

namespace qmad::directory {

// "Logga in": binds the domain named in the domain field, with the running account or, when
// "Annat" is chosen, with the typed name and password (which stay in the two fields only).
// Status 0 enables "Sök", remembers the domain and uncovers the account area; another
// status disables "Sök" and says the domain is no valid NT domain, with the cause; an error
// covers the account area and shows the general login failure. A slow controller shows the
// progress window, whose "Stoppa" gives the login up without a message. Never throws.
void BitBtn6Click(TfrmQMADUserMain& window);

// The messages of the login. A refused login names the domain and, after an empty line, the
// cause (LoginCauseText).
QString InvalidDomainText(const QString& domain);
QString InvalidDomainText(const QString& domain, const QString& cause);
QString LoginFailureText(const QString& errorText);

}  // namespace qmad::directory
