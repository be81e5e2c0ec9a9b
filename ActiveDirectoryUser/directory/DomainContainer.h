#pragma once

#include <memory>
#include <type_traits>

#include "AdsInterfaces.h"
#include "Uqmadusermain.h"

namespace qmad::directory {

// The window's DomainContainer, read and written as the directory layer's container type.
// The window header may only forward-declare the type under another name; then the same
// object is handed across by an aliasing pointer that shares its reference count.
template <class Window = TfrmQMADUserMain>
std::shared_ptr<qmad::adsi::IADsContainer> DomainContainerOf(const Window& w) {
    using WindowContainerPtr = decltype(Window::DomainContainer);
    if constexpr (std::is_same_v<WindowContainerPtr, std::shared_ptr<qmad::adsi::IADsContainer>>) {
        return w.DomainContainer;
    } else {
        return std::shared_ptr<qmad::adsi::IADsContainer>(
            w.DomainContainer,
            reinterpret_cast<qmad::adsi::IADsContainer*>(w.DomainContainer.get()));
    }
}

template <class Window = TfrmQMADUserMain>
void SetDomainContainer(Window& w, std::shared_ptr<qmad::adsi::IADsContainer> container) {
    using WindowContainerPtr = decltype(Window::DomainContainer);
    if constexpr (std::is_same_v<WindowContainerPtr, std::shared_ptr<qmad::adsi::IADsContainer>>) {
        w.DomainContainer = std::move(container);
    } else {
        using Element = typename WindowContainerPtr::element_type;
        w.DomainContainer =
            WindowContainerPtr(container, reinterpret_cast<Element*>(container.get()));
    }
}

}  // namespace qmad::directory
