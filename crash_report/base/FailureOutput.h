// Where the library's own failure and warning messages go: the debugger output and message boxes.
// Tests put their own receivers in place so that nothing reaches a real desktop.
#pragma once

#include <cstdint>
#include <string>

namespace scryer {

// Message-box answers and flags the failure handling uses (the system's values).
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;
constexpr uint32_t kBoxYesNoStopTopmost = 0x4 | 0x10 | 0x2000 | 0x40000; // yes/no, stop, task-modal, top-most
constexpr uint32_t kBoxInformation = 0x40;
constexpr uint32_t kBoxWarningSending = 0x242010;

struct FailureOutputReceivers {
    void (*DebuggerLine)(const std::string& line) = nullptr;
    int (*MessageBox)(const std::string& text, const std::string& caption, uint32_t flags) = nullptr;
    bool (*DeveloperPresent)() = nullptr;
};

// A seam: a test replaces the receivers (null: back to the system's debugger output and message
// boxes).
void SetFailureOutputReceivers(const FailureOutputReceivers* receivers);

void WriteDebuggerLine(const std::string& line);
int ShowFailureBox(const std::string& text, const std::string& caption, uint32_t flags);
// A developer is at hand to read a bug file: a debugger is attached.
bool DeveloperPresent();

// Whether the sending-progress dialog is open: set by that dialog, read by the warnings.
void SetSendingDialogOpen(bool open);
bool SendingDialogOpen();

namespace platform {
void DebuggerLine(const std::string& line);
int FailureBox(const std::string& text, const std::string& caption, uint32_t flags);
bool DebuggerAttached();
} // namespace platform

} // namespace scryer
