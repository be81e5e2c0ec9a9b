/*
 * Builds the objects behind WinNT paths: account objects that wrap a shared DirectoryEntry, and a
 * domain container that lists entries through a ContainerSource. A shared template base answers
 * QueryInterface for each object's own interface, for IADs and for IDispatch. The container keeps
 * its class-name filter as given and converts it only when an enumeration is opened. It then hands
 * the source's stream to an enumerator, which wraps each entry with makeEntryObject. queryObject
 * hands any of these objects out under another interface.
 */
#include "DirectoryObjects.h"

#include "ModuleState.h"

namespace qmad::adsi::module {

namespace {

// IADs part shared by all objects; `Interface` is the most derived interface offered.
template <class Interface>
class ObjectBase : public Interface, public std::enable_shared_from_this<ObjectBase<Interface>> {
public:
    HRESULT QueryInterface(const QUuid& iid, std::shared_ptr<void>& object) override {
        // shared_from_this needs the object to be owned by a shared_ptr already, which the make
        // functions below ensure. Each returned interface pointer shares that ownership, so the
        // object lives as long as the caller holds it.
        auto self = this->shared_from_this();
        if (iid == Interface::IID())
            object = std::shared_ptr<Interface>(self);
        else if (iid == IID_IADs)
            object = std::shared_ptr<IADs>(self);
        else if (iid == IID_IDispatch)
            object = std::shared_ptr<IDispatch>(self);
        else {
            object.reset();
            return E_NOINTERFACE;
        }
        return S_OK;
    }
};

class EntryObject : public ObjectBase<IADs> {
public:
    EntryObject(QString domain, EntryPtr entry)
        : domain_(std::move(domain)), entry_(std::move(entry)) {}
    HRESULT get_Name(QString& name) override {
        name = entry_->name;
        return S_OK;
    }
    HRESULT get_Class(QString& className) override {
        // Only this class serves computers and entries of unknown kind (see makeEntryObject). A
        // computer reports "Computer"; anything else reports an empty class name.
        className =
            entry_->kind == DirectoryEntry::Kind::Computer ? QStringLiteral("Computer") : QString();
        return S_OK;
    }
    HRESULT get_ADsPath(QString& path) override {
        path = QStringLiteral("WinNT://") + domain_ + QLatin1Char('/') + entry_->name;
        return S_OK;
    }
    HRESULT Get(const QString& attribute, QVariant& value) override {
        return getAttribute(*entry_, attribute, value);
    }

    // Every account object uses this, so all of them answer the same names, matched without case.
    // Name and sAMAccountName work for any kind, FullName and displayName only for users, and
    // groupType only for groups.
    static HRESULT getAttribute(const DirectoryEntry& entry, const QString& attribute,
                                QVariant& value) {
        if (attribute.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0 ||
            attribute.compare(QLatin1String("sAMAccountName"), Qt::CaseInsensitive) == 0) {
            value = entry.name;
            return S_OK;
        }
        if (entry.kind == DirectoryEntry::Kind::User &&
            (attribute.compare(QLatin1String("FullName"), Qt::CaseInsensitive) == 0 ||
             attribute.compare(QLatin1String("displayName"), Qt::CaseInsensitive) == 0)) {
            value = entry.fullName;
            return S_OK;
        }
        if (entry.kind == DirectoryEntry::Kind::Group &&
            attribute.compare(QLatin1String("groupType"), Qt::CaseInsensitive) == 0) {
            value = entry.groupType;
            return S_OK;
        }
        // Any other name, or a name asked of the wrong kind, clears the value and reports
        // E_ADS_PROPERTY_NOT_FOUND through fail, with the attribute named in the message.
        value.clear();
        return fail(E_ADS_PROPERTY_NOT_FOUND,
                    QStringLiteral("The directory property %1 cannot be found.").arg(attribute));
    }

private:
    QString domain_;
    EntryPtr entry_;
};

// Users and groups: the same IADs part, plus their own interface.
template <class Interface>
class AccountObject : public ObjectBase<Interface> {
public:
    // The entry is held through its shared pointer, so the many objects of one listing can share
    // it.
    AccountObject(QString domain, EntryPtr entry)
        : domain_(std::move(domain)), entry_(std::move(entry)) {}
    HRESULT get_Name(QString& name) override {
        name = entry_->name;
        return S_OK;
    }
    HRESULT get_Class(QString& className) override {
        // Anything that is not a group reports "User", since makeEntryObject builds this template
        // only for users and groups.
        className = entry_->kind == DirectoryEntry::Kind::Group ? QStringLiteral("Group")
                                                                : QStringLiteral("User");
        return S_OK;
    }
    HRESULT get_ADsPath(QString& path) override {
        path = QStringLiteral("WinNT://") + domain_ + QLatin1Char('/') + entry_->name;
        return S_OK;
    }
    HRESULT Get(const QString& attribute, QVariant& value) override {
        return EntryObject::getAttribute(*entry_, attribute, value);
    }

protected:
    QString domain_;
    EntryPtr entry_;
};

class UserObject : public AccountObject<IADsUser> {
public:
    using AccountObject::AccountObject;
    HRESULT get_FullName(QString& fullName) override {
        fullName = entry_->fullName;
        return S_OK;
    }
    HRESULT get_AccountDisabled(bool& disabled) override {
        disabled = entry_->disabled;
        return S_OK;
    }
    HRESULT get_IsAccountLocked(bool& locked) override {
        locked = entry_->locked;
        return S_OK;
    }
};

class GroupObject : public AccountObject<IADsGroup> {
public:
    using AccountObject::AccountObject;
    // A DirectoryEntry keeps no description, so this always answers an empty string with S_OK.
    HRESULT get_Description(QString& description) override {
        description.clear();
        return S_OK;
    }
};

class EntryEnumerator : public IEnumVARIANT {
public:
    EntryEnumerator(QString domain, std::unique_ptr<EntryStream> stream)
        : domain_(std::move(domain)), stream_(std::move(stream)) {}
    // Fills up to `wanted` slots, taking one entry from the stream per slot. `fetched` may be null
    // only when at most one element is asked for.
    HRESULT Next(std::uint32_t wanted, AdsVariant* elements, std::uint32_t* fetched) override {
        if (fetched)
            *fetched = 0;
        if (!elements || (wanted > 1 && !fetched))
            return E_POINTER;
        std::uint32_t count = 0;
        while (count < wanted) {
            EntryPtr entry;
            const HRESULT hr = stream_->next(entry);
            // A stream failure ends the call with that status, after `fetched` reports how many
            // slots were already filled.
            if (Failed(hr)) {
                if (fetched)
                    *fetched = count;
                return hr;
            }
            // S_FALSE, or a null entry, ends the listing early.
            if (hr != S_OK || !entry)
                break;
            elements[count++].pdispVal = makeEntryObject(domain_, std::move(entry));
        }
        if (fetched)
            *fetched = count;
        // For example, asking for 10 with 3 entries left gives fetched 3 and S_FALSE; the next
        // call gives 0 and S_FALSE.
        return count == wanted ? S_OK : S_FALSE;
    }

private:
    QString domain_;
    std::unique_ptr<EntryStream> stream_;
};

class ContainerObject : public ObjectBase<IADsContainer> {
public:
    ContainerObject(QString domain, std::shared_ptr<ContainerSource> source)
        : domain_(std::move(domain)), source_(std::move(source)) {}
    HRESULT get_Name(QString& name) override {
        name = domain_;
        return S_OK;
    }
    HRESULT get_Class(QString& className) override {
        className = QStringLiteral("Domain");
        return S_OK;
    }
    HRESULT get_ADsPath(QString& path) override {
        path = QStringLiteral("WinNT://") + domain_;
        return S_OK;
    }
    HRESULT Get(const QString& attribute, QVariant& value) override {
        if (attribute.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0) {
            value = domain_;
            return S_OK;
        }
        value.clear();
        return fail(E_ADS_PROPERTY_NOT_FOUND,
                    QStringLiteral("The directory property %1 cannot be found.").arg(attribute));
    }
    HRESULT get_Filter(QStringList& classNames) override {
        classNames = filter_;
        return S_OK;
    }
    // The list is stored as given and not checked; it takes effect only for enumerations opened
    // after this call.
    HRESULT put_Filter(const QStringList& classNames) override {
        filter_ = classNames;
        return S_OK;
    }
    // Each call opens a fresh stream from the source, so two enumerators list independently. When
    // the source fails, `enumerator` stays empty.
    HRESULT get__NewEnum(std::shared_ptr<IEnumVARIANT>& enumerator) override {
        enumerator.reset();
        std::unique_ptr<EntryStream> stream;
        const HRESULT hr = source_->openStream(KindFilter::fromClassNames(filter_), stream);
        if (Failed(hr))
            return hr;
        enumerator = std::make_shared<EntryEnumerator>(domain_, std::move(stream));
        return S_OK;
    }

private:
    QString domain_;
    std::shared_ptr<ContainerSource> source_;
    QStringList filter_;
};

}  // namespace

// Users and groups get their own interfaces; computers and unknown kinds get the plain IADs
// object.
std::shared_ptr<IDispatch> makeEntryObject(const QString& domain, EntryPtr entry) {
    switch (entry->kind) {
        case DirectoryEntry::Kind::User:
            return std::make_shared<UserObject>(domain, std::move(entry));
        case DirectoryEntry::Kind::Group:
            return std::make_shared<GroupObject>(domain, std::move(entry));
        case DirectoryEntry::Kind::Computer:
        case DirectoryEntry::Kind::Unknown:
            break;
    }
    return std::make_shared<EntryObject>(domain, std::move(entry));
}

std::shared_ptr<IDispatch> makeContainerObject(const QString& domain,
                                               std::shared_ptr<ContainerSource> source) {
    return std::make_shared<ContainerObject>(domain, std::move(source));
}

// A null object gives E_POINTER. A failing QueryInterface is passed to fail with a message, and
// fail's result is returned. `out` is emptied before either check.
HRESULT queryObject(const std::shared_ptr<IDispatch>& object, const QUuid& iid,
                    std::shared_ptr<void>& out) {
    out.reset();
    if (!object)
        return E_POINTER;
    const HRESULT hr = object->QueryInterface(iid, out);
    if (Failed(hr))
        return fail(hr, QStringLiteral("No such interface supported."));
    return hr;
}

}  // namespace qmad::adsi::module
