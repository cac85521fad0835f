// The decisions of the exception processing that depend on values alone: whether a report is sent,
// whether anything is shown, where the output goes, the exception ID, what the waiting thread does
// with each message it pumps, and the page a web program shows.
#pragma once

#include "crash_report/options/OptionBits.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

struct SendingState {
    uint8_t mailDelivery = 0;
    uint8_t webDelivery = 0;
    uint8_t dialogStyle = 0;
    bool reportIsDuplicate = false;
    bool sendReportChosen = false;
};

// False without a delivery, for a duplicate report, or when a dialog is configured and the user did
// not choose to send.
bool SendingWanted(const SendingState& state);

// outputKind as OutputKind gives it (0 dialogs, 1 console, 2 web); dialogsPossible: the program can
// show dialogs at all.
bool MustShowSomething(uint8_t outputKind, bool dialogsPossible, bool sendingWanted, SendOptionSet sendOptions,
                       uint8_t dialogStyle);

// 0 dialogs, 1 console, 2 web, for the dispatcher's output kind.
uint8_t OutputKind(uint8_t kind, bool webProgram, bool consoleProgram);

// A frame of the raising thread that the exception ID counts (line-level entries only).
struct ExceptionIdFrame {
    std::string unit, className, procedure;
    int32_t offset = 0;
};

struct ExceptionIdInputs {
    std::string mainModuleFile, mainModuleDescription;
    std::string exceptionModuleFile, exceptionModuleDescription;
    std::string className;
    std::vector<ExceptionIdFrame> frames;
};

// The text the ID is computed over. Module files count without their folders: the same fault has
// the same ID wherever the program is installed.
std::string ExceptionIdSource(const ExceptionIdInputs& inputs);
// CRC-16 of that text as four upper-case hexadecimal digits.
std::string ExceptionId(const ExceptionIdInputs& inputs);

// What the waiting thread does with a message it takes from the queue.
enum class PumpAction {
    Drop,     // WM_QUIT: kept aside and posted again after the wait
    Beep,     // input the user aims at the program while the report is up: refused
    Dispatch, // everything else (painting, timers, posted work)
};
PumpAction ClassifyPumpMessage(uint32_t message);
constexpr int kPumpMessagesPerRound = 11;

// Names of ProcessingStage values, for internal-failure reports: the decimal number.
std::string StageText(int32_t stage);

} // namespace scryer
