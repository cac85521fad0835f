// A file held open so that no one else may read it (Windows share modes); POSIX has no such
// lock, so there it is never held.
#pragma once

#include <string>

class ExclusiveFile {
public:
    explicit ExclusiveFile(const std::string& path);
    ~ExclusiveFile();
    bool Held() const { return held_; }

private:
    void* handle_ = nullptr;
    bool held_ = false;
};
