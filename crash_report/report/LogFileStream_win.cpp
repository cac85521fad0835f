/*
 * Implements the Windows side of the log file. Every handle is opened sharing read, write and
 * delete, so other processes may keep reading, rewriting or replacing the log meanwhile.
 * WinLogFile owns a handle from OpenLogFileStream and reads it whole. WriteWhole is the common
 * write path for WriteWholeFile. After each failure, the last error is preserved for
 * LastFileFailure.
 */
#include "crash_report/report/LogFileStream.h"

#include "holm/server/common/runtime/orvSysErrors.h"

#include <windows.h>

#include <algorithm>

namespace scryer {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;


class WinLogFile final : public TLogFileStream {
public:
    WinLogFile(HANDLE file, std::string path) : file_(file), path_(std::move(path)) {}
    ~WinLogFile() override { CloseHandle(file_); }

    std::string ReadAll() override
    {
        std::string bytes;
        // Rewinds first, so ReadAll returns the whole file wherever earlier reads left the file
        // pointer.
        if (SetFilePointer(file_, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
            throw orv::EReadError(LastFileFailure("Cannot read file", path_));
        char buffer[65536];
        for (;;) {
            DWORD got = 0;
            // Reads until ReadFile succeeds with zero bytes, which marks the end of the file.
            if (!ReadFile(file_, buffer, sizeof buffer, &got, nullptr))
                throw orv::EReadError(LastFileFailure("Cannot read file", path_));
            if (got == 0)
                return bytes;
            bytes.append(buffer, got);
        }
    }

private:
    HANDLE file_;
    std::string path_;
};

// Writes bytes from the file's start and cuts it after them; false on failure (the last error
// tells why).
bool WriteWhole(HANDLE file, std::string_view bytes)
{
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return false;
    for (size_t done = 0; done < bytes.size();) {
        // Writes at most 1 MiB per call so each count fits a DWORD. For example, 2.5 MiB takes
        // three calls of 1 MiB, 1 MiB and 0.5 MiB.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD put = 0;
        // A write reporting zero bytes counts as failure, so the loop cannot spin without
        // progress.
        if (!WriteFile(file, bytes.data() + done, chunk, &put, nullptr) || put == 0)
            return false;
        done += put;
    }
    // SetEndOfFile cuts off whatever old content lay past the new bytes. FlushFileBuffers pushes
    // them to the disk before success is returned.
    return SetEndOfFile(file) && FlushFileBuffers(file);
}

} // namespace

bool LogFileExists(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::unique_ptr<TLogFileStream> OpenLogFileStream(const std::string& path, bool readOnly)
{
    HANDLE file = CreateFileA(path.c_str(), readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw orv::EReadError(LastFileFailure("Cannot open file", path));
    return std::make_unique<WinLogFile>(file, path);
}

std::string LastFileFailure(const char* what, const std::string& path)
{
    return std::string(what) + " \"" + path + "\". " + orv::SysErrorMessage(GetLastError());
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, bool create)
{
    // CREATE_ALWAYS empties an existing file or makes a new one. OPEN_ALWAYS keeps the existing
    // content, which WriteWhole overwrites and cuts.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, create ? CREATE_ALWAYS : OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool written = WriteWhole(file, bytes);
    // CloseHandle may change the last error, so the write's error is saved and restored for
    // LastFileFailure.
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return written;
}

bool ReplaceWithFile(const std::string& from, const std::string& to)
{
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move has reached the disk.
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

} // namespace scryer
