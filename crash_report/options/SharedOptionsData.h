// The bytes a module publishes for the other modules of its process: a byte 1, then the options
// stream in this library's layout.
#pragma once

#include <string>
#include <string_view>

namespace scryer {

class TScryerModuleOptions;

std::string SharedOptionsData(const TScryerModuleOptions& options);
// Reads published bytes into `options` (untouched unless they are whole and well-formed).
bool ReadSharedOptionsData(std::string_view data, TScryerModuleOptions& options);

} // namespace scryer
