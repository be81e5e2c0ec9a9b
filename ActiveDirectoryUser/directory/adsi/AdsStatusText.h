#pragma once

#include <QString>

#include "AdsStatus.h"

namespace qmad::adsi {

// A fixed English description of a status, as the platform words it.
QString describeStatus(HRESULT status);

}  // namespace qmad::adsi
