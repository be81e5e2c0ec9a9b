#pragma once

#include <QString>

#include "AdsStatus.h"

namespace qmad::directory {

// Why a login failed, in the administrator's words, from the directory's status: one line
// under "<domain> är ingen giltig NT-domän!". Never holds a password. A status without a
// text of its own gives the directory's description of it (statusText) and the code.
QString LoginCauseText(qmad::adsi::HRESULT status, const QString& statusText);

// The reason of a listing that ended because the domain no longer accepts the login (a
// password changed elsewhere, a locked account): the cause and the request to log in again.
// The directory module has dropped the login by then; it is never tried again.
QString LoginEndedText(qmad::adsi::HRESULT status, const QString& statusText);

}  // namespace qmad::directory
