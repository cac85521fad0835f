// What the bug file of the library's own failures names (base/InternalError.h): the exception the
// processing was working on, addresses and the call stack from the modules' debug data, and the
// mail of the file through the user's mail program.
#pragma once

namespace scryer {

// Part of the library's start.
void ConnectDeveloperReport();

} // namespace scryer
