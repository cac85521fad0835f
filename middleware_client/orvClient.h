// Remote command execution: a named command's parameters go in a record set to the application
// server the locator finds; the reply's rows become the rows of a TorvClientRecordset, and a
// server's error text becomes the exception the user sees.
#pragma once

#include "holm/server/common/recordset/orvRecordset.h"
#include "holm/server/common/pack/orvpack.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class TorvExecuteThread;

// A server's error, raised for a synchronous record set with raise-errors on.
ORV_EXCEPTION_CLASS(EorvRemoteError, Exception);

// Where commands find their server. The default asks the locator (LocateServer/ForgetServer).
class IServerLocator {
public:
    virtual ~IServerLocator() = default;
    // The address of the server for name; raises, or gives "", when there is none.
    virtual std::string Locate(const std::string& name) = 0;
    // Drops the cached address, so the next Locate asks again.
    virtual void Forget(const std::string& name) = 0;
};
// Installs a locator (nullptr: the default); returns the previous one.
IServerLocator* SetServerLocator(IServerLocator* locator);

// Timing of one exchange. Only tests change it.
struct ExecTiming {
    int32_t connectWindowMs = 60000; // locate and connect are retried this long
    int32_t firstPauseMs = 250;      // pause after a failed attempt, doubling ...
    int32_t maxPauseMs = 2000;       // ... up to this
    int32_t pollMs = 30000;          // one wait for a signature while the server works
};
void SetExecTiming(const ExecTiming& timing);
ExecTiming GetExecTiming();

// Percent of TIMEOUT gone while the server works.
using ExecProgress = std::function<void(int32_t percent)>;

// One command: to the calling thread's current server when it has one (reply kind 1, or the
// server's failure), else over the network. Every orv::Exception becomes reply kind 2 with its
// message in errorText, so transport failures reach the caller as remote errors. tags: the header
// text (else the process's shared block text).
void ExecCommand(const std::string& server, const TorvTagBag* tags, TorvRequestHeader& header,
                 const ExecProgress& progress, std::string& errorText, TorvRecordset* result, TorvRecordset* parameters,
                 uint8_t mode);
// The same without the catch: locate and connect (retried), send, wait, read.
void ExecCommandRemote(const std::string& server, const TorvTagBag* tags, TorvRequestHeader& header,
                       const ExecProgress& progress, std::string& errorText, TorvRecordset* result,
                       TorvRecordset* parameters, uint8_t mode);

// The text a user sees for a server's error: with debug on, "Remote Error:" and the whole text;
// else a text holding a CR gives what follows the CR and the character after it, + " (r)".
std::string RemoteErrorText(const std::string& text, bool debug);

class TorvClientRecordset : public TorvRecordset {
public:
    using AfterExecuteEvent = std::function<void(TorvClientRecordset& sender)>;

    TorvClientRecordset();
    // Cancels its tasks on the worker, so no result is ever delivered to a freed record set.
    ~TorvClientRecordset() override;

    // A change lets go of the worker in use (cancelling this record set's tasks there).
    void SetAuxText(std::string text) override;
    // Asynchronous: commands run on the server's worker thread, results come on the main thread.
    TorvRecordset& SetAsync(bool async) override;
    // Commands go to the worker while this thread serves its messages until they are done.
    void SetMessagePump(bool on) { messagePump_ = on; }
    // True only when the record set is complete or running and at its end.
    bool Eof() override;
    // "SERVER:LIBRARY.GROUP.INTERFACE": the server is what stands before the first ":".
    void SetInterfaceName(std::string_view name) override;
    void SetName(std::string_view name) { SetInterfaceName(name); }
    void Execute() override { Execute(nullptr); }
    void Execute(TorvRecordset* parameters);

    // Synchronous: runs the command now. Queued (asynchronous or message pump): a new execution
    // supersedes the record set's earlier one, whose result is never delivered.
    void DoExecute(uint8_t mode, TorvRecordset* parameters);
    // takeOver: a result whose rows become this record set's.
    void DoComplete(const TorvRequestHeader& reply, const std::string& errorText, TorvRecordset* takeOver = nullptr);
    void RemoteError(const std::string& text);

    const std::string& Server() const { return server_; }
    const std::string& CommandName() const { return command_; }
    const TorvRequestHeader& Header() const { return header_; }
    // The key of the record the last command touched (definitions of kinds 1 to 3).
    const Variant& KeyValue() const { return keyValue_; }
    bool Complete() const { return complete_; }
    bool Running() const { return running_; }
    int32_t Pending() const { return pending_; }
    bool RaiseErrors() const { return raiseErrors_; }
    void SetRaiseErrors(bool on) { raiseErrors_ = on; }

    AfterExecuteEvent AfterExecute;

private:
    void ReleaseWorker();
    // A completed command of a definition of kind 1 takes its key from its own first "+" field;
    // the subscribers of the definition's library and group hear of the change.
    void NotifyChange();

    std::string server_;
    std::string command_;
    TorvRequestHeader header_;
    bool raiseErrors_ = false;
    bool messagePump_ = false;
    TorvExecuteThread* worker_ = nullptr;
    bool complete_ = true;
    bool running_ = false;
    int32_t pending_ = 0;
    int32_t mode3Count_ = 0; // nothing sets it: the mode is always 0
    Variant keyValue_;
};

// The command's parameter record set filled from values: by position when names is empty or one
// empty name, else by name (the counts must match), then executed. Raises what the command
// raises; the parameters are freed in every case.
std::unique_ptr<TorvClientRecordset> OpenCommand(const std::string& command, const std::vector<std::string>& names,
                                                 const std::vector<Variant>& values);
// OpenCommand; row (when given) gets one value per result field from the current row. True when
// the result is not at its end.
bool RunCommand(const std::string& command, const std::vector<std::string>& names, const std::vector<Variant>& values,
                std::vector<Variant>* row = nullptr);

} // namespace orv
