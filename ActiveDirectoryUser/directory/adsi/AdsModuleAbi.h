#pragma once

// The C entry points of the directory module, shared by the module and ADHelper. Both are
// built by this project with the same compiler and Qt, so C++ types may cross.

#include <QString>
#include <QUuid>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>

#include "AccountQuery.h"
#include "AdsInterfaces.h"
#include "DirectoryOptions.h"
#include "DirectorySearch.h"

namespace qmad::adsi::abi {

using FnADsGetObject = HRESULT (*)(const QString* path, const QUuid* iid,
                                   std::shared_ptr<void>* object);
using FnADsBuildVarArrayStr = HRESULT (*)(const QString* strings, std::uint32_t count,
                                          QVariant* array);
using FnADsBuildEnumerator = HRESULT (*)(IADsContainer* container,
                                         std::shared_ptr<IEnumVARIANT>* enumerator);
using FnADsFreeEnumerator = HRESULT (*)(IEnumVARIANT* enumerator);
using FnADsEnumerateNext = HRESULT (*)(IEnumVARIANT* enumerator, std::uint32_t wanted,
                                       AdsVariant* elements, std::uint32_t* fetched);
using FnFreeADsMem = std::int32_t (*)(void* memory);
using FnADsOpenObject = HRESULT (*)(const QString* path, const QString* userName,
                                    const QString* password, std::uint32_t flags, const QUuid* iid,
                                    std::shared_ptr<void>* object);

// Extras of this module (looked up after the seven; absent ones are skipped).
using FnADsGetLastError = HRESULT (*)(HRESULT* status, QString* text);
using FnQmadADsConfigure = HRESULT (*)(const DirectoryOptions* options);
using FnQmadADsStatistics = HRESULT (*)(DirectoryStatistics* statistics);
// The caller's wait hook (null or empty: none); see ADsSetWaitHook.
using FnQmadADsSetWaitHook = HRESULT (*)(const std::function<bool()>* hook);
using FnQmadADsQueryAccounts = HRESULT (*)(const AccountQuery* query, AccountQueryResult* result);
using FnQmadADsOpenSearch = HRESULT (*)(const QString* domain, const QString* userName,
                                        const QString* password, const DirectoryOptions* options,
                                        std::shared_ptr<IDirectorySearch>* search);

}  // namespace qmad::adsi::abi
