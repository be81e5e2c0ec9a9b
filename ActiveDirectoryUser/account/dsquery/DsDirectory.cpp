/*
 * Wraps a directory module search handle as a DsDirectory and turns the module's status codes and
 * errors into DsError. open() asks the module for a search session and refuses a non-S_OK status
 * or a null handle. search() passes kPageSize as the page size and returns the rows the module
 * fills.
 */
#include "DsDirectory.h"

#include "ADHelper.h"
#include "DsError.h"

namespace qmad::dsquery {

using qmad::adsi::HRESULT;

namespace {

// When the module has no text for the status, it is shown in 8-digit hex; status 0x2A gives
// "Directory error 0x0000002a".
QString lastErrorText(HRESULT status) {
    QString text = qmad::adsi::ADsLastErrorText(status);
    if (text.isEmpty())
        text = QStringLiteral("Directory error 0x%1")
                   .arg(static_cast<quint32>(status), 8, 16, QLatin1Char('0'));
    return text;
}

}  // namespace

struct DsDirectory::Impl {
    std::shared_ptr<qmad::adsi::IDirectorySearch> search;
};

DsDirectory::DsDirectory(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DsDirectory::~DsDirectory() = default;

std::unique_ptr<DsDirectory> DsDirectory::open(const QString& domain, const QString& userId,
                                               const QString& password,
                                               const qmad::adsi::DirectoryOptions& options) {
    auto impl = std::make_unique<Impl>();
    HRESULT hr = qmad::adsi::E_FAIL;
    try {
        hr = qmad::adsi::ADsOpenDirectorySearch(domain, userId, password, options, impl->search);
    } catch (const qmad::adsi::AdsError& e) {
        // An AdsError becomes a DsError, so callers of the provider catch one error type.
        throw DsError(e.text());  // no directory module
    }
    // Both are checked, so a success status with no handle still fails.
    if (hr != qmad::adsi::S_OK || !impl->search)
        throw DsError(lastErrorText(hr));
    // The constructor is private, so std::make_unique cannot reach it and new is used.
    return std::unique_ptr<DsDirectory>(new DsDirectory(std::move(impl)));
}

QList<DsRow> DsDirectory::search(const QByteArray& filter, const QStringList& attributes) {
    QList<DsRow> rows;
    // On failure, any rows filled so far are discarded and the error is thrown.
    const HRESULT hr = impl_->search->Search(filter, attributes, kPageSize, rows);
    if (hr != qmad::adsi::S_OK)
        throw DsError(lastErrorText(hr));
    return rows;
}

}  // namespace qmad::dsquery
