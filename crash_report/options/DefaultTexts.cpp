/*
 * Defines the two string tables the header declares. DefaultTexts expands the header's text list
 * so that each entry lands at the index of its id, and ReportVariables lists each substitution
 * variable as a name, a bar and a description.
 */
#include "crash_report/options/DefaultTexts.h"

namespace scryer {

// Each expansion emits only the text and a comma, so the array follows the list's row order, and
// the bound comes from the same list.
const char* const DefaultTexts[kTextCount] = {
#define SCRYER_DEFAULT_TEXT(id, text) text,
    SCRYER_DEFAULT_TEXTS(SCRYER_DEFAULT_TEXT)
#undef SCRYER_DEFAULT_TEXT
};

// The 26 entries exactly fill kReportVariableCount. One more fails to compile, and one fewer
// leaves a null pointer at the end.
const char* const ReportVariables[kReportVariableCount] = {
    "_BugReport | Full error report",
    "_ExceptModuleDesc | Description of the module that raised the exception",
    "_ExceptModuleName | Name of the module that raised the exception",
    "_ExceptModuleVer | Version of the module that raised the exception",
    "_ExceptMsg | Exception message",
    "_LineBreak | Line break",
    "_MainModuleDesc | Description of the main module",
    "_MainModuleName | Name of the main module",
    "_MainModuleVer | Version of the main module",
    "AllUsersProfile | Folder of the profile shared by all users",
    "AppData | Application data folder of the user",
    "CD | Current folder",
    "ComputerName | Name of the computer",
    "Date | Current date",
    "HomeDrive | Drive of the user's home folder",
    "HomePath | Path of the user's home folder",
    "ProgramFiles | Program files folder",
    "SystemDrive | Drive of the system",
    "SystemRoot | Windows folder",
    "Temp | Temporary folder",
    "Time | Current time",
    "Tmp | Temporary folder",
    "UserDomain | Domain of the user",
    "UserName | Name of the user",
    "UserProfile | Profile folder of the user",
    "WinDir | Windows folder",
};

} // namespace scryer
