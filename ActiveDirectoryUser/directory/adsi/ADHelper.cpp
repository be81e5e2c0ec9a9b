/*
 * Loads the directory module at run time and sends every directory call through function pointers
 * resolved from it. One process-wide Binding holds the library, the seven required entry points,
 * the optional extras, and the availability and error text. It also holds the options and the wait
 * hook, which outlive each binding. The required wrappers throw AdsError when their entry point is
 * unbound; the optional calls return E_NOTIMPL or zeros instead. EnumerateContainer builds an
 * enumerator, fetches one element at a time and turns a failing step into AdsError.
 */
#include "ADHelper.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <memory>

#include "AdsModuleAbi.h"
#include "AdsStatusText.h"
#include "LogCategories.h"

namespace qmad::adsi {

namespace {

// Binding state: one per process, written at start-up and at release only.
struct Binding {
    std::unique_ptr<QLibrary> library;  // null when the module could not be loaded
    abi::FnADsGetObject getObject = nullptr;
    abi::FnADsBuildVarArrayStr buildVarArrayStr = nullptr;
    abi::FnADsBuildEnumerator buildEnumerator = nullptr;
    abi::FnADsFreeEnumerator freeEnumerator = nullptr;
    abi::FnADsEnumerateNext enumerateNext = nullptr;
    abi::FnFreeADsMem freeADsMem = nullptr;
    abi::FnADsOpenObject openObject = nullptr;
    abi::FnADsGetLastError getLastError = nullptr;
    // The extras from here on are optional and stay null when the module does not offer them.
    abi::FnQmadADsConfigure configure = nullptr;
    abi::FnQmadADsStatistics statistics = nullptr;
    abi::FnQmadADsSetWaitHook setWaitHook = nullptr;
    abi::FnQmadADsQueryAccounts queryAccounts = nullptr;
    abi::FnQmadADsOpenSearch openSearch = nullptr;
    // Set only after all seven required entry points have resolved.
    bool available = false;
    QString error;
    // The options and the hook are the program's own. They are handed to the module by address,
    // and release keeps them.
    DirectoryOptions options;
    std::function<bool()> waitHook;
};

Binding& binding() {
    // A function-local static, created on first use and the same object for the whole process.
    static Binding state;
    return state;
}

class BindingFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString programFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without a QCoreApplication, falls back to the folder of the running executable via
    // /proc/self/exe.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
        .absolutePath();
}

template <class Fn>
void bindEntryPoint(QLibrary& library, const char* name, Fn& slot) {
    slot = nullptr;
    slot = reinterpret_cast<Fn>(library.resolve(name));
    // A missing required entry point ends the binding, and the slots resolved before it stay set.
    if (!slot)
        throw BindingFailure(std::string("Cannot GetProcAddress of ") + name);
}

template <class Fn>
void bindExtra(QLibrary& library, const char* name, Fn& slot) {
    // No error here: the slot is simply null when the name is absent.
    slot = reinterpret_cast<Fn>(library.resolve(name));
}

[[noreturn]] void throwUnbound(const char* name) {
    // Reported as E_UNEXPECTED, naming the entry point in the text.
    throw AdsError(E_UNEXPECTED, QStringLiteral("The directory library offers no %1; the "
                                                "directory platform is not available.")
                                     .arg(QLatin1String(name)));
}

}  // namespace

void ADsBindLibrary(const QString& moduleFile) {
    // Binding again first releases the previous module; the options and hook survive that.
    if (binding().library)
        ADsReleaseLibrary();
    Binding& b = binding();
    b.available = false;
    b.error.clear();
    // An empty name means kADsModuleName in the program's folder.
    const QString file = moduleFile.isEmpty()
                             ? programFolder() + QLatin1Char('/') + QLatin1String(kADsModuleName)
                             : moduleFile;
    try {
        auto library = std::make_unique<QLibrary>(file);
        if (!library->load())
            throw BindingFailure("Cannot load " + QFileInfo(file).fileName().toStdString());
        // Kept only after a successful load, so a failed load leaves library null and the extras
        // below are skipped.
        b.library = std::move(library);
        QLibrary& lib = *b.library;
        bindEntryPoint(lib, "ADsGetObject", b.getObject);
        bindEntryPoint(lib, "ADsBuildVarArrayStr", b.buildVarArrayStr);
        bindEntryPoint(lib, "ADsBuildEnumerator", b.buildEnumerator);
        bindEntryPoint(lib, "ADsFreeEnumerator", b.freeEnumerator);
        bindEntryPoint(lib, "ADsEnumerateNext", b.enumerateNext);
        bindEntryPoint(lib, "FreeADsMem", b.freeADsMem);
        bindEntryPoint(lib, "ADsOpenObject", b.openObject);
        b.available = true;
        qCDebug(lcDirectory).noquote() << "Directory module bound:" << file;
    } catch (const std::exception& e) {
        // Silent by design: the first directory action that needs the platform fails instead.
        b.available = false;
        b.error = QString::fromUtf8(e.what());
        qCDebug(lcDirectory).noquote() << "Directory module not available:" << b.error;
    }
    // Runs even when a required entry point was missing, as long as the file loaded. The stored
    // options and hook are handed to the fresh module here.
    if (b.library) {
        bindExtra(*b.library, "ADsGetLastError", b.getLastError);
        bindExtra(*b.library, "QmadADsConfigure", b.configure);
        bindExtra(*b.library, "QmadADsStatistics", b.statistics);
        bindExtra(*b.library, "QmadADsSetWaitHook", b.setWaitHook);
        bindExtra(*b.library, "QmadADsQueryAccounts", b.queryAccounts);
        bindExtra(*b.library, "QmadADsOpenSearch", b.openSearch);
        if (b.configure)
            b.configure(&b.options);
        if (b.setWaitHook)
            b.setWaitHook(&b.waitHook);
    }
}

void ADsReleaseLibrary() {
    Binding& b = binding();
    if (b.library) {
        if (b.setWaitHook)
            b.setWaitHook(nullptr);  // the module must not keep a function of the program
        b.library->unload();
    }
    b.library.reset();
    // The entry points pointed into the unloaded module.
    const DirectoryOptions options = b.options;
    std::function<bool()> hook = std::move(b.waitHook);
    // A fresh Binding also clears available and the error text.
    b = Binding();
    b.options = options;
    b.waitHook = std::move(hook);
}

bool ADsAvailable() {
    return binding().available;
}

QString ADsBindingError() {
    return binding().error;
}

void ADsConfigure(const DirectoryOptions& options) {
    Binding& b = binding();
    b.options = options;
    // Stored even without a module, so the next binding hands them over.
    if (b.configure)
        b.configure(&b.options);
}

void ADsSetWaitHook(std::function<bool()> hook) {
    Binding& b = binding();
    b.waitHook = std::move(hook);
    // The module receives the address of the stored function object, not a copy.
    if (b.setWaitHook)
        b.setWaitHook(&b.waitHook);
}

DirectoryStatistics ADsStatistics() {
    DirectoryStatistics statistics;
    // Without the entry point, the default-constructed statistics are returned.
    if (binding().statistics)
        binding().statistics(&statistics);
    return statistics;
}

HRESULT ADsQueryAccounts(const AccountQuery& query, AccountQueryResult& result) {
    // Cleared first, so even an E_NOTIMPL leaves no earlier result behind.
    result = AccountQueryResult();
    if (!binding().queryAccounts)
        return E_NOTIMPL;
    return binding().queryAccounts(&query, &result);
}

HRESULT ADsOpenDirectorySearch(const QString& domain, const QString& userName,
                               const QString& password, const DirectoryOptions& options,
                               std::shared_ptr<IDirectorySearch>& search) {
    search.reset();
    // Unlike ADsQueryAccounts, a missing search entry point throws rather than returning a status.
    if (!binding().openSearch)
        throwUnbound("QmadADsOpenSearch");
    return binding().openSearch(&domain, &userName, &password, &options, &search);
}

QString ADsLastErrorText(HRESULT status) {
    const Binding& b = binding();
    HRESULT last = S_OK;
    QString text;
    // The module's text is used only when its last error is the same status; a different last
    // error gives empty text.
    if (b.getLastError && Succeeded(b.getLastError(&last, &text)) && last == status)
        return text;
    return {};
}

QString ADsStatusText(HRESULT status) {
    const QString text = ADsLastErrorText(status);
    // For example, a status the module did not describe gets describeStatus's generic text.
    return text.isEmpty() ? describeStatus(status) : text;
}

HRESULT ADsGetObject(const QString& path, const QUuid& iid, std::shared_ptr<void>& object) {
    // Cleared before anything else, so a throw leaves the caller's object empty.
    object.reset();
    if (!binding().getObject)
        throwUnbound("ADsGetObject");
    return binding().getObject(&path, &iid, &object);
}

HRESULT ADsOpenObject(const QString& path, const QString& userName, const QString& password,
                      std::uint32_t flags, const QUuid& iid, std::shared_ptr<void>& object) {
    object.reset();
    if (!binding().openObject)
        throwUnbound("ADsOpenObject");
    return binding().openObject(&path, &userName, &password, flags, &iid, &object);
}

HRESULT ADsBuildEnumerator(const std::shared_ptr<IADsContainer>& container,
                           std::shared_ptr<IEnumVARIANT>& enumerator) {
    enumerator.reset();
    if (!binding().buildEnumerator)
        throwUnbound("ADsBuildEnumerator");
    // Only the raw pointer goes to the module; the caller's shared_ptr keeps the container alive
    // for the call.
    return binding().buildEnumerator(container.get(), &enumerator);
}

HRESULT ADsEnumerateNext(const std::shared_ptr<IEnumVARIANT>& enumerator, std::uint32_t wanted,
                         AdsVariant* elements, std::uint32_t* fetched) {
    if (!binding().enumerateNext)
        throwUnbound("ADsEnumerateNext");
    return binding().enumerateNext(enumerator.get(), wanted, elements, fetched);
}

void EnumerateContainer(const std::shared_ptr<IADsContainer>& container,
                        const TADsEnumCallback& callback) {
    // Locals, so every way out (the end of the walk or an error from the callback) releases
    // them: the IADs reference and the element first, the enumerator last.
    std::shared_ptr<IEnumVARIANT> enumerator;
    AdsVariant element;
    std::shared_ptr<IADs> object;

    // A failing start throws before any element is handed over.
    HRESULT status = ADsBuildEnumerator(container, enumerator);
    if (Failed(status))
        throw AdsError(status, ADsStatusText(status));
    while (Succeeded(status)) {
        std::uint32_t fetched = 0;
        // Asks for one element per call, so the callback and the wait hook run between network
        // steps.
        status = ADsEnumerateNext(enumerator, 1, &element, &fetched);
        if (fetched > 0) {
            // The previous object is released before the next one is taken.
            object.reset();
            object = queryInterface<IADs>(element.pdispVal);
            // Elements without IADs are skipped silently.
            if (object)
                callback(object);
            // Cleared each time, so the element's reference is not held into the next call.
            element.clear();
        }
        if (Failed(status)) {
            // The text first: releasing the enumerator may talk to the module again.
            const QString text = ADsStatusText(status);
            object.reset();
            enumerator.reset();
            throw AdsError(status, text);
        }
        // A success with nothing fetched marks the end of the walk.
        if (fetched == 0)
            break;
    }
}

}  // namespace qmad::adsi
