// Handle and file streams over Win32 file handles, and large memory blocks (on the heap here).
#include "holm/server/common/runtime/orvClasses.h"

#include "holm/server/common/runtime/orvSysUtils.h"

#include <cstdlib>
#include <windows.h>

namespace orv {

// Large pages need a privilege here and blocks cannot be remapped: large blocks stay on the heap.
uint8_t* MemoryStream::GrowLargeBlock(uint8_t* block, size_t, size_t capacity)
{
    // The capacities are not needed here: realloc keeps the contents and frees the old block
    // itself. It returns null with the block untouched on failure, as Reserve expects.
    return static_cast<uint8_t*>(std::realloc(block, capacity));
}

void MemoryStream::FreeLargeBlock(uint8_t* block, size_t) { std::free(block); }

HandleStream::Handle HandleStream::InvalidHandle() { return INVALID_HANDLE_VALUE; }

// A failed ReadFile reports 0 bytes, which ReadBuffer raises as a short read.
int32_t HandleStream::Read(void* buffer, int32_t count)
{
    DWORD done = 0;
    if (count <= 0 || !ReadFile(handle_, buffer, static_cast<DWORD>(count), &done, nullptr))
        return 0;
    return static_cast<int32_t>(done);
}

int32_t HandleStream::Write(const void* buffer, int32_t count)
{
    DWORD done = 0;
    if (count <= 0 || !WriteFile(handle_, buffer, static_cast<DWORD>(count), &done, nullptr))
        return 0;
    return static_cast<int32_t>(done);
}

// SeekOrigin's values 0, 1 and 2 equal Win32's FILE_BEGIN, FILE_CURRENT and FILE_END, so the cast
// passes them through; failure returns -1.
int64_t HandleStream::Seek(int64_t offset, SeekOrigin origin)
{
    LARGE_INTEGER distance, result;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(handle_, distance, &result, static_cast<DWORD>(origin)))
        return -1;
    return result.QuadPart;
}

// SetEndOfFile cuts the file at the file pointer, so the pointer moves to newSize first. An
// earlier position is then restored, while one beyond the new end stays at newSize.
void HandleStream::SetSize(int64_t newSize)
{
    int64_t position = Position();
    Seek(newSize, SeekOrigin::Beginning);
    if (!SetEndOfFile(handle_))
        RaiseLastOSError();
    if (position < newSize)
        Seek(position, SeekOrigin::Beginning);
}

void HandleStream::CloseHandle()
{
    if (handle_ != InvalidHandle())
        ::CloseHandle(handle_);
    handle_ = InvalidHandle();
}

FileStream::FileStream(const std::string& fileName, uint32_t mode) : fileName_(fileName)
{
    static const DWORD access[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    // Indexed by the sharing nibble: compat and exclusive share nothing, deny-write shares
    // reading, deny-read shares writing, and deny-none shares both.
    static const DWORD share[5] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
    HANDLE h;
    // fmCreate is tested first because both its nibbles read as 0, which would otherwise open an
    // existing file read-only with no sharing.
    if (mode == fmCreate) {
        h = CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        // Example: fmOpenRead | fmShareDenyNone is 0x40, so a = 0 and s = 4, which gives read
        // access with both kinds of sharing.
        uint32_t a = mode & 3, s = (mode >> 4) & 15;
        if (a > 2 || s > 4)
            throw EStreamError("Invalid file mode");
        h = CreateFileA(fileName.c_str(), access[a], share[s], nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE)
        RaiseLastOSError();
    SetHandle(h);
}

} // namespace orv
