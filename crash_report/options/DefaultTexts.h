// The library's built-in English texts with the ids that name them, and the substitution variables
// offered to whoever customises the texts.
#pragma once

#include <cstddef>

namespace scryer {

// X(id, default text), in index order: the order of the options stream. Index 153 is reserved
// and empty.
#define SCRYER_DEFAULT_TEXTS(X)                                                                                        \
    /*   0 */ X(Information, "Information.")                                                                           \
    /*   1 */ X(Question, "Question.")                                                                                 \
    /*   2 */ X(Error, "Error.")                                                                                       \
    /*   3 */ X(ErrorOccurred, "Error occurred")                                                                       \
    /*   4 */ X(ErrorExplanation, "An error has occurred during program execution.\r\n"                                \
                                  "Please read the following information for further details.")                        \
    /*   5 */ X(General, "General")                                                                                    \
    /*   6 */ X(GeneralInformation, "General Information")                                                             \
    /*   7 */ X(CallStack, "Call Stack")                                                                               \
    /*   8 */ X(CallStackInformation, "Call Stack Information")                                                        \
    /*   9 */ X(Modules, "Modules")                                                                                    \
    /*  10 */ X(ModulesInformation, "Modules Information")                                                             \
    /*  11 */ X(Processes, "Processes")                                                                                \
    /*  12 */ X(ProcessesInformation, "Processes Information")                                                         \
    /*  13 */ X(Assembler, "Assembler")                                                                                \
    /*  14 */ X(AssemblerInformation, "Assembler Information")                                                         \
    /*  15 */ X(Cpu, "CPU")                                                                                            \
    /*  16 */ X(CpuInformation, "CPU Information")                                                                     \
    /*  17 */ X(OkButton, "&OK")                                                                                       \
    /*  18 */ X(TerminateButton, "&Terminate")                                                                         \
    /*  19 */ X(RestartButton, "&Restart")                                                                             \
    /*  20 */ X(DetailsButton, "&Details")                                                                             \
    /*  21 */ X(HelpButton, "&Help")                                                                                   \
    /*  22 */ X(SendCheckBox, "&Send this error via Internet")                                                         \
    /*  23 */ X(ScreenshotCheckBox, "&Attach a Screenshot image")                                                      \
    /*  24 */ X(ClipboardCheckBox, "&Copy to Clipboard")                                                               \
    /*  25 */ X(SupportLink, "Go to the Support Page")                                                                 \
    /*  26 */ X(EncounteredProblem, "The application has encountered a problem. We are sorry for the inconvenience.")  \
    /*  27 */ X(RestartApplication, "Restart application.")                                                            \
    /*  28 */ X(TerminateApplication, "Terminate application.")                                                        \
    /*  29 */ X(TellUsAboutProblem, "Please tell us about this problem.")                                              \
    /*  30 */ X(ReportCreated, "We have created an error report that you can send to us. We will "                     \
                               "treat this report as confidential and anonymous.")                                     \
    /*  31 */ X(SeeReportData, "To see what data the error report contains,")                                          \
    /*  32 */ X(ClickHere, "click here.")                                                                              \
    /*  33 */ X(WhatWereYouDoing, "What were you doing when the problem happened (optional)?")                         \
    /*  34 */ X(EmailAddressLabel, "Email address (optional):")                                                        \
    /*  35 */ X(SendReportButton, "&Send Error Report")                                                                \
    /*  36 */ X(DontSendButton, "&Don't Send")                                                                         \
    /*  37 */ X(ApplicationGroup, "Application")                                                                       \
    /*  38 */ X(AppStartDate, "Start Date")                                                                            \
    /*  39 */ X(AppNameDescription, "Name/Description")                                                                \
    /*  40 */ X(AppVersionNumber, "Version Number")                                                                    \
    /*  41 */ X(AppParameters, "Parameters")                                                                           \
    /*  42 */ X(AppCompilationDate, "Compilation Date")                                                                \
    /*  43 */ X(AppUpTime, "Up Time")                                                                                  \
    /*  44 */ X(ExceptionGroup, "Exception")                                                                           \
    /*  45 */ X(ExceptionDate, "Date")                                                                                 \
    /*  46 */ X(ExceptionAddress, "Address")                                                                           \
    /*  47 */ X(ExceptionModuleName, "Module Name")                                                                    \
    /*  48 */ X(ExceptionModuleVersion, "Module Version")                                                              \
    /*  49 */ X(ExceptionType, "Type")                                                                                 \
    /*  50 */ X(ExceptionMessage, "Message")                                                                           \
    /*  51 */ X(ExceptionId, "ID")                                                                                     \
    /*  52 */ X(ExceptionCount, "Count")                                                                               \
    /*  53 */ X(ExceptionStatus, "Status")                                                                             \
    /*  54 */ X(ExceptionNote, "Note")                                                                                 \
    /*  55 */ X(UserGroup, "User")                                                                                     \
    /*  56 */ X(UserId, "ID")                                                                                          \
    /*  57 */ X(UserName, "Name")                                                                                      \
    /*  58 */ X(UserEmail, "Email")                                                                                    \
    /*  59 */ X(UserCompany, "Company")                                                                                \
    /*  60 */ X(UserPrivileges, "Privileges")                                                                          \
    /*  61 */ X(ActiveControlsGroup, "Active Controls")                                                                \
    /*  62 */ X(FormClass, "Form Class")                                                                               \
    /*  63 */ X(FormText, "Form Text")                                                                                 \
    /*  64 */ X(ControlClass, "Control Class")                                                                         \
    /*  65 */ X(ControlText, "Control Text")                                                                           \
    /*  66 */ X(ComputerGroup, "Computer")                                                                             \
    /*  67 */ X(ComputerName, "Name")                                                                                  \
    /*  68 */ X(TotalMemory, "Total Memory")                                                                           \
    /*  69 */ X(FreeMemory, "Free Memory")                                                                             \
    /*  70 */ X(TotalDisk, "Total Disk")                                                                               \
    /*  71 */ X(FreeDisk, "Free Disk")                                                                                 \
    /*  72 */ X(SystemUpTime, "System Up Time")                                                                        \
    /*  73 */ X(Processor, "Processor")                                                                                \
    /*  74 */ X(DisplayMode, "Display Mode")                                                                           \
    /*  75 */ X(DisplayDpi, "Display DPI")                                                                             \
    /*  76 */ X(VideoCard, "Video Card")                                                                               \
    /*  77 */ X(Printer, "Printer")                                                                                    \
    /*  78 */ X(OperatingSystemGroup, "Operating System")                                                              \
    /*  79 */ X(OsType, "Type")                                                                                        \
    /*  80 */ X(OsBuild, "Build #")                                                                                    \
    /*  81 */ X(OsUpdate, "Update")                                                                                    \
    /*  82 */ X(OsLanguage, "Language")                                                                                \
    /*  83 */ X(OsCharset, "Charset")                                                                                  \
    /*  84 */ X(NetworkGroup, "Network")                                                                               \
    /*  85 */ X(IpAddress, "IP Address")                                                                               \
    /*  86 */ X(Submask, "Submask")                                                                                    \
    /*  87 */ X(Gateway, "Gateway")                                                                                    \
    /*  88 */ X(Dns1, "DNS 1")                                                                                         \
    /*  89 */ X(Dns2, "DNS 2")                                                                                         \
    /*  90 */ X(Dhcp, "DHCP")                                                                                          \
    /*  91 */ X(CustomInformation, "Custom Information")                                                               \
    /*  92 */ X(StackAddressColumn, "Address")                                                                         \
    /*  93 */ X(StackModuleColumn, "Module")                                                                           \
    /*  94 */ X(StackUnitColumn, "Unit")                                                                               \
    /*  95 */ X(StackClassColumn, "Class")                                                                             \
    /*  96 */ X(StackProcedureColumn, "Procedure/Method")                                                              \
    /*  97 */ X(StackLineColumn, "Line")                                                                               \
    /*  98 */ X(MainThread, "Main")                                                                                    \
    /*  99 */ X(ExceptionThread, "Exception Thread")                                                                   \
    /* 100 */ X(RunningThread, "Running Thread")                                                                       \
    /* 101 */ X(CallingThread, "Calling Thread")                                                                       \
    /* 102 */ X(ThreadId, "ID")                                                                                        \
    /* 103 */ X(ThreadPriority, "Priority")                                                                            \
    /* 104 */ X(ThreadClass, "Class")                                                                                  \
    /* 105 */ X(MemoryLeak, "Memory Leak")                                                                             \
    /* 106 */ X(LeakData, "Data")                                                                                      \
    /* 107 */ X(LeakType, "Type")                                                                                      \
    /* 108 */ X(LeakTotalSize, "Total size")                                                                           \
    /* 109 */ X(LeakCount, "Count")                                                                                    \
    /* 110 */ X(SendTitle, "Send.")                                                                                    \
    /* 111 */ X(ProgressMessage, "Message")                                                                            \
    /* 112 */ X(ResolvingDns, "Resolving DNS...")                                                                      \
    /* 113 */ X(LoggingIn, "Login...")                                                                                 \
    /* 114 */ X(ConnectingServer, "Connecting with server...")                                                         \
    /* 115 */ X(ConnectedServer, "Connected with server.")                                                             \
    /* 116 */ X(SendingMessage, "Sending message...")                                                                  \
    /* 117 */ X(MessageSent, "Message sent.")                                                                          \
    /* 118 */ X(SelectProject, "Select project...")                                                                    \
    /* 119 */ X(Searching, "Searching...")                                                                             \
    /* 120 */ X(Modifying, "Modifying...")                                                                             \
    /* 121 */ X(Disconnecting, "Disconnecting...")                                                                     \
    /* 122 */ X(Disconnected, "Disconnected.")                                                                         \
    /* 123 */ X(RequestTitle, "Request")                                                                               \
    /* 124 */ X(RequestLabel, "Please describe the steps to reproduce the error:")                                     \
    /* 125 */ X(RequestOk, "&OK")                                                                                      \
    /* 126 */ X(ModuleHandleColumn, "Handle")                                                                          \
    /* 127 */ X(ModuleNameColumn, "Name")                                                                              \
    /* 128 */ X(ModuleDescriptionColumn, "Description")                                                                \
    /* 129 */ X(ModuleVersionColumn, "Version")                                                                        \
    /* 130 */ X(ModuleSizeColumn, "Size")                                                                              \
    /* 131 */ X(ModuleModifiedColumn, "Modified")                                                                      \
    /* 132 */ X(ModulePathColumn, "Path")                                                                              \
    /* 133 */ X(ProcessIdColumn, "ID")                                                                                 \
    /* 134 */ X(ProcessNameColumn, "Name")                                                                             \
    /* 135 */ X(ProcessDescriptionColumn, "Description")                                                               \
    /* 136 */ X(ProcessVersionColumn, "Version")                                                                       \
    /* 137 */ X(ProcessMemoryColumn, "Memory")                                                                         \
    /* 138 */ X(ProcessPriorityColumn, "Priority")                                                                     \
    /* 139 */ X(ProcessThreadsColumn, "Threads")                                                                       \
    /* 140 */ X(ProcessPathColumn, "Path")                                                                             \
    /* 141 */ X(Registers, "Registers")                                                                                \
    /* 142 */ X(CpuStack, "Stack")                                                                                     \
    /* 143 */ X(MemoryDump, "Memory Dump")                                                                             \
    /* 144 */ X(SentOk, "The message was sent successfully.")                                                          \
    /* 145 */ X(SendFailed, "Sorry, sending the message didn't work.")                                                 \
    /* 146 */ X(TrackerIssueClosed, "These BUG is just closed.\r\nContact the program support to obtain an update.")   \
    /* 147 */ X(TrackerUnknownError, "Unknown error.")                                                                 \
    /* 148 */ X(TrackerInvalidLogin, "Invalid login request.")                                                         \
    /* 149 */ X(TrackerInvalidSearch, "Invalid search request.")                                                       \
    /* 150 */ X(TrackerInvalidSelection, "Invalid selection request.")                                                 \
    /* 151 */ X(TrackerInvalidInsert, "Invalid insert request.")                                                       \
    /* 152 */ X(TrackerInvalidModify, "Invalid modify request.")                                                       \
    /* 153 */ X(Reserved, "")                                                                                          \
    /* 154 */ X(MultiFreeLeak, "Multi Free memory leak.")                                                              \
    /* 155 */ X(OverrunLeak, "Memory Overrun leak.")                                                                   \
    /* 156 */ X(Frozen, "The application seems to be frozen.")                                                         \
    /* 157 */ X(InvalidEmail, "Invalid email.")

// Text ids, generated from the table: TextId::ErrorOccurred is text 3.
enum class TextId : int {
// Enumerators take no explicit values, so each id counts up from 0 in row order and equals its
// row's index in DefaultTexts and in the options stream. Inserting, removing or moving a row
// shifts every later id. Rows that share a text, such as "ID" at 51, 56, 102 and 133 or "&OK" at
// 17 and 125, still get ids of their own, so each can be customised apart.
#define SCRYER_TEXT_ID(id, text) id,
    // The same list expands here and in DefaultTexts, so an id and its default text cannot drift
    // apart. A name used twice in the list becomes a duplicate enumerator and fails to compile,
    // and the trailing comma after the last row is allowed in an enum.
    SCRYER_DEFAULT_TEXTS(SCRYER_TEXT_ID)
#undef SCRYER_TEXT_ID
};

// Each row expands to "+1" and drops both arguments, so the count is 0 followed by one "+1" per
// row. A list of three rows would read 0 +1 +1 +1, which is 3. The macro is undefined right after
// use, so the name stays free.
#define SCRYER_COUNT_TEXT(id, text) +1
// Because it is built from the same list, the count always equals the number of ids. It sizes
// DefaultTexts, so the TextIndex of every listed id is a valid index, and the last one,
// InvalidEmail, is 157.
constexpr int kTextCount = 0 SCRYER_DEFAULT_TEXTS(SCRYER_COUNT_TEXT); // customisable texts, index 0..157
#undef SCRYER_COUNT_TEXT
// Pins the count, so a row added or removed fails to build instead of silently changing how many
// texts the options stream holds. The empty Reserved row 153 counts too and keeps the ids after it
// in place.
static_assert(kTextCount == 158, "the options stream holds 158 texts");

// Returns the id's underlying int, which is its position in the list:
// TextIndex(TextId::StackAddressColumn) is 92. TextAfter adds to that position without a range
// check, so TextAfter(TextId::StackAddressColumn, 5) is 97, StackLineColumn. An offset that passes
// 157 yields a value with no listed id, which is not a valid index into DefaultTexts. Both
// functions are constexpr, so they also work in constant expressions.
constexpr int TextIndex(TextId id) { return static_cast<int>(id); }
// The id `offset` places after `first`, for runs of texts such as a table's column captions.
constexpr TextId TextAfter(TextId first, int offset) { return static_cast<TextId>(TextIndex(first) + offset); }

// Set by hand rather than derived from a list, it must equal the number of entries in
// ReportVariables. More entries fail to compile, and fewer leave null pointers at the end. The
// entries are sorted by name ignoring case, with the underscore names first.
constexpr int kReportVariableCount = 26;

// Index with TextIndex(id). Every entry points to a string literal, including the empty one of
// Reserved, so none is null. Texts 4 and 146 carry a "\r\n" line break inside the text.
extern const char* const DefaultTexts[kTextCount];
// "Name | Description".
extern const char* const ReportVariables[kReportVariableCount];

} // namespace scryer
