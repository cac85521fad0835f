// Native stand-in: the kernel copies on our behalf and reports unmapped pages instead of faulting.
#include "crash_report/base/ReadableMemory.h"

#include <sys/uio.h>
#include <unistd.h>

namespace scryer {
namespace {

size_t PageSize()
{
    // The page size is asked once and kept for every later probe.
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

} // namespace

bool SafeRead(void* target, const void* address, size_t length)
{
    if (length == 0)
        return true;
    iovec local{target, length};
    iovec remote{const_cast<void*>(address), length};
    // process_vm_readv on this process's own id copies through the kernel; a partial count, such
    // as a page unmapped midway, counts as failure.
    return process_vm_readv(getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
}

size_t ReadableBytes(const void* address, size_t length)
{
    auto at = reinterpret_cast<uintptr_t>(address);
    size_t counted = 0;
    char probe;
    while (counted < length) {
        // One byte is probed per page, and a readable byte counts the rest of its page. Example:
        // pages of 4096, address 0x1FF0 and length 100 count 16 bytes up to 0x2000, and a failing
        // probe there returns 16.
        if (!SafeRead(&probe, reinterpret_cast<const void*>(at), 1))
            break;
        const uintptr_t pageEnd = (at / PageSize() + 1) * PageSize();
        counted += pageEnd - at;
        at = pageEnd;
    }
    // The last page counted may reach past length, hence the clamp.
    return counted < length ? counted : length;
}

} // namespace scryer
