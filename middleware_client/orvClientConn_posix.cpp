// The connection library natively: none to bind (tests install their own); the message goes to
// the standard error.
#include "middleware_client/orvClientConn.h"

#include <cstdio>
#include <cstdlib>

namespace orv {

IConnLibrary* platform::BoundConnLibrary() { return nullptr; }

void platform::ShowConnLibraryMissing(const char* text) { std::fprintf(stderr, "%s\n", text); }

void platform::EndProgram() { std::_Exit(1); }

} // namespace orv
