// Recoverable problems of the library's dialogs and deliveries: kept as the last warning (which
// the delivery and the report read), written to the debugger output and, for transport failures
// while the sending dialog is open, shown to the user.
#pragma once

#include <cstdint>
#include <string>

namespace scryer {

enum TScryerLogErrorCode {
    eeNone,
    eeShowError,
    eeLogError,
    eeEmailMAPIError,
    eeEmailShellError,
    eeEmailSMTPError,
    eeWebHTTPError,
    eeWebHTTPSError,
    eeWebFTPError,
    eeWebTrakerError,
};

// The enumeration name ("eeEmailSMTPError"); "" outside the range.
const char* ErrorCodeName(TScryerLogErrorCode code);

void ReportLibraryWarning(TScryerLogErrorCode code, const std::string& text);
// "[context] message" of the exception being handled, or "General 'context' error." when there is
// none or it is no exception object; then reported as a warning.
void ReportFailure(TScryerLogErrorCode code, const std::string& context);
void ResetLibraryWarning();

TScryerLogErrorCode LastWarningCode();
std::string LastWarningText();

// Where the exception being handled was raised (for a C++ exception, the throw's call), for the
// warning and internal-error lines (0 when unknown); set by the exception handling as it takes an
// exception in.
void SetCurrentExceptionAddress(uintptr_t address);
uintptr_t CurrentExceptionAddress();

} // namespace scryer
