// A Windows path as seen from a folder.
#pragma once

#include <string>
#include <string_view>

namespace scryer {

// `file` relative to `folder` ("..\" for each folder step up), compared without letter case;
// `file` itself when they lie on different drives.
std::string RelativePathFrom(std::string_view folder, std::string_view file);

} // namespace scryer
