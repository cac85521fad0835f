#include "crash_report/report/LogFileLock.h"

#include "holm/server/common/runtime/orvSysErrors.h"

#include <windows.h>

namespace scryer {

struct TLogFileLock::Handle {
    HANDLE mutex = nullptr;
};

std::string LogFileFullPath(const std::string& path)
{
    char full[MAX_PATH * 2] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return length > 0 && length < sizeof full ? std::string(full, length) : path;
}

TLogFileLock::TLogFileLock(const std::string& path, unsigned timeoutMs) : handle_(std::make_unique<Handle>())
{
    const std::string name = LogFileLockName(LogFileFullPath(path));
    handle_->mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    if (!handle_->mutex)
        throw orv::EWriteError("Cannot create the lock of \"" + path + "\". " + orv::SysErrorMessage(GetLastError()));
    // An abandoned lock was left by a writer that died; the log it left is whole or cut, never
    // half-locked, so the lock is taken over.
    const DWORD waited = WaitForSingleObject(handle_->mutex, timeoutMs);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(handle_->mutex);
        throw orv::EWriteError("The log \"" + path + "\" is locked by another writer.");
    }
}

TLogFileLock::~TLogFileLock()
{
    ReleaseMutex(handle_->mutex);
    CloseHandle(handle_->mutex);
}

} // namespace scryer
