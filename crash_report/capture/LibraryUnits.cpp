#include "crash_report/capture/LibraryUnits.h"

#include "crash_report/base/TextHelpers.h"

#include <algorithm>
#include <cstddef>

namespace scryer {

// Written by the build (crash_report/CMakeLists.txt): every source and header file of the library.
extern const char* const kLibraryUnitFiles[];
extern const size_t kLibraryUnitFileCount;

const std::vector<std::string>& LibraryUnitNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list(kLibraryUnitFiles, kLibraryUnitFiles + kLibraryUnitFileCount);
        std::sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) { return LessText(a, b); });
        return list;
    }();
    return names;
}

} // namespace scryer
