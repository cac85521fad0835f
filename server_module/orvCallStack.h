// The call-stack log of failed server calls: the stack lines go to a file named by a clock stamp
// in the folder CallStackLog beside the host program, and the caller gets a short reference to it.
#pragma once

#include <string>
#include <vector>

namespace orv {

// Where the call stack of the exception being handled comes from (the crash-report library).
class CallStackProvider {
public:
    virtual ~CallStackProvider() = default;
    // The frames of the exception being handled on the calling thread, one line each.
    virtual std::vector<std::string> CurrentExceptionStack() = 0;
};

// The crash-report library as the module ships it: inactive, no call stacks.
class InactiveCallStackProvider : public CallStackProvider {
public:
    std::vector<std::string> CurrentExceptionStack() override { return {}; }
};

// Replaces the provider (nullptr: the inactive one). The provider must outlive its use.
void SetCallStackProvider(CallStackProvider* provider);

struct StampTime {
    int year, month, day, hour, minute, second, millisecond;
};

class StampClock {
public:
    virtual ~StampClock() = default;
    virtual StampTime Now() = 0;
    virtual void Pause() = 0; // about a millisecond
};

// The local clock.
StampClock& SystemStampClock();

// ddmmyyyyhhnnss and the milliseconds with at least two digits ("05", "45", "123").
std::string FormatCallStackStamp(const StampTime& time);

// The host program's folder + "CallStackLog" + separator.
std::string CallStackLogFolder();

// Saves the lines (CR LF each) to folder + stamp + ".txt" under a name not taken before (up to five
// stamps, waiting for the clock to advance between them). The stamp, or "" when nothing was saved.
std::string SaveCallStackLog(const std::vector<std::string>& lines);
std::string SaveCallStackLog(const std::vector<std::string>& lines, const std::string& folder, StampClock& clock);

// For a failed call: "\r\nCod. " + stamp when the provider yields lines ("\r\nCod. " alone when they
// could not be saved), else "". One call at a time.
std::string GetCallStackText();

// Module end: back to the inactive provider.
void FiniCallStackLog();

namespace platform {
// The system halves (orvCallStack_win.cpp / orvCallStack_posix.cpp).
StampTime LocalTime();
void PauseAboutAMillisecond();
// Creates one folder; true when it exists afterwards (made now or before).
bool MakeFolder(const std::string& path);
enum class CreateResult { Created, Taken, Failed };
// Creates the file with bytes only when no file of that name exists (atomic, also between
// processes); a file that could not be written whole is deleted again.
CreateResult CreateNewFile(const std::string& path, const std::string& bytes);
// The host program's full path, "" when unknown.
std::string HostProgramPath();
} // namespace platform

} // namespace orv
