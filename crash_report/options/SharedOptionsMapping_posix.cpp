// Native stand-in: a table inside the process, so that the options' publish and fetch can be
// tested without Windows.
#include "crash_report/options/SharedOptionsMapping.h"

#include <map>
#include <mutex>

namespace scryer {
namespace {

std::mutex g_lock;
std::map<uint32_t, std::string> g_table;
bool g_published = false;
uint32_t g_ownModule = 0;

} // namespace

bool PublishSharedOptions(uint32_t moduleHandle, const std::string& data)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_published)
        g_table.erase(g_ownModule);
    g_table[moduleHandle] = data;
    g_published = true;
    g_ownModule = moduleHandle;
    return true;
}

bool FetchSharedOptions(uint32_t moduleHandle, std::string& data)
{
    std::lock_guard<std::mutex> hold(g_lock);
    const auto found = g_table.find(moduleHandle);
    if (found == g_table.end())
        return false;
    data = found->second;
    return true;
}

void CloseSharedOptions()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_published)
        g_table.erase(g_ownModule);
    g_published = false;
}

} // namespace scryer
