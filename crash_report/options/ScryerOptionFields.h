// The field table of a module's crash-report options: one row per option with its type and
// default. It generates the value record, the setters and the copy in Assign; the stream order
// table below generates the current stream layout's writer and reader.
#pragma once

#include "crash_report/options/DefaultTexts.h"
#include "crash_report/options/OptionBits.h"
#include "crash_report/options/ReportFields.h"

#include <array>
#include <cstdint>
#include <string>

namespace scryer {

// A mask with the low kReportFieldCount bits set. For a count of 3, (1 << 3) - 1 gives 0b111. The
// count must stay below 64 for the shift to be defined.
constexpr uint64_t kAllShownFields = (uint64_t(1) << kReportFieldCount) - 1;

// The 48 report-header rows shown (bit n: the row ReportFieldPaths[n] names); 6 bytes in the stream.
struct ShownFieldSet {
    // By default every report-header row is shown. Bits above kReportFieldCount stay clear unless
    // something sets bits directly.
    uint64_t bits = kAllShownFields;
    // Rows outside 0..kReportFieldCount-1, negative ones included, read as not shown. A stray bit
    // above the count therefore never shows a row, but it still takes part in ==.
    bool Has(int row) const { return row >= 0 && row < kReportFieldCount && ((bits >> row) & 1) != 0; }
    // Compares the raw bits. Two sets that show the same rows but differ in bits above the row
    // count are unequal.
    bool operator==(const ShownFieldSet&) const = default;
};

// Declared here so that the field table's default column can name it. The definition is in
// ScryerOptionFields.cpp, and each std::string member built from it holds its own copy of the
// text.
extern const char* const kDefaultSmtpSender;
// The default of HtmlTemplate. It is defined in the .cpp so that the long literal is not repeated
// in every unit that includes this header.
extern const char* const kDefaultHtmlTemplate;

// X(type, name, default, setter): setter PLAIN generates SetName; CUSTOM ones are written by hand.
#define SCRYER_OPTION_FIELDS(X)                                                                                        \
    X(std::string, SmtpSender, kDefaultSmtpSender, PLAIN)                                                              \
    X(std::string, SmtpServer, "", PLAIN)                                                                              \
    X(std::string, SmtpLogin, "", PLAIN)                                                                               \
    X(std::string, SmtpLoginPassword, "", PLAIN)                                                                       \
    X(uint16_t, SmtpServerPort, 25, PLAIN)                                                                             \
    X(std::string, ProxyAddress, "", PLAIN)                                                                            \
    X(std::string, ProxyLogin, "", PLAIN)                                                                              \
    X(std::string, ProxyLoginPassword, "", PLAIN)                                                                      \
    X(uint16_t, ProxyServerPort, 8080, PLAIN)                                                                          \
    X(std::string, TrackerLogin, "", PLAIN)                                                                            \
    X(std::string, TrackerLoginPassword, "", PLAIN)                                                                    \
    X(std::string, TrackerAssignee, "", PLAIN)                                                                         \
    X(std::string, TrackerProject, "", PLAIN)                                                                          \
    X(std::string, TrackerCategory, "", PLAIN)                                                                         \
    X(std::string, TrackerAccountCode, "", PLAIN)                                                                      \
    X(std::string, ArchivePassword, "", PLAIN)                                                                         \
    X(uint8_t, BuildOptions, 1, PLAIN)                                                                                 \
    X(uint8_t, TerminateAction, 2, PLAIN)                                                                              \
    X(uint8_t, FreezeCheck, 0, CUSTOM)                                                                                 \
    X(int32_t, FreezeLimitSeconds, 60, PLAIN)                                                                          \
    X(ShownFieldSet, ShownFields, ShownFieldSet{}, PLAIN)                                                              \
    X(uint8_t, DialogStyle, 2, PLAIN)                                                                                  \
    X(std::string, TextsLanguage, "English", PLAIN)                                                                    \
    X(uint8_t, Reserved, 0, PLAIN)                                                                                     \
    X(uint8_t, UseFilters, 1, PLAIN)                                                                                   \
    X(uint8_t, AppendLastLogs, 0, PLAIN)                                                                               \
    X(uint8_t, WriteLog, 1, PLAIN)                                                                                     \
    X(ReportSectionSet, ReportSections, kDefaultReportSections, PLAIN)                                                 \
    X(SendOptionSet, SendOptions, kDefaultSendOptions, PLAIN)                                                          \
    X(uint8_t, InitialTab, 0, PLAIN)                                                                                   \
    X(int32_t, ErrorsToKeep, 32, CUSTOM)                                                                               \
    X(int32_t, ErrorsBeforeTerminateButton, 3, PLAIN)                                                                  \
    X(std::string, LogFolder, "", PLAIN)                                                                               \
    X(std::string, MailRecipients, "", PLAIN)                                                                          \
    X(std::string, MailSubjectText, "", PLAIN)                                                                         \
    X(std::string, MailBodyText, "", PLAIN)                                                                            \
    X(uint8_t, MailDelivery, 0, PLAIN)                                                                                 \
    X(uint8_t, WebDelivery, 0, PLAIN)                                                                                  \
    X(std::string, ExtraAttachments, "", PLAIN)                                                                        \
    X(DialogOptionSet, DialogOptions, kDefaultDialogOptions, PLAIN)                                                    \
    X(int32_t, DialogAutoCloseSeconds, 0, PLAIN)                                                                       \
    X(std::string, SupportLink, "", PLAIN)                                                                             \
    X(std::string, HtmlTemplate, kDefaultHtmlTemplate, PLAIN)                                                          \
    X(uint8_t, AutoCrashAction, 2, PLAIN)                                                                              \
    X(int32_t, AutoCrashCount, 10, PLAIN)                                                                              \
    X(int32_t, AutoCrashWindowMinutes, 1, PLAIN)                                                                       \
    X(StackOptionSet, StackOptions, kDefaultStackOptions, PLAIN)                                                       \
    X(HandlingOptionSet, HandlingOptions, kDefaultHandlingOptions, PLAIN)                                              \
    X(LeakOptionSet, LeakOptions, kDefaultLeakOptions, PLAIN)                                                          \
    X(std::string, WebAddress, "", PLAIN)                                                                              \
    X(uint32_t, WebServerPort, 0, PLAIN)                                                                               \
    X(std::string, WebLoginPassword, "", PLAIN)                                                                        \
    X(std::string, WebLogin, "", PLAIN)

// The current layout (6000 and later): these fields in this order, then the filters,
// MailBodyText, the 158 texts and TextsLanguage. Widths follow the types: 1, 2, 4 bytes, 6 for
// ShownFields, scrambled strings for texts.
#define SCRYER_OPTIONS_STREAM_HEAD(X)                                                                                  \
    X(Reserved)                                                                                                        \
    X(UseFilters) X(ReportSections) X(AppendLastLogs) X(WriteLog) X(InitialTab) X(FreezeCheck) X(FreezeLimitSeconds)   \
        X(SmtpSender) X(SmtpServer) X(SmtpServerPort) X(SmtpLogin) X(SmtpLoginPassword) X(TerminateAction)             \
            X(ErrorsToKeep) X(ErrorsBeforeTerminateButton) X(MailRecipients) X(MailSubjectText) X(MailDelivery)        \
                X(ShownFields) X(LogFolder) X(WebDelivery) X(WebAddress) X(WebLogin) X(WebLoginPassword)               \
                    X(WebServerPort) X(ExtraAttachments) X(SendOptions) X(DialogOptions) X(DialogAutoCloseSeconds)     \
                        X(SupportLink) X(HtmlTemplate) X(StackOptions) X(HandlingOptions) X(LeakOptions)               \
                            X(AutoCrashAction) X(AutoCrashCount) X(AutoCrashWindowMinutes) X(BuildOptions)             \
                                X(DialogStyle) X(ProxyAddress) X(ProxyLogin) X(ProxyLoginPassword) X(ProxyServerPort)  \
                                    X(TrackerLogin) X(TrackerLoginPassword) X(TrackerAssignee) X(TrackerProject)       \
                                        X(TrackerCategory) X(TrackerAccountCode) X(ArchivePassword)

// Every streamed and copied option value (not the filters, which are a list of their own).
struct ScryerOptionValues {
// Expands each row of SCRYER_OPTION_FIELDS into a member with its default as the initializer, and
// ignores the setter column. Members follow the field table's order, which is independent of
// SCRYER_OPTIONS_STREAM_HEAD. Reordering rows here therefore changes the layout of the struct and
// the order of ==, but not the stream order. A row added here becomes a member, and through the
// same table in TScryerModuleOptions.h it also gets a getter and, for PLAIN, a setter. It is
// copied by the whole-struct assignment in TScryerModuleOptions::Assign.
#define SCRYER_DECLARE_FIELD(type, name, value, setter) type name = value;
    // One member per row, 53 in all. Each default must convert to its row's type; for example,
    // "English" builds TextsLanguage and 8080 becomes a uint16_t port.
    SCRYER_OPTION_FIELDS(SCRYER_DECLARE_FIELD)
#undef SCRYER_DECLARE_FIELD
    std::array<std::string, kTextCount> Texts = DefaultTextArray();

    // Static so that it can serve as the default member initializer of Texts above. Every default
    // construction calls it, and ResetToDefaults calls it through ScryerOptionValues().
    static std::array<std::string, kTextCount> DefaultTextArray();
    // Compares every generated field, then all kTextCount texts, in declaration order. Each field
    // type, including ShownFieldSet and the option sets, must have ==. The filters are not part of
    // this struct and are not compared.
    bool operator==(const ScryerOptionValues&) const = default;
};

} // namespace scryer
