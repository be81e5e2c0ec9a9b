#include "AdsPath.h"

namespace qmad::adsi::module {

bool parseAdsPath(const QString& path, AdsPath& parsed) {
    const QString scheme = QStringLiteral("WinNT://");
    if (!path.startsWith(scheme))
        return false;
    const QString rest = path.mid(scheme.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    parsed.domain = slash < 0 ? rest : rest.left(slash);
    parsed.name = slash < 0 ? QString() : rest.mid(slash + 1);
    if (parsed.domain.isEmpty())
        return false;
    // "WinNT://domain/" and deeper paths (domain/computer/name) are not served.
    if (slash >= 0 && (parsed.name.isEmpty() || parsed.name.contains(QLatin1Char('/'))))
        return false;
    return true;
}

}  // namespace qmad::adsi::module
