/*
 * For its lifetime, this object lets the directory layer ask the progress whether to keep waiting.
 * The destructor clears that hook, so the progress must outlive this object.
 */
#include "DirectoryWait.h"

#include "ADHelper.h"
#include "SearchProgress.h"

namespace qmad::directory {

DirectoryWait::DirectoryWait(SearchProgress& progress) {
    qmad::adsi::ADsSetWaitHook([&progress] { return progress.keepWaiting(); });
}

DirectoryWait::~DirectoryWait() {
    qmad::adsi::ADsSetWaitHook({});
}

}  // namespace qmad::directory
