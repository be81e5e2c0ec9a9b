#pragma once

#include <memory>

#include "AdsInterfaces.h"
#include "Uqmadusermain.h"

namespace qmad::directory {

// The window's bound domain container (null until a login returned 0).
inline std::shared_ptr<qmad::adsi::IADsContainer> DomainContainerOf(const TfrmQMADUserMain& w) {
    return w.DomainContainer;
}

inline void SetDomainContainer(TfrmQMADUserMain& w,
                               std::shared_ptr<qmad::adsi::IADsContainer> container) {
    w.DomainContainer = std::move(container);
}

}  // namespace qmad::directory
