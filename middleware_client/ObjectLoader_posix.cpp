// No object loader outside Windows: every load attempt fails.
#include "middleware_client/ObjectLoader.h"

namespace orv {

namespace {

int loadAttempts = 0;

} // namespace

bool LoadObjectLibrary()
{
    ++loadAttempts;
    return false;
}

int ObjectLibraryLoadAttempts() { return loadAttempts; }

bool CreateThroughObjectLibrary(const std::string&, const TGUID&, const TGUID&, void**) { return false; }

} // namespace orv
