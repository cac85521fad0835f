/*
 * Keeps one process-wide copy of the last page, guarded by a mutex. A null buffer stores an empty
 * page, whatever count says.
 */
#include "crash_report/engine/LastHtmlPage.h"

#include <mutex>

namespace scryer {
namespace {

std::mutex gLock;
std::string gPage;

} // namespace

void SetLastHtmlPage(const void* bytes, size_t count)
{
    std::lock_guard<std::mutex> lock(gLock);
    gPage.assign(static_cast<const char*>(bytes), bytes ? count : 0);
}

std::string LastHtmlPage()
{
    std::lock_guard<std::mutex> lock(gLock);
    return gPage;
}

} // namespace scryer
