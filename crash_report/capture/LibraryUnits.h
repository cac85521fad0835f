// The source files the library is built from, by file name (the build lists them): address naming
// shows the library's own frames as their module alone, since they are not the program's.
#pragma once

#include <string>
#include <vector>

namespace scryer {

// Sorted without regard to case (LessText), as address naming compares them.
const std::vector<std::string>& LibraryUnitNames();

} // namespace scryer
