/*
 * Builds the developer's bug report on Windows. It gathers up to 32 bytes read at the failure
 * address, the date, the OS, the section, the processed exception class, the place of the address
 * and the call stack. These are written as text beside the program under a .log extension. Only
 * when that file is written is the user asked whether to send it. A Yes mails it through the
 * installed source; when that source is missing or fails, a box names the file to send by hand.
 */
#include "crash_report/base/InternalError.h"

#include "crash_report/base/FailureOutput.h"
#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/FileNameText.h"
#include "crash_report/base/MailDate.h"
#include "crash_report/base/ReadableMemory.h"
#include "crash_report/base/WindowsVersion.h"
#include "holm/server/common/runtime/orvDates.h"

#include <windows.h>

namespace scryer {

namespace {

// Where the address lies: from the modules' debug data when the library can tell, else its module.
AddressPlace PlaceOf(uintptr_t address)
{
    AddressPlace place;
    place.Address = address;
    if (const auto named = CurrentInternalErrorSources().placeOf; named && named(address, place))
        return place;
    // When the debug-data source fails, the place is reset before the module lookup, which drops
    // anything the source filled in part.
    place = AddressPlace{};
    place.Address = address;
    HMODULE module = nullptr;
    // The reference count stays unchanged, so no handle has to be released; an address outside any
    // module leaves the base and the file empty.
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(address), &module)) {
        place.ModuleBase = reinterpret_cast<uintptr_t>(module);
        place.ModuleFile = ExtractFileName(ModuleFileName(place.ModuleBase));
    }
    return place;
}

// The calling thread's call stack: the library's scan of the stack when it is at hand, else the
// frame chain.
std::vector<AddressPlace> CurrentStack()
{
    if (const auto scanned = CurrentInternalErrorSources().callStack) {
        std::vector<AddressPlace> stack = scanned();
        // An empty scan falls back to the frame chain.
        if (!stack.empty())
            return stack;
    }
    void* frames[64];
    // Skips the two innermost frames and takes at most 64.
    const USHORT count = RtlCaptureStackBackTrace(2, 64, frames, nullptr);
    std::vector<AddressPlace> stack;
    for (USHORT i = 0; i < count; ++i)
        stack.push_back(PlaceOf(reinterpret_cast<uintptr_t>(frames[i])));
    return stack;
}

std::string ProgramFile()
{
    char path[MAX_PATH * 2] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}

bool WriteBugFile(std::string& path, const std::string& text)
{
    // May rewrite path into the per-user folder when the program's folder cannot take the file;
    // the question and the mail then use that path.
    if (!MakeWritablePath(path, false))
        return false;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const std::string lines = text + "\r\n";
    // Counts as written only when every byte went out.
    const bool ok =
        WriteFile(file, lines.data(), static_cast<DWORD>(lines.size()), &written, nullptr) && written == lines.size();
    CloseHandle(file);
    return ok;
}

} // namespace

void platform::ReportToDeveloper(const std::string& section, const InternalFailure& failure)
{
    uint8_t bytes[32];
    BugReport report;
    // The dump stays empty for a zero address or for memory that cannot be read.
    if (failure.Address && SafeRead(bytes, reinterpret_cast<const void*>(failure.Address), sizeof bytes))
        report.Dump = DumpText(bytes, sizeof bytes);
    report.Date = MailDateText(orv::Now());
    report.Os = WindowsVersionText();
    report.Section = section;
    if (const auto processed = CurrentInternalErrorSources().processedExceptionClass)
        report.LastException = processed();
    report.AddressLine = FormatAddressLine(PlaceOf(failure.Address));
    report.ClassName = failure.ClassName;
    report.Message = failure.Message;
    report.CallStack = FormatCallStackLines(CurrentStack());
    // For "C:\app\prog.exe" this is "C:\app\prog.log".
    std::string path = std::string(ChangeFileExt(ProgramFile(), ".log"));
    if (!WriteBugFile(path, BugText(report)))
        return;
    const std::string question = "Error: '" + failure.Message +
                                 "'\r\n\r\nThis is an internal ScryerLog bug.\r\nDo you want to send the bug "
                                 "information to ScryerLog author?";
    // Any answer but Yes ends the report here.
    if (ShowFailureBox(question, "Probably internal bug", kBoxYesNoStopTopmost) != kAnswerYes)
        return;
    const auto mail = CurrentInternalErrorSources().mailBugFile;
    if (!mail || !mail(path))
        ShowFailureBox("Please send the file \"" + path + "\" to " + kSupportAddress + ".", "Information",
                       kBoxInformation);
}

} // namespace scryer
