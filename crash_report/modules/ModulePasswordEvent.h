// The password request a module exports for its data: "ScryerLog_PasswordRequestEventEx"
// (exception record, password buffer, maximum length) or else "ScryerLog_PasswordRequestEvent"
// (password buffer, maximum length), both __stdcall. The buffer holds a zero-terminated text of at
// most 255 characters; it comes in with the current password and goes out with the answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace scryer {

inline constexpr size_t kMaxPasswordLength = 255;

// The module's answer; none when it exports neither event (or where modules export nothing).
std::optional<std::string> AskModulePasswordEvent(uint32_t handle, const std::string& current,
                                                  const void* exceptionRecord);

} // namespace scryer
