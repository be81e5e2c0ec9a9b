#include "ModuleState.h"
#include "Provider.h"

namespace qmad::adsi::module {

namespace {
class LdapProvider : public Provider {
public:
    HRESULT getObject(const AdsPath&, const QUuid&, std::shared_ptr<void>&) override {
        return fail(E_NO_SUCH_DOMAIN, QStringLiteral("not yet"));
    }
    HRESULT openObject(const AdsPath&, const QString&, const QString&, std::uint32_t, const QUuid&,
                       std::shared_ptr<void>&) override {
        return fail(E_NO_SUCH_DOMAIN, QStringLiteral("not yet"));
    }
};
}  // namespace

Provider& ldapProvider() {
    static LdapProvider provider;
    return provider;
}

}  // namespace qmad::adsi::module
