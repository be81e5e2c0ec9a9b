#include "DirectoryWaitStub.h"
