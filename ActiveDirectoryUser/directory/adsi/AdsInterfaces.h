#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>
#include <cstdint>
#include <memory>

#include "AdsStatus.h"

namespace qmad::adsi {

// The directory objects as the callers see them. Objects are shared through std::shared_ptr
// (the reference count); QueryInterface hands out the same object under another interface.
// Every property read returns a status and fills its out argument only on success. Strings
// at this boundary are UTF-16 (QString).

// The platform's published interface identifiers.
inline const QUuid IID_IADs{"{FD8256D0-FD15-11CE-ABC4-02608C9E7553}"};
inline const QUuid IID_IADsContainer{"{001677D0-FD16-11CE-ABC4-02608C9E7553}"};
inline const QUuid IID_IADsUser{"{3E37E320-17E2-11CF-ABC4-02608C9E7553}"};
inline const QUuid IID_IADsGroup{"{27636B00-410F-11CF-B1FF-02608C9E7553}"};
inline const QUuid IID_IDispatch{"{00020400-0000-0000-C000-000000000046}"};
inline const QUuid IID_IEnumVARIANT{"{00020404-0000-0000-C000-000000000046}"};

class IDispatch {
public:
    virtual ~IDispatch() = default;
    // On success `object` holds this object as the interface named by `iid` (a pointer to
    // that interface type); E_NOINTERFACE and a null `object` otherwise.
    virtual HRESULT QueryInterface(const QUuid& iid, std::shared_ptr<void>& object) = 0;
};

class IADs : public IDispatch {
public:
    static const QUuid& IID() { return IID_IADs; }
    virtual HRESULT get_Name(QString& name) = 0;
    virtual HRESULT get_Class(QString& className) = 0;  // "User", "Group", "Computer", "Domain"
    virtual HRESULT get_ADsPath(QString& path) = 0;
    // One attribute by name (e.g. "groupType" -> int). E_ADS_PROPERTY_NOT_FOUND when unset.
    virtual HRESULT Get(const QString& attribute, QVariant& value) = 0;
};

class IEnumVARIANT;

class IADsContainer : public IADs {
public:
    static const QUuid& IID() { return IID_IADsContainer; }
    // The class names later enumerations yield ("user", "Group"; case ignored). Empty: all.
    virtual HRESULT get_Filter(QStringList& classNames) = 0;
    virtual HRESULT put_Filter(const QStringList& classNames) = 0;
    virtual HRESULT get__NewEnum(std::shared_ptr<IEnumVARIANT>& enumerator) = 0;
};

class IADsUser : public IADs {
public:
    static const QUuid& IID() { return IID_IADsUser; }
    virtual HRESULT get_FullName(QString& fullName) = 0;  // may be empty
    virtual HRESULT get_AccountDisabled(bool& disabled) = 0;
    virtual HRESULT get_IsAccountLocked(bool& locked) = 0;
};

class IADsGroup : public IADs {
public:
    static const QUuid& IID() { return IID_IADsGroup; }
    virtual HRESULT get_Description(QString& description) = 0;
};

// One enumerated element (the platform's VARIANT holding an IDispatch reference).
struct AdsVariant {
    std::shared_ptr<IDispatch> pdispVal;
    void clear() { pdispVal.reset(); }
};

class IEnumVARIANT {
public:
    virtual ~IEnumVARIANT() = default;
    // Fills up to `wanted` elements; S_OK when all came, S_FALSE when fewer (0 at the end).
    virtual HRESULT Next(std::uint32_t wanted, AdsVariant* elements, std::uint32_t* fetched) = 0;
};

// QueryInterface typed by the interface's own identifier; null when refused.
template <class T>
std::shared_ptr<T> queryInterface(const std::shared_ptr<IDispatch>& object) {
    if (!object)
        return {};
    std::shared_ptr<void> out;
    if (Failed(object->QueryInterface(T::IID(), out)) || !out)
        return {};
    return std::static_pointer_cast<T>(out);
}

}  // namespace qmad::adsi
