#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>

#include "AccountQuery.h"
#include "AdsError.h"
#include "AdsInterfaces.h"
#include "AdsStatus.h"
#include "DirectoryOptions.h"
#include "DirectorySearch.h"

namespace qmad::adsi {

// The directory binding layer. The directory platform is the shared module
// libqmadactiveds.so in the program's folder; it serves "WinNT://<domain>" and
// "WinNT://<domain>/<name>" paths from this machine's accounts (domain = host name) or from
// Active Directory over LDAP. All calls block the calling (user-interface) thread.

// File name of the directory module, looked up in the program's folder.
inline constexpr const char* kADsModuleName = "libqmadactiveds.so";

// Start-up binding: loads the module (default: kADsModuleName in the program's folder; tests
// name another file) and binds its seven entry points in the platform's order. Never throws:
// a failure ("Cannot load <file>", "Cannot GetProcAddress of <name>") leaves ADsAvailable()
// false and the entry points bound so far usable. Call once; ADsReleaseLibrary undoes it.
void ADsBindLibrary(const QString& moduleFile = QString());
// Unloads the module. Every directory object must be released before.
void ADsReleaseLibrary();
bool ADsAvailable();
QString ADsBindingError();  // the text of the caught binding failure; empty when none

// Binds at construction and releases at destruction: for main().
class ADsLibraryBinding {
public:
    explicit ADsLibraryBinding(const QString& moduleFile = QString()) {
        ADsBindLibrary(moduleFile);
    }
    ~ADsLibraryBinding() { ADsReleaseLibrary(); }
    ADsLibraryBinding(const ADsLibraryBinding&) = delete;
    ADsLibraryBinding& operator=(const ADsLibraryBinding&) = delete;
};

// Provider configuration; kept and handed to the module now and at every later binding.
void ADsConfigure(const DirectoryOptions& options);
DirectoryStatistics ADsStatistics();  // zeros when the module is not loaded

// While the module waits on the network (connecting, the TLS handshake, a bind, each result
// of a search, a DNS query) it calls `hook` on the calling thread at least every 100 ms. When
// the hook returns false the operation is abandoned at once and the call returns E_ABORT
// (an enumeration: EnumerateContainer throws AdsError(E_ABORT)). An empty hook removes it;
// then only the time-outs of the DirectoryOptions bound the waits. Kept like the options and
// handed to the module at every later binding. The hook may process window events but must
// not call into the directory layer itself (a wait is in progress on the module's session).
void ADsSetWaitHook(std::function<bool()> hook);

// Bulk account questions (AccountQuery.h) for a domain logged into before (any login kind);
// the platform's status, E_NOTIMPL when the module does not offer them.
HRESULT ADsQueryAccounts(const AccountQuery& query, AccountQueryResult& result);

// A login of the directory query provider on `domain` (DirectorySearch.h): the typed
// credentials bind as a domain login does, with `options` instead of the configured ones; the
// wait hook as for every call. The platform's status; throws AdsError when the module does not
// offer it.
HRESULT ADsOpenDirectorySearch(const QString& domain, const QString& userName,
                               const QString& password, const DirectoryOptions& options,
                               std::shared_ptr<IDirectorySearch>& search);

// The module's description of its last failure on this thread when that failure was
// `status`; empty otherwise (or without the module).
QString ADsLastErrorText(HRESULT status);

// The four wrappers: the platform's status unchanged (0 success). An unbound entry point
// throws AdsError instead of calling.
HRESULT ADsGetObject(const QString& path, const QUuid& iid, std::shared_ptr<void>& object);
HRESULT ADsOpenObject(const QString& path, const QString& userName, const QString& password,
                      std::uint32_t flags, const QUuid& iid, std::shared_ptr<void>& object);
HRESULT ADsBuildEnumerator(const std::shared_ptr<IADsContainer>& container,
                           std::shared_ptr<IEnumVARIANT>& enumerator);
HRESULT ADsEnumerateNext(const std::shared_ptr<IEnumVARIANT>& enumerator, std::uint32_t wanted,
                         AdsVariant* elements, std::uint32_t* fetched);

// ADS_SECURE_AUTHENTICATION, the flags the program passes to ADsOpenObject.
inline constexpr std::uint32_t ADS_SECURE_AUTHENTICATION = 1;

// Typed forms: the interface identifier is T's own.
template <class T>
HRESULT ADsGetObject(const QString& path, std::shared_ptr<T>& object) {
    std::shared_ptr<void> out;
    const HRESULT hr = ADsGetObject(path, T::IID(), out);
    object = std::static_pointer_cast<T>(out);
    return hr;
}

template <class T>
HRESULT ADsOpenObject(const QString& path, const QString& userName, const QString& password,
                      std::uint32_t flags, std::shared_ptr<T>& object) {
    std::shared_ptr<void> out;
    const HRESULT hr = ADsOpenObject(path, userName, password, flags, T::IID(), out);
    object = std::static_pointer_cast<T>(out);
    return hr;
}

// The enumeration callback of an owner window; it may throw (EnumerationStopped to stop).
using TADsEnumCallback = std::function<void(const std::shared_ptr<IADs>& object)>;

// Walks the container (as its Filter selects) and hands each directory object to the
// callback, one element per platform call, in the platform's order. Elements without IADs
// are skipped; callback errors pass through. A walk that ends on a failure is never
// presented as complete: a failing start, or a failing next (connection lost, time-out,
// E_ABORT from the wait hook), throws AdsError with that status and the module's text,
// after the objects already handed over (an element that came with the failure included).
void EnumerateContainer(const std::shared_ptr<IADsContainer>& container,
                        const TADsEnumCallback& callback);

}  // namespace qmad::adsi
