/*
 * Holds the process-wide table from delivery mode to the chain of transports tried for it, and the
 * exception barrier around each transport's attempt. Lookups and changes go through one mutex. For
 * hands out a copy of a chain, so a send runs without holding the lock, and the shared pointers
 * keep a replaced transport alive until it finishes. The real table is built on first use and can
 * be rebuilt after a test has replaced entries.
 */
#include "crash_report/transports/ReportTransport.h"

#include "crash_report/transports/MailTransports.h"
#include "crash_report/transports/TrackerTransport.h"
#include "crash_report/transports/WebTransports.h"

namespace scryer {

namespace {

template <typename Mode>
TransportChain Lookup(std::mutex& lock, const std::map<Mode, TransportChain>& chains, Mode mode)
{
    std::lock_guard<std::mutex> hold(lock);
    const auto found = chains.find(mode);
    // A mode with no entry yields an empty chain, which sends nothing.
    return found == chains.end() ? TransportChain{} : found->second;
}

void RegisterRealTransports(TransportRegistry& registry)
{
    // One SMTP instance serves both SMTP modes and reads from the options which mode applies.
    const auto smtp = std::make_shared<SmtpTransport>();
    // The mail client chain tries MAPI first, and the mailto handler only when MAPI does not
    // deliver.
    registry.Set(MailDeliveryMode::MailClient,
                 {std::make_shared<MapiTransport>(), std::make_shared<MailtoTransport>()});
    registry.Set(MailDeliveryMode::Smtp, {smtp});
    registry.Set(MailDeliveryMode::SmtpDirect, {smtp});
    registry.Set(WebDeliveryMode::Http, {std::make_shared<HttpTransport>(false)});
    registry.Set(WebDeliveryMode::Https, {std::make_shared<HttpTransport>(true)});
    registry.Set(WebDeliveryMode::Ftp, {std::make_shared<FtpTransport>()});
    registry.Set(WebDeliveryMode::Bugzilla, {std::make_shared<TrackerTransport>(TrackerKind::Bugzilla)});
    registry.Set(WebDeliveryMode::FogBugz, {std::make_shared<TrackerTransport>(TrackerKind::FogBugz)});
    registry.Set(WebDeliveryMode::Mantis, {std::make_shared<TrackerTransport>(TrackerKind::Mantis)});
}

} // namespace

MailDeliveryMode MailDeliveryOf(uint8_t value)
{
    switch (value) {
    case 0: return MailDeliveryMode::None;
    case 2: return MailDeliveryMode::Smtp;
    case 3: return MailDeliveryMode::SmtpDirect;
    // 1 and every value from 4 up name the mail client.
    default: return MailDeliveryMode::MailClient;
    }
}

bool ReportTransport::Send(const TransportJob& job)
{
    try {
        return Deliver(job);
    } catch (...) {
        ReportFailure(failureCode_, name_);
        return false;
    }
}

TransportChain TransportRegistry::For(MailDeliveryMode mode) const { return Lookup(lock_, mail_, mode); }
TransportChain TransportRegistry::For(WebDeliveryMode mode) const { return Lookup(lock_, web_, mode); }

void TransportRegistry::Set(MailDeliveryMode mode, TransportChain chain)
{
    std::lock_guard<std::mutex> hold(lock_);
    mail_[mode] = std::move(chain);
}

void TransportRegistry::Set(WebDeliveryMode mode, TransportChain chain)
{
    std::lock_guard<std::mutex> hold(lock_);
    web_[mode] = std::move(chain);
}

void TransportRegistry::Clear()
{
    std::lock_guard<std::mutex> hold(lock_);
    mail_.clear();
    web_.clear();
}

TransportRegistry& ReportTransports()
{
    // The real transports are registered in the constructor, so they exist from the first call on,
    // and the static is initialized only once.
    struct RealRegistry : TransportRegistry {
        RealRegistry() { RegisterRealTransports(*this); }
    };
    static RealRegistry registry;
    return registry;
}

void ResetReportTransports()
{
    TransportRegistry& registry = ReportTransports();
    // Clearing first also drops any entries a test added for modes the real table leaves out.
    registry.Clear();
    RegisterRealTransports(registry);
}

} // namespace scryer
