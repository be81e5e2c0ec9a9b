#pragma once

#include <QString>
#include <memory>

#include "AdsInterfaces.h"
#include "DirectoryEntry.h"

namespace qmad::adsi::module {

// What a domain container lists; each provider has its own.
class ContainerSource {
public:
    virtual ~ContainerSource() = default;
    virtual HRESULT openStream(const KindFilter& filter, std::unique_ptr<EntryStream>& stream) = 0;
};

// The object behind "WinNT://<domain>/<name>": IADsUser, IADsGroup or plain IADs.
std::shared_ptr<IDispatch> makeEntryObject(const QString& domain, EntryPtr entry);

// The object behind "WinNT://<domain>".
std::shared_ptr<IDispatch> makeContainerObject(const QString& domain,
                                               std::shared_ptr<ContainerSource> source);

// Hands `object` out as the interface `iid` (E_NOINTERFACE when it does not offer it).
HRESULT queryObject(const std::shared_ptr<IDispatch>& object, const QUuid& iid,
                    std::shared_ptr<void>& out);

}  // namespace qmad::adsi::module
