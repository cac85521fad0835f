/*
 * Keeps the last library warning (code and text) under a mutex, so any thread can report one and
 * the delivery and report can read it back. The address of the exception being handled sits in an
 * atomic that the warning line prints. ReportFailure turns the exception in flight into a text and
 * passes it to ReportLibraryWarning. That function stores the warning, writes a debugger line and,
 * for the SMTP through tracker codes while the sending dialog is open, shows a box.
 * ResetLibraryWarning puts the pair back to eeNone and "".
 */
#include "crash_report/base/LibraryWarning.h"

#include "crash_report/base/FailureOutput.h"

#include "holm/server/common/runtime/orvNumbers.h"

#include <atomic>
#include <exception>
#include <mutex>

namespace scryer {

namespace {

std::mutex gWarningLock;
TScryerLogErrorCode gCode = eeNone;
std::string gText;
std::atomic<uintptr_t> gExceptionAddress{0};

} // namespace

const char* ErrorCodeName(TScryerLogErrorCode code)
{
    static const char* const names[] = {
        "eeNone",           "eeShowError",    "eeLogError",      "eeEmailMAPIError", "eeEmailShellError",
        "eeEmailSMTPError", "eeWebHTTPError", "eeWebHTTPSError", "eeWebFTPError",    "eeWebTrakerError"};
    // The range test guards the table index: a value cast into the enum outside 0..9 gives ""
    // instead of reading past the table.
    return code >= eeNone && code <= eeWebTrakerError ? names[code] : "";
}

void SetCurrentExceptionAddress(uintptr_t address) { gExceptionAddress = address; }
uintptr_t CurrentExceptionAddress() { return gExceptionAddress; }

void ReportLibraryWarning(TScryerLogErrorCode code, const std::string& text)
{
    {
        // The lock is held only while storing, so the debugger line and the modal box below run
        // without blocking readers of the last warning.
        std::lock_guard<std::mutex> lock(gWarningLock);
        gCode = code;
        gText = text;
    }
    // The address is cut to 32 bits and printed as eight hex digits, e.g. 0x401A2C becomes
    // "00401A2C".
    WriteDebuggerLine(std::string("[WARNING] - Code: ") + ErrorCodeName(code) +
                      " - Address: " + orv::IntToHex(static_cast<uint32_t>(CurrentExceptionAddress()), 8) +
                      " - Message: \"" + text + "\"");
    if (code >= eeEmailSMTPError && code <= eeWebTrakerError && SendingDialogOpen())
        ShowFailureBox(text, "Error.", kBoxWarningSending);
}

void ReportFailure(TScryerLogErrorCode code, const std::string& context)
{
    std::string text = "General '" + context + "' error.";
    // Outside a handler current_exception is null and the "General" text stays; an exception not
    // derived from std::exception lands in catch (...) and keeps it too.
    if (auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            text = "[" + context + "] " + e.what();
        } catch (...) {
        }
    }
    ReportLibraryWarning(code, text);
}

void ResetLibraryWarning()
{
    std::lock_guard<std::mutex> lock(gWarningLock);
    gCode = eeNone;
    gText.clear();
}

TScryerLogErrorCode LastWarningCode()
{
    std::lock_guard<std::mutex> lock(gWarningLock);
    return gCode;
}

std::string LastWarningText()
{
    std::lock_guard<std::mutex> lock(gWarningLock);
    return gText;
}

} // namespace scryer
