#pragma once

#include <QString>

namespace qmad::adsi::module {

// "WinNT://<domain>" or "WinNT://<domain>/<name>", the domain exactly as given.
struct AdsPath {
    QString domain;
    QString name;  // empty for the domain container
    bool isContainer() const { return name.isEmpty(); }
};

bool parseAdsPath(const QString& path, AdsPath& parsed);

}  // namespace qmad::adsi::module
