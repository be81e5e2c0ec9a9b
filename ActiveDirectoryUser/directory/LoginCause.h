#pragma once

#include <QString>

#include "AdsStatus.h"

namespace qmad::directory {

// Why a login failed, in the administrator's words, from the directory's status: one line
// under "<domain> är ingen giltig NT-domän!". Never holds a password. A status without a
// text of its own gives the directory's description of it (statusText) and the code.
QString LoginCauseText(qmad::adsi::HRESULT status, const QString& statusText);

}  // namespace qmad::directory
