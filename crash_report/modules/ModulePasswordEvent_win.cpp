/*
 * Calls the module's exported password event with the current password in a fixed buffer, and
 * returns whatever text the module leaves in it.
 */
#include "crash_report/modules/ModulePasswordEvent.h"

#include <windows.h>

#include <cstring>

namespace scryer {

namespace {

using PasswordEventEx = void(__stdcall*)(const void* record, char* password, int32_t maxLength);
using PasswordEvent = void(__stdcall*)(char* password, int32_t maxLength);

template <class T> T Export(HMODULE module, const char* name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

std::optional<std::string> AskModulePasswordEvent(uint32_t handle, const std::string& current,
                                                  const void* exceptionRecord)
{
    const HMODULE module = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(handle));
    const auto eventEx = Export<PasswordEventEx>(module, "ScryerLog_PasswordRequestEventEx");
    // The plain event is looked up only when the extended one is missing, so a module exporting
    // both is called once, with the exception record.
    const auto event = eventEx ? nullptr : Export<PasswordEvent>(module, "ScryerLog_PasswordRequestEvent");
    if (!eventEx && !event)
        return std::nullopt;
    char buffer[kMaxPasswordLength + 1] = {};
    // The buffer starts zeroed, so a 300-character password arrives as its first 255 characters,
    // still terminated.
    std::memcpy(buffer, current.data(), std::min(current.size(), kMaxPasswordLength));
    if (eventEx)
        eventEx(exceptionRecord, buffer, int32_t(kMaxPasswordLength));
    else
        event(buffer, int32_t(kMaxPasswordLength));
    buffer[kMaxPasswordLength] = '\0'; // whatever the module wrote, the text ends in the buffer
    // The answer ends at the first zero byte the module left.
    return std::string(buffer);
}

} // namespace scryer
