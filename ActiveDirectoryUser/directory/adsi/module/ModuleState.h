#pragma once

#include <QString>
#include <functional>
#include <mutex>

#include "AdsStatus.h"
#include "DirectoryOptions.h"

namespace qmad::adsi::module {

// The options the program handed over (ADsConfigure) and the network counters.
DirectoryOptions options();
void setOptions(const DirectoryOptions& options);

// The program's wait hook (ADsSetWaitHook): called while the module waits on the network.
void setWaitHook(std::function<bool()> hook);
// Calls the hook; false when it asks to stop (a hook that throws counts as a stop).
bool waitHookSaysGoOn();

DirectoryStatistics statistics();
void countOperation();  // one LDAP request sent
void countBind();
void countPagedSearch();  // a new paged search (its pages are counted by countSearchPage)
void countSearchPage(bool paged);
void countEntry();

// The description of the last failure on this thread (ADsGetLastError). Returns `status`
// so that failing paths can end with `return fail(status, text);`.
HRESULT fail(HRESULT status, const QString& text);
void lastError(HRESULT& status, QString& text);

}  // namespace qmad::adsi::module
