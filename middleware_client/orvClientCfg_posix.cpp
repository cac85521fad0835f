// The client's settings natively: no registry; the program's folder from the running executable.
#include "middleware_client/orvClientCfg.h"

#include <filesystem>

namespace orv {

std::unique_ptr<SettingsSource> OpenRegistrySettings(const std::string&) { return nullptr; }

std::string ProgramFolder()
{
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
}

} // namespace orv
