#include "DirectoryWaitStub.h"

namespace qmad::adsi {

void ADsSetWaitHook(std::function<bool()>) {}

}  // namespace qmad::adsi
