// Serialises the read-modify-rewrite of one report log across threads and processes: every writer
// holds the lock named after the log's full path from opening the log until it is closed, so two
// processes appending at once do not lose each other's reports.
#pragma once

#include <memory>
#include <string>

namespace scryer {

// "ScryerLogSLF_" and the MD5 of the upper-cased full path in hexadecimal.
std::string LogFileLockName(const std::string& fullPath);

class TLogFileLock {
public:
    // Waits up to `timeoutMs` for the lock of `path`; raises EWriteError when it is not had.
    TLogFileLock(const std::string& path, unsigned timeoutMs);
    ~TLogFileLock();
    TLogFileLock(const TLogFileLock&) = delete;
    TLogFileLock& operator=(const TLogFileLock&) = delete;

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

// The full path of `path` as the system resolves it (the name the lock goes by).
std::string LogFileFullPath(const std::string& path);

} // namespace scryer
