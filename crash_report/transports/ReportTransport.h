// One interface for every way a report leaves: SMTP, the mail client (MAPI, then its mailto
// handler), HTTP(S), FTP and the bug trackers. The delivery picks the transports of its mail and
// web modes from the registry and hands each the same job; a test replaces a mode's entry.
#pragma once

#include "crash_report/base/LibraryWarning.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace scryer {

class TScryerModuleOptions;

// The MailDelivery values.
enum class MailDeliveryMode : uint8_t { None = 0, MailClient = 1, Smtp = 2, SmtpDirect = 3 };
// The WebDelivery values.
enum class WebDeliveryMode : uint8_t { None = 0, Http = 1, Https = 2, Ftp = 3, Bugzilla = 4, FogBugz = 5, Mantis = 6 };

// The mode of a MailDelivery value: every value other than 0, 2 and 3 names the mail client.
MailDeliveryMode MailDeliveryOf(uint8_t value);

// What the trackers file about the exception.
struct ExceptionFacts {
    std::string appVersion, className, message, exceptionId, osType, osBuild;
};

// What the delivery does for its transports while they send.
class TransportSite {
public:
    // Opens the sending dialog when the options ask for it.
    virtual void BeginProgress() = 0;
    virtual void CloseProgress() = 0;
    // The sending dialog's status line and bar (nothing when it is not up).
    virtual void ShowStatus(const std::string& text) = 0;
    virtual void ShowProgress(int percent) = 0;
    // The web upload's extra fields (name=value), as the custom-web-fields event leaves them.
    virtual std::vector<std::string> WebFields() = 0;
    // Tells the user `text` in place of the delivery's result message; false (nothing shown) when
    // the sending dialog is not up.
    virtual bool AnswerUser(const std::string& text) = 0;

protected:
    ~TransportSite() = default;
};

// The sending dialog of one delivery: opened at the start, gone when the delivery ends, however it
// ends (a later warning then no longer counts it as up).
class SendingDialogScope {
public:
    explicit SendingDialogScope(TransportSite& site) : site_(site) { site_.BeginProgress(); }
    ~SendingDialogScope() { site_.CloseProgress(); }
    SendingDialogScope(const SendingDialogScope&) = delete;
    SendingDialogScope& operator=(const SendingDialogScope&) = delete;

private:
    TransportSite& site_;
};

// What ends the log copy, and what stands between a mail's text and the log copy it carries.
constexpr const char* kLogCopyEnd = "\r\n\r\n\r\n";

// One attempt's material.
struct TransportJob {
    const TScryerModuleOptions& options;
    const std::vector<std::string>& files; // the report's archive (none when it was not written)
    const std::string& logCopy;            // the log copy's text, which a mail carries under AppendLastLogs
    const ExceptionFacts& exception;
    TransportSite& site;
};

class ReportTransport {
public:
    // `name` and `failureCode` make the warning of a transport that raises.
    ReportTransport(std::string name, TScryerLogErrorCode failureCode)
        : name_(std::move(name)), failureCode_(failureCode)
    {
    }
    virtual ~ReportTransport() = default;

    // One attempt: true when the report went out. A failure leaves its warning; whatever the
    // transport raises is this attempt's failure, warned as "[name] message" or "General 'name'
    // error.".
    bool Send(const TransportJob& job);
    const std::string& Name() const { return name_; }
    TScryerLogErrorCode FailureCode() const { return failureCode_; }

protected:
    virtual bool Deliver(const TransportJob& job) = 0;

private:
    std::string name_;
    TScryerLogErrorCode failureCode_;
};

// A transport over the function that moves its bytes, the real one or a test's: Deliver turns the
// job into what that function takes.
template <typename Wire> class WiredTransport : public ReportTransport {
public:
    WiredTransport(std::string name, TScryerLogErrorCode failureCode, Wire wire)
        : ReportTransport(std::move(name), failureCode), wire_(std::move(wire))
    {
    }

protected:
    const Wire wire_;
};

// The transports of a mode, tried in turn until one delivers.
using TransportChain = std::vector<std::shared_ptr<ReportTransport>>;

class TransportRegistry {
public:
    TransportChain For(MailDeliveryMode mode) const;
    TransportChain For(WebDeliveryMode mode) const;
    void Set(MailDeliveryMode mode, TransportChain chain);
    void Set(WebDeliveryMode mode, TransportChain chain);
    void Clear();

    // The mode's chain in turn; false when none delivered or the mode has no transport.
    template <typename Mode> bool Send(Mode mode, const TransportJob& job) const
    {
        for (const auto& transport : For(mode))
            if (transport->Send(job))
                return true;
        return false;
    }

private:
    mutable std::mutex lock_;
    std::map<MailDeliveryMode, TransportChain> mail_;
    std::map<WebDeliveryMode, TransportChain> web_;
};

// The process-wide registry: the real transports until an entry is replaced.
TransportRegistry& ReportTransports();
// A seam for tests: puts every real transport back after a test replaced an entry.
void ResetReportTransports();

} // namespace scryer
