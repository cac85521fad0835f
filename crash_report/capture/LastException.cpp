/*
 * Keeps the last exception in fixed globals written without a lock, so throw and fault handlers
 * can record it without allocating. Only the report-message override, a std::string, is guarded by
 * a mutex.
 */
#include "crash_report/capture/LastException.h"

#include <cstring>
#include <mutex>

namespace scryer {
namespace {

constexpr size_t kMessageChars = 255;

RememberedException g_call;
const void* g_lastObject = nullptr;
uint32_t g_lastAddress = 0;
char g_lastMessage[kMessageChars + 1] = {};

std::mutex g_overrideLock; // the override is set and read outside handlers only
std::string g_override;

} // namespace

void RememberLastException(const void* object, uint32_t address, bool language, const std::type_info* type,
                           const char* message)
{
    // The call record is replaced on every call, nulls included, while the object and address
    // below keep their last non-zero values.
    g_call = {object, address, language, type};
    if (object) {
        g_lastObject = object;
        if (message) {
            // strncpy leaves a message of 255 or more characters unterminated, so the last byte is
            // set explicitly.
            std::strncpy(g_lastMessage, message, kMessageChars);
            g_lastMessage[kMessageChars] = '\0';
        } else {
            g_lastMessage[0] = '\0';
        }
    }
    if (address)
        g_lastAddress = address;
}

RememberedException LastRememberedCall() { return g_call; }
const void* LastExceptionObject() { return g_lastObject; }
uint32_t LastExceptionAddress() { return g_lastAddress; }
std::string LastExceptionMessage() { return g_lastMessage; }

void SetReportMessageOverride(const std::string& text)
{
    std::lock_guard<std::mutex> guard(g_overrideLock);
    g_override = text;
}

std::string ReportMessageText(const std::string& message)
{
    std::lock_guard<std::mutex> guard(g_overrideLock);
    // An empty override means none is set.
    return g_override.empty() ? message : g_override;
}

} // namespace scryer
