/*
 * Pure decision functions of the exception processing, with no shared state. Callers supply flags
 * and option values, and these functions return what to do. Only ExceptionId reaches outside this
 * file, to hash the text that ExceptionIdSource assembles.
 */
#include "crash_report/engine/ProcessingRules.h"

#include "crash_report/base/SHash.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace scryer {
namespace {

constexpr uint32_t kWmQuit = 0x0012;

bool Within(uint32_t value, uint32_t low, uint32_t high) { return value >= low && value <= high; }

// The last "\", "/" or ":" ends the folder part. For example, "C:\app\x.exe" gives "x.exe" and
// "C:x.exe" gives "x.exe". A path with none of these separators comes back whole.
std::string FileWithoutFolder(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/:");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool SendingWanted(const SendingState& state)
{
    if (state.mailDelivery == 0 && state.webDelivery == 0)
        return false;
    if (state.reportIsDuplicate)
        return false;
    // With dialog style 0 no dialog asks the user, so the report is sent without a choice.
    return state.dialogStyle == 0 || state.sendReportChosen;
}

bool MustShowSomething(uint8_t outputKind, bool dialogsPossible, bool sendingWanted, SendOptionSet sendOptions,
                       uint8_t dialogStyle)
{
    // Only console output, or dialog output in a program that can show dialogs, can show anything
    // at all. Web output (2) is always false here.
    if (!(outputKind == 1 || (outputKind == 0 && dialogsPossible)))
        return false;
    return (sendingWanted && (sendOptions.Has(SendOption::ShowProgress) || sendOptions.Has(SendOption::Screenshot))) ||
           dialogStyle != 0;
}

uint8_t OutputKind(uint8_t kind, bool webProgram, bool consoleProgram)
{
    // For example, kind 0 in a web program gives 2. Kind 3 gives 0. Kind 1 gives 1 only for a
    // console program, and 0 otherwise.
    if (kind == 2 || (kind == 0 && webProgram))
        return 2;
    if (kind > 1)
        return 0;
    return consoleProgram ? 1 : 0;
}

std::string ExceptionIdSource(const ExceptionIdInputs& inputs)
{
    std::string text = FileWithoutFolder(inputs.mainModuleFile) + " - (" + inputs.mainModuleDescription + ")";
    text += FileWithoutFolder(inputs.exceptionModuleFile) + " - (" + inputs.exceptionModuleDescription + ")";
    text += inputs.className;
    for (const ExceptionIdFrame& frame : inputs.frames)
        text += frame.unit + frame.className + frame.procedure + std::to_string(frame.offset);
    return text;
}

std::string ExceptionId(const ExceptionIdInputs& inputs)
{
    char digits[8];
    // The "%04X" format pads to four digits, so 0x3A becomes "003A". The 8-byte buffer holds those
    // digits and the terminator.
    std::snprintf(digits, sizeof digits, "%04X", unsigned(Crc16(ExceptionIdSource(inputs))));
    return digits;
}

PumpAction ClassifyPumpMessage(uint32_t message)
{
    if (message == kWmQuit)
        return PumpAction::Drop;
    // For example, 0x0100 falls in the second range and beeps, while 0x0103 lies between two
    // ranges and is dispatched.
    if (Within(message, 0x00A1, 0x00A9) || Within(message, 0x0100, 0x0102) || Within(message, 0x0104, 0x0106) ||
        Within(message, 0x0201, 0x0209))
        return PumpAction::Beep;
    return PumpAction::Dispatch;
}

std::string StageText(int32_t stage) { return std::to_string(stage); }

} // namespace scryer
