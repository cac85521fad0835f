// What the leak tests under Wine share: reading the report a module wrote, finding a marked
// source line, and calling a test module's exports.
#pragma once

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace leaktest {

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The line number of the first line of `source` that holds `marker`; -1 when none does.
inline int MarkerLine(const std::string& source, const char* marker)
{
    std::ifstream in(source);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        if (line.find(marker) != std::string::npos)
            return n;
    return -1;
}

template <class F> F Export(HMODULE module, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace leaktest
