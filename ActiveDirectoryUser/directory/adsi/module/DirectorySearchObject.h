#pragma once

#include <QString>
#include <memory>

#include "DirectoryOptions.h"
#include "DirectorySearch.h"

namespace qmad::adsi::module {

// A login of the directory query provider (IDirectorySearch): the domain's server located with
// `options`, the typed credentials bound as a typed domain login is.
HRESULT openDirectorySearch(const QString& domain, const QString& userName, const QString& password,
                            const DirectoryOptions& options,
                            std::shared_ptr<IDirectorySearch>& search);

}  // namespace qmad::adsi::module
