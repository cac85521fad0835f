// A scratch folder per test, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace fixture {

class ScratchFolder {
public:
    ScratchFolder()
    {
        static int serial = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("report_log_" + std::to_string(std::random_device{}()) + "_" + std::to_string(++serial));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A path in the folder, as the library takes paths.
    std::string File(const std::string& name) const { return (path_ / name).string(); }
    // The folder with its trailing delimiter.
    std::string Folder() const { return (path_ / "").string(); }

private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace fixture
