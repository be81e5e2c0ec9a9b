#pragma once

#include <QString>

class TfrmQMADUserMain;

namespace qmad::directory {

// "Logga in": binds the domain named in the domain field, with the running account or, when
// "Annat" is chosen, with the typed name and password (which stay in the two fields only).
// Status 0 enables "Sök", remembers the domain and uncovers the account area; another
// status disables "Sök" and says the domain is no valid NT domain; an error covers the
// account area and shows the general login failure. Never throws.
void BitBtn6Click(TfrmQMADUserMain& window);

// The messages of the login.
QString InvalidDomainText(const QString& domain);
QString LoginFailureText(const QString& errorText);

}  // namespace qmad::directory
