// The entry points of the directory module, under the platform's names. They never throw:
// every failure is a status, its description kept for ADsGetLastError.

#include <QtGlobal>
#include <cstdlib>
#include <exception>

#include "AdsModuleAbi.h"
#include "AdsPath.h"
#include "DirectorySearchObject.h"
#include "LocalAccounts.h"
#include "ModuleState.h"
#include "Provider.h"

using qmad::adsi::AdsVariant;
using qmad::adsi::DirectoryOptions;
using qmad::adsi::DirectoryStatistics;
using qmad::adsi::HRESULT;
using qmad::adsi::IADsContainer;
using qmad::adsi::IEnumVARIANT;

namespace {

namespace adsi = qmad::adsi;
namespace module = qmad::adsi::module;

// Runs an entry point's body so that no exception leaves the module: any std::exception, an
// AdsError included, becomes E_FAIL through module::fail with the exception's UTF-8 text, and
// anything else gets a fixed text.
template <class Call>
HRESULT guarded(Call call) {
    try {
        return call();
    } catch (const std::exception& e) {
        return module::fail(adsi::E_FAIL, QString::fromUtf8(e.what()));
    } catch (...) {
        return module::fail(adsi::E_FAIL, QStringLiteral("Unspecified error."));
    }
}

// The path's domain picks the provider: when namesThisMachine accepts it, the local provider
// serves the call, otherwise the LDAP provider does.
module::Provider& providerFor(const module::AdsPath& path) {
    return module::namesThisMachine(path.domain) ? module::localProvider() : module::ldapProvider();
}

// Reports E_ADS_BAD_PATHNAME through module::fail, with the offending path in the text.
HRESULT badPath(const QString& path) {
    return module::fail(adsi::E_ADS_BAD_PATHNAME,
                        QStringLiteral("An invalid directory pathname was passed: %1").arg(path));
}

}  // namespace

extern "C" {

// Parses the path, then lets the provider for its domain fetch the object under the asked
// interface.
Q_DECL_EXPORT HRESULT ADsGetObject(const QString* path, const QUuid* iid,
                                   std::shared_ptr<void>* object) {
    return guarded([&] {
        if (!path || !iid || !object)
            return adsi::E_POINTER;
        // Cleared before parsing, so any later failure leaves the caller with a null object rather
        // than a stale one.
        object->reset();
        module::AdsPath parsed;
        if (!module::parseAdsPath(*path, parsed))
            return badPath(*path);
        return providerFor(parsed).getObject(parsed, *iid, *object);
    });
}

#ifndef QMAD_ADS_WITHOUT_VARARRAY
Q_DECL_EXPORT HRESULT ADsBuildVarArrayStr(const QString* strings, std::uint32_t count,
                                          QVariant* array) {
    return guarded([&] {
        // A count of 0 needs no string array and yields an empty list in the variant.
        if (!array || (count > 0 && !strings))
            return adsi::E_POINTER;
        QStringList list;
        for (std::uint32_t i = 0; i < count; ++i)
            list.append(strings[i]);
        *array = list;
        return adsi::S_OK;
    });
}
#endif

Q_DECL_EXPORT HRESULT ADsBuildEnumerator(IADsContainer* container,
                                         std::shared_ptr<IEnumVARIANT>* enumerator) {
    return guarded([&] {
        if (!container || !enumerator)
            return adsi::E_POINTER;
        return container->get__NewEnum(*enumerator);
    });
}

// The enumerator is released by dropping its last reference; nothing to free here.
Q_DECL_EXPORT HRESULT ADsFreeEnumerator(IEnumVARIANT*) {
    return adsi::S_OK;
}

Q_DECL_EXPORT HRESULT ADsEnumerateNext(IEnumVARIANT* enumerator, std::uint32_t wanted,
                                       AdsVariant* elements, std::uint32_t* fetched) {
    return guarded([&] {
        // Zeroed first, so a null enumerator or a throwing Next still reports no elements fetched.
        if (fetched)
            *fetched = 0;
        if (!enumerator)
            return adsi::E_POINTER;
        return enumerator->Next(wanted, elements, fetched);
    });
}

Q_DECL_EXPORT std::int32_t FreeADsMem(void* memory) {
    std::free(memory);
    // Always reports success; std::free of a null pointer does nothing.
    return 1;
}

Q_DECL_EXPORT HRESULT ADsOpenObject(const QString* path, const QString* userName,
                                    const QString* password, std::uint32_t flags, const QUuid* iid,
                                    std::shared_ptr<void>* object) {
    return guarded([&] {
        if (!path || !userName || !password || !iid || !object)
            return adsi::E_POINTER;
        // As in ADsGetObject, cleared first so that a failed open returns a null object.
        object->reset();
        module::AdsPath parsed;
        if (!module::parseAdsPath(*path, parsed))
            return badPath(*path);
        return providerFor(parsed).openObject(parsed, *userName, *password, flags, *iid, *object);
    });
}

Q_DECL_EXPORT HRESULT ADsGetLastError(HRESULT* status, QString* text) {
    // Not run through guarded; both out arguments are filled by module::lastError, and only null
    // pointers make it fail.
    if (!status || !text)
        return adsi::E_POINTER;
    module::lastError(*status, *text);
    return adsi::S_OK;
}

Q_DECL_EXPORT HRESULT QmadADsConfigure(const DirectoryOptions* options) {
    // Only a null pointer fails; every member of the options is optional.
    if (!options)
        return adsi::E_POINTER;
    module::setOptions(*options);
    return adsi::S_OK;
}

Q_DECL_EXPORT HRESULT QmadADsQueryAccounts(const qmad::adsi::AccountQuery* query,
                                           qmad::adsi::AccountQueryResult* result) {
    return guarded([&] {
        if (!query || !result)
            return adsi::E_POINTER;
        *result = adsi::AccountQueryResult();
        module::AdsPath domain;
        if (!module::parseAdsPath(QStringLiteral("WinNT://") + query->domain, domain) ||
            !domain.isContainer())
            return badPath(query->domain);
        return providerFor(domain).queryAccounts(*query, *result);
    });
}

Q_DECL_EXPORT HRESULT QmadADsOpenSearch(const QString* domain, const QString* userName,
                                        const QString* password, const DirectoryOptions* options,
                                        std::shared_ptr<qmad::adsi::IDirectorySearch>* search) {
    return guarded([&] {
        // Every argument must be non-null; the options travel with this one search login.
        if (!domain || !userName || !password || !options || !search)
            return adsi::E_POINTER;
        return module::openDirectorySearch(*domain, *userName, *password, *options, *search);
    });
}

Q_DECL_EXPORT HRESULT QmadADsStatistics(DirectoryStatistics* statistics) {
    if (!statistics)
        return adsi::E_POINTER;
    *statistics = module::statistics();
    return adsi::S_OK;
}

Q_DECL_EXPORT HRESULT QmadADsSetWaitHook(const std::function<bool()>* hook) {
    // A null pointer and an empty function both clear the hook, since a null pointer is passed on
    // as an empty function.
    module::setWaitHook(hook ? *hook : std::function<bool()>());
    return adsi::S_OK;
}

}  // extern "C"
