/*
 * Runs one named command in one of two ways. On the calling thread's current server, parameters
 * and reply pass through in-memory streams. Over the network, the client locates and connects with
 * retries, writes header and parameters, polls for the reply, reads it and acknowledges. The
 * locator choice and exchange timing are process-wide, guarded by one mutex. TorvClientRecordset
 * drives this inline or queues it on a per-server worker, and DoComplete ends each run.
 */
#include "middleware_client/orvClient.h"

#include "holm/server/common/runtime/orvClock.h"
#include "holm/server/common/dictionary/orvintf.h"
#include "middleware_client/ActivityMon.h"
#include "middleware_client/ChangeSubscribers.h"
#include "middleware_client/CurrentServer.h"
#include "middleware_client/ProcessInfo.h"
#include "middleware_client/StreamAdapters.h"
#include "middleware_client/orvClientCfg.h"
#include "middleware_client/orvClientConn.h"
#include "middleware_client/orvClientTexts.h"
#include "middleware_client/orvExecuteThread.h"
#include "holm/server/common/dictionary/orvSync.h"
#include "middleware_client/orvlocatorclient.h"

#include <algorithm>
#include <mutex>
#include <random>

namespace orv {

namespace {

class DefaultLocator : public IServerLocator {
public:
    std::string Locate(const std::string& name) override { return LocateServer(name); }
    void Forget(const std::string& name) override { ForgetServer(name); }
};

std::mutex settingsLock;
DefaultLocator defaultLocator;
// Not owned: SetServerLocator hands the previous pointer back, and nullptr selects defaultLocator.
IServerLocator* installedLocator = nullptr;
ExecTiming timing;

IServerLocator& Locator()
{
    std::lock_guard<std::mutex> lock(settingsLock);
    // The lock covers only the choice; the chosen locator is used after it is released, so an
    // installed one must outlive the calls using it.
    return installedLocator ? *installedLocator : defaultLocator;
}

// Seeded once: ids drawn within one clock tick must still differ.
int32_t NextRequestId()
{
    static std::mutex lock;
    static std::mt19937 generator(static_cast<uint32_t>(CurrentClock().MonotonicMs()) ^ std::random_device{}());
    std::lock_guard<std::mutex> guard(lock);
    // Draws from 0 to 2147483646 inclusive, so an id is never negative.
    return std::uniform_int_distribution<int32_t>(0, 2147483646)(generator);
}

// Located, connected and signed: a package ready for the request. Failures are retried for the
// connect window with a growing pause; a connection that failed is dropped.
struct Session {
    std::unique_ptr<TClientConn> conn;
    std::unique_ptr<TorvPackage> package; // freed before the connection
};

Session Connect(const std::string& target)
{
    // With the default timing the pauses run 250, 500, 1000, 2000, 2000 ms and so on until 60000
    // ms have passed since start, the last one cut to the time left.
    const ExecTiming t = GetExecTiming();
    Clock& clock = CurrentClock();
    IServerLocator& locator = Locator();
    const int64_t start = clock.MonotonicMs();
    std::string lastMessage;
    int32_t pause = t.firstPauseMs;
    Session s;
    for (;;) {
        std::string address;
        try {
            address = locator.Locate(target);
            // An empty address is no exception: the message is kept and the loop pauses and
            // locates again.
            if (address.empty())
                lastMessage = std::string(texts::ServerForService) + target + texts::NotFound;
        } catch (const Exception& e) {
            lastMessage = e.Message();
            address.clear();
        }
        if (!address.empty()) {
            try {
                s.conn = std::make_unique<TClientConn>(address, 0);
                s.package = std::make_unique<TorvPackage>(*s.conn);
                s.package->SendSignature();
                return s;
            } catch (const Exception& e) {
                lastMessage = e.Message();
                // The address just failed, so the next Locate must ask afresh instead of returning
                // it again.
                locator.Forget(target);
                // Package first, then connection, in the same order the struct's fields are
                // destroyed.
                s.package.reset();
                s.conn.reset();
            }
        }
        const int64_t left = t.connectWindowMs - (clock.MonotonicMs() - start);
        if (left <= 0)
            break;
        clock.Sleep(std::min<int64_t>(pause, left));
        pause = std::min(pause * 2, t.maxPauseMs);
    }
    throw ENoConnectionError(lastMessage.empty() ? std::string(texts::NoConnection) : lastMessage);
}

// The tag bag serialised when one is given, else the text of the process's shared block.
std::string HeaderText(const TorvTagBag* tags)
{
    if (!tags)
        return ReadProcessInfoText();
    MemoryStream stream;
    tags->SaveToStream(stream);
    return stream.Bytes();
}

void WriteRequest(TorvPackage& package, const TorvTagBag* tags, const TorvRequestHeader& header,
                  TorvRecordset* parameters, uint8_t mode)
{
    TorvPackageWriter writer(package);
    writer.WriteHeader(header, HeaderText(tags));
    try {
        // Only modes 0, 1 and 3 carry the parameters; other modes send the header alone.
        if (mode == 0 || mode == 1 || mode == 3)
            writer.WriteCommandAsRecordset(parameters, false, false);
    } catch (...) {
        // The header is ended on the failing path too, before the exception goes on.
        writer.EndHeader();
        throw;
    }
    writer.EndHeader();
}

// Polls until the reply begins. Only a reply that began counts; the wait never outlasts timeout.
void AwaitReply(TorvPackage& package, const ExecProgress& progress)
{
    int32_t timeout = TorvClientCfg::Timeout();
    // A configured time-out of 0 or less means 600000 ms here.
    if (timeout <= 0)
        timeout = 600000;
    // At least 1, so each wait asks for at least 1 ms.
    const int32_t pollMs = std::max(1, GetExecTiming().pollMs);
    Clock& clock = CurrentClock();
    const int64_t start = clock.MonotonicMs();
    for (;;) {
        const int64_t elapsed = clock.MonotonicMs() - start;
        if (elapsed >= timeout)
            break;
        const int32_t signature =
            package.ReceiveSignature(static_cast<int32_t>(std::min<int64_t>(pollMs, timeout - elapsed)));
        switch (signature) {
        case sig_request: return;
        case sig_close:
        case sig_lost: throw ENoConnectionError(texts::NoConnection);
        // The server's keep-alive is answered and the wait goes on with the same deadline.
        case sig_keepalive: package.SendKeepAlive(); break;
        default: // nothing yet, wait, or bytes that are no signature
            break;
        }
        if (progress)
            progress(static_cast<int32_t>(std::min<int64_t>(clock.MonotonicMs() - start, timeout) * 100 / timeout));
    }
    throw ENoDataError(texts::ReplyTimeout);
}

} // namespace

IServerLocator* SetServerLocator(IServerLocator* locator)
{
    std::lock_guard<std::mutex> lock(settingsLock);
    IServerLocator* previous = installedLocator;
    installedLocator = locator;
    return previous;
}

void SetExecTiming(const ExecTiming& t)
{
    std::lock_guard<std::mutex> lock(settingsLock);
    timing = t;
}

ExecTiming GetExecTiming()
{
    std::lock_guard<std::mutex> lock(settingsLock);
    return timing;
}

void ExecCommandRemote(const std::string& server, const TorvTagBag* tags, TorvRequestHeader& header,
                       const ExecProgress& progress, std::string& errorText, TorvRecordset* result,
                       TorvRecordset* parameters, uint8_t mode)
{
    // With no server given, the command name itself is what the locator looks up.
    const std::string target = server.empty() ? header.CommandName() : server;
    Session s = Connect(target);

    errorText.clear();
    header.compression = TorvClientCfg::RequestCompression() ? 1 : 0;
    header.mode = mode;
    // Mode 3 keeps the step DoExecute put in the header; mode 0 sends step 0 and every other mode
    // 30.
    if (mode != 3)
        header.step = mode == 0 ? 0 : 30;
    try {
        WriteRequest(*s.package, tags, header, parameters, mode);
        s.package->SendEndOfData();
    } catch (const Exception&) {
        // A request that could not be sent drops the cached address before the exception goes on.
        Locator().Forget(target);
        throw;
    }

    AwaitReply(*s.package, progress);

    try {
        TorvPackageReader reader(*s.package);
        reader.ReadReply(header, errorText, result);
    } catch (const Exception&) {
        IntfDebugMessage(texts::ReadingNetError);
        Locator().Forget(target);
        // The acknowledgement is still attempted, but its own failure is swallowed so the read
        // error is the one raised.
        try {
            s.package->SendAck();
        } catch (const Exception&) {
        }
        throw;
    }
    s.package->SendAck();
}

void ExecCommandInProcess(IorvServer& server, const TorvTagBag* tags, TorvRequestHeader& header, std::string& errorText,
                          TorvRecordset* result, TorvRecordset* parameters)
{
    errorText.clear();
    const std::string text = HeaderText(tags);
    MemoryStream saved;
    // The parameters go in as a stream the server reads; with none it reads an empty stream from
    // position 0.
    if (parameters)
        parameters->SaveToStream(saved, 17);
    saved.SetPosition(0);
    IorvStream* input = CreateStreamAdapter(&saved, false);
    IorvStream* output = nullptr;
    try {
        output = server.Execute(header, text.data(), static_cast<int32_t>(text.size()), input);
    } catch (...) {
        input->Release();
        throw;
    }
    input->Release();
    if (!output)
        throw Exception(texts::NoInProcessReply);
    // The adapter takes its own reference, so releasing output here balances the one Execute
    // returned.
    std::unique_ptr<Stream> reply = CreateIStreamAdapter(output); // holds its own reference
    output->Release();
    std::unique_ptr<TorvRecordset> created;
    // With no result given, a temporary record set named after the parameters' interface loads the
    // reply and is dropped on return.
    if (!result) {
        created = std::make_unique<TorvRecordset>();
        if (parameters)
            created->SetInterfaceName(parameters->InterfaceName());
        result = created.get();
    }
    reply->SetPosition(0);
    result->LoadFromStream(*reply, true);
    header.replyKind = 1;
}

void ExecCommand(const std::string& server, const TorvTagBag* tags, TorvRequestHeader& header,
                 const ExecProgress& progress, std::string& errorText, TorvRecordset* result, TorvRecordset* parameters,
                 uint8_t mode)
{
    // Only orv::Exception is turned into reply kind 2; anything else escapes to the caller.
    try {
        if (IorvServer* current = GetCurrentServer())
            ExecCommandInProcess(*current, tags, header, errorText, result, parameters);
        else
            ExecCommandRemote(server, tags, header, progress, errorText, result, parameters, mode);
    } catch (const Exception& e) {
        header.replyKind = 2;
        errorText = e.Message();
    }
}

std::string RemoteErrorText(const std::string& text, bool debug)
{
    if (debug)
        return texts::RemoteErrorPrefix + text;
    // E.g. "Failed", CR, LF, "bad key": the CR is at 6, so the text from 8 on gives "bad key (r)";
    // a CR as the last character leaves just " (r)".
    const size_t cr = text.find('\r');
    if (cr == std::string::npos)
        return text;
    return text.substr(std::min(cr + 2, text.size())) + " (r)";
}

// --- TorvClientRecordset ---------------------------------------------------------------------

TorvClientRecordset::TorvClientRecordset() { header_.replyKind = 1; }

TorvClientRecordset::~TorvClientRecordset() { ReleaseWorker(); }

void TorvClientRecordset::ReleaseWorker()
{
    if (!worker_)
        return;
    // Cancelled tasks leave the pending count, and running stays true only while some remain.
    pending_ -= worker_->CancelTasks(this);
    running_ = pending_ > 0 && running_;
    // The name is copied first, as worker_ is cleared before the thread is handed back by that
    // name.
    const std::string server = worker_->Server();
    worker_ = nullptr;
    ReleaseExecuteThread(server);
}

void TorvClientRecordset::SetAuxText(std::string text)
{
    if (text != AuxText())
        ReleaseWorker();
    TorvRecordset::SetAuxText(std::move(text));
}

TorvRecordset& TorvClientRecordset::SetAsync(bool async)
{
    if (async != Async())
        ReleaseWorker();
    return TorvRecordset::SetAsync(async);
}

bool TorvClientRecordset::Eof() { return (complete_ || running_) && TorvRecordset::Eof(); }

void TorvClientRecordset::SetInterfaceName(std::string_view name)
{
    // "orders:LIB.G.I" gives server "orders" and command "LIB.G.I"; with no colon the server is
    // empty, so the remote path locates by command name.
    const size_t colon = name.find(':');
    server_ = colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon));
    command_ = std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
    TorvRecordset::SetInterfaceName(command_);
}

void TorvClientRecordset::Execute(TorvRecordset* parameters)
{
    // A synchronous record set refuses a second run while one is running or queued.
    if (!Async() && (running_ || pending_ > 0))
        throw Exception(texts::StillRunning);
    if (parameters) {
        // Unposted edits go in first: a new or appended row is posted, an edited one updated.
        if (parameters->Modified()) {
            if (parameters->RecordCount() == 0 || parameters->Appending())
                parameters->Post();
            else
                parameters->UpdateRow();
        }
        parameters->First();
        parameters->Tags().Assign(Tags());
    }
    header_.replyKind = 0;
    header_.progressSum = 0;
    header_.id = NextRequestId();
    // For definitions of kinds 2 and 3 the key comes from the parameters' first "+" field; a
    // failure leaves the previous key.
    if (TORVSymbolDefs* defs = Definitions();
        defs && parameters && (defs->definitionKind == 2 || defs->definitionKind == 3)) {
        try {
            for (int32_t i = 0; i < parameters->FieldCount(); ++i)
                if (parameters->FieldDef(i).type == '+') {
                    keyValue_ = parameters->GetFieldByIndex(i);
                    break;
                }
        } catch (const Exception&) {
        }
    }
    DoExecute(mode3Count_ > 0 ? 3 : 0, parameters);
    Refresh();
}

void TorvClientRecordset::DoExecute(uint8_t mode, TorvRecordset* parameters)
{
    // Queued when asynchronous or pumping messages, but never when the thread has a current
    // server: then the run is inline.
    const bool queued = (Async() || messagePump_) && !GetCurrentServer();
    // An inline run already in progress makes this call do nothing.
    if (running_ && !queued)
        return;
    header_.definitionVersion = Definitions() ? Definitions()->definitionVersion : 0;
    header_.SetCommandName(InterfaceName());
    if (mode == 3)
        header_.step = mode3Count_;

    if (queued) {
        if (!worker_)
            worker_ = &GetExecuteThread(server_);
        // Earlier tasks of this record set are cancelled, so the newest run supersedes them.
        pending_ -= worker_->CancelTasks(this);
        running_ = true;
        ++pending_;
        try {
            worker_->QueueTask(server_ + " em " + command_, this, parameters, mode, header_, Tags());
        } catch (...) {
            --pending_;
            running_ = pending_ > 0;
            throw;
        }
        if (!Async()) {
            // With the message pump but not asynchronous, this thread serves messages until every
            // pending task has completed, then lets go of the worker.
            WaitServingSync(
                [this] {
                    ProcessMessages();
                    return pending_ <= 0;
                },
                int64_t(1) << 40);
            ReleaseWorker();
        }
        return;
    }

    running_ = true;
    ++pending_;

    TActivityList& activities = Activities();
    // The activity entry shows this run; the progress callback writes each percent into it.
    const int32_t activity = activities.Start(server_ + " em " + command_);
    std::string errorText;
    try {
        ExecCommand(
            server_, nullptr, header_,
            [&](int32_t percent) {
                TActivity record;
                if (activities.Get(activity, record)) {
                    record.progress = percent;
                    activities.Update(activity, record);
                }
            },
            errorText, this, parameters, mode);
    } catch (...) { // not an orv::Exception: the record set is idle again all the same
        activities.Finish(activity);
        running_ = false;
        --pending_;
        throw;
    }
    activities.Finish(activity);
    DoComplete(header_, errorText);
}

void TorvClientRecordset::DoComplete(const TorvRequestHeader& reply, const std::string& errorText,
                                     TorvRecordset* takeOver)
{
    header_ = reply;
    // Kinds 1 to 3 end the command; kind 0 leaves it incomplete.
    complete_ = reply.replyKind == 1 || reply.replyKind == 2 || reply.replyKind == 3;
    if (takeOver && reply.replyKind != 2 && reply.replyKind != 3)
        TakeOver(*takeOver);
    TorvRecordset::Execute();
    running_ = false;
    --pending_;
    // Subscribers hear of no change on an error, and the error is raised only after AfterExecute
    // has run.
    if (reply.replyKind != 2)
        NotifyChange();
    if (AfterExecute)
        AfterExecute(*this);
    if (reply.replyKind == 2)
        RemoteError(errorText);
}

void TorvClientRecordset::NotifyChange()
{
    TORVSymbolDefs* defs = Definitions();
    if (!defs)
        return;
    if (defs->definitionKind == 1) {
        try {
            Refresh();
            for (int32_t i = 0; i < FieldCount(); ++i)
                if (FieldDef(i).type == '+') {
                    keyValue_ = GetFieldByIndex(i);
                    break;
                }
        } catch (const Exception&) {
        }
    }
    const int32_t code = ChangeCodeOfKind(defs->definitionKind);
    if (code == kNoChange)
        return;
    const std::string& name = InterfaceName();
    // "LIB.GROUP.IFACE" gives "LIB.GROUP"; with no dot, rfind's npos is capped to the size and the
    // whole name is used.
    NotifySubscribers(name.substr(0, std::min(name.rfind('.'), name.size())), keyValue_, code);
}

void TorvClientRecordset::RemoteError(const std::string& text)
{
    // The error state is set in every case; raise-errors only decides whether the user is told.
    SetErrorState(1, text);
    if (!raiseErrors_)
        return;
    const std::string shown = RemoteErrorText(text, TorvClientCfg::Debug());
    // Synchronous record sets get the exception; asynchronous ones get a message box.
    if (!Async())
        throw EorvRemoteError(shown);
    IntfMessageBox("", shown);
}

// --- Commands --------------------------------------------------------------------------------

std::unique_ptr<TorvClientRecordset> OpenCommand(const std::string& command, const std::vector<std::string>& names,
                                                 const std::vector<Variant>& values)
{
    TorvRecordset parameters;
    parameters.SetInterfaceName(command);
    parameters.Append();
    const bool byPosition = names.empty() || (names.size() == 1 && names[0].empty());
    if (byPosition) {
        // Fewer values than fields are allowed; the remaining fields keep what Append gave them.
        if (values.size() > static_cast<size_t>(parameters.FieldCount()))
            throw Exception(texts::ParameterMismatch);
        for (size_t i = 0; i < values.size(); ++i)
            parameters.SetFieldByIndex(static_cast<int32_t>(i), values[i]);
    } else {
        if (names.size() != values.size())
            throw Exception(texts::ParameterMismatch);
        for (size_t i = 0; i < values.size(); ++i)
            parameters.SetFieldByName(names[i], values[i]);
    }
    parameters.Post();

    auto result = std::make_unique<TorvClientRecordset>();
    // Raise-errors on: a server error throws when the record set runs synchronously.
    result->SetRaiseErrors(true);
    result->SetEagerBlobs(true);
    result->SetName(command);
    result->Execute(&parameters);
    return result;
}

bool RunCommand(const std::string& command, const std::vector<std::string>& names, const std::vector<Variant>& values,
                std::vector<Variant>* row)
{
    std::unique_ptr<TorvClientRecordset> result = OpenCommand(command, names, values);
    const bool found = !result->Eof();
    if (row) {
        // The row is sized to the field count even at the end, then left as empty Variants.
        row->assign(static_cast<size_t>(std::max(0, result->FieldCount())), Variant());
        if (found)
            for (int32_t i = 0; i < result->FieldCount(); ++i)
                (*row)[static_cast<size_t>(i)] = result->GetFieldByIndex(i);
    }
    return found;
}

} // namespace orv
