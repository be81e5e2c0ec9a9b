/*
 * Builds the AdsError exception and throws one from AdsCheck for any negative status.
 */
#include "AdsError.h"

namespace qmad::adsi {

AdsError::AdsError(HRESULT status, const QString& text)
    : std::runtime_error(text.toStdString()), status_(status) {}

void AdsCheck(HRESULT status) {
    if (Failed(status))
        throw AdsError(status, ADsStatusText(status));
}

}  // namespace qmad::adsi
