// The values a report's header shows about the program, the exception, the user, the active
// window, the computer, the system and the network (options/ReportFields.h puts each in its row).
// The exception's ID, count, status and note are not gathered here. The parameters and the user's
// values are personal data that travel in reports.
#pragma once

#include "crash_report/modules/ScryerModulesList.h"
#include "holm/server/common/runtime/orvDates.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

// What the exception processing knows when the report is built.
struct EnvironmentInputs {
    orv::DateTime startTime = 0; // the library's start
    orv::DateTime exceptionTime = 0;
    uint32_t exceptionAddress = 0;
    bool validObject = false;   // false: "Unknown exception type"
    bool baseException = false; // false: "Unknown error message."
    std::string className;
    std::string message;
    bool accessViolation = false; // an OS access violation with its two parameters
    uint32_t accessKind = 0;
    uint32_t dataAddress = 0;
    std::string controlClass, controlText; // captured when the exception was notified
    std::string email;
    bool hostMode = false;   // the program file stands for the main module
    uint32_t mainModule = 0; // the module carrying the library
    std::vector<std::string> parameters;
    // The record of the module that holds the exception address, as the processing named it; when
    // null, looked up in `modules`.
    const TScryerModuleInfo* exceptionModule = nullptr;
    TScryerModulesList* modules = nullptr;
};

struct EnvironmentValues {
    // 1 program
    std::string startDate, nameDescription, versionNumber, parameters, compilationDate, upTime;
    // 2 exception
    std::string exceptionDate, address, moduleName, moduleVersion, type, message;
    // 3 user
    std::string userId, userName, email, company, privileges;
    // 4 active window
    std::string formClass, formText, controlClass, controlText;
    // 5 computer
    std::string computerName, totalMemory, freeMemory, totalDisk, freeDisk, systemUpTime, processor, displayMode,
        displayDpi, videoCard, printer;
    // 6 operating system
    std::string osType, osBuild, osUpdate, language, charset;
    // 7 network
    std::string dhcp, ipAddress, submask, gateway, dns1, dns2;
};

// Gathers every value from the live system (the entry points looked up at the library's start).
// A value that cannot be obtained stays empty or takes its fixed text.
EnvironmentValues CollectEnvironmentValues(const EnvironmentInputs& inputs);

// The foreground window's caption, read without messaging its thread where the system allows it,
// else with a short time-out, so a blocked or suspended window thread cannot hang the report.
std::string ForegroundWindowText();

} // namespace scryer
