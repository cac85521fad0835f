// The stand-in server's side of the interfaces: the three CallContext objects of one call and the
// ODBC-backed IorvCommand. Every slot catches everything and records the failure text, which the
// module reads through slot 20 (LastError); nothing is thrown across the module boundary.
#pragma once

#include "holm/server/common/runtime/orvComObject_win.h"
#include "outside/appserver/orvOdbcPool.h"
#include "server_module/orvServerIntf_win.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orv {

// The process's shared memory manager (orvmemorym.dll), for out texts.
const TorvMemoryManager& AppMemoryManager();

// An input value of a call.
struct InputValue {
    enum class Kind { Null, Text, Boolean } kind = Kind::Null;
    std::string text;
    bool flag = false;

    static InputValue Of(std::string value) { return {Kind::Text, std::move(value), false}; }
    static InputValue Bool(bool value) { return {Kind::Boolean, {}, value}; }
    // As the module reads it: null "", a true boolean "-1", a false one "0".
    std::string AsText() const;
};

using InputValues = std::vector<std::pair<std::string, InputValue>>;

// A context object that keeps the text of its last failure for LastError.
template <typename Intf> class ComObject : public TComObject<Intf> {
protected:
    // Runs one slot's work; a failure becomes the text LastError hands out.
    template <typename F> void Guard(F&& work)
    {
        try {
            work();
        } catch (const std::exception& e) {
            error_ = e.what();
            failed_ = true;
        } catch (...) {
            error_ = "Erro desconhecido no servidor";
            failed_ = true;
        }
    }
    void Unsupported()
    {
        error_ = "não suportado";
        failed_ = true;
    }
    int32_t TakeError(char** out)
    {
        if (out)
            *out = failed_ ? NewOutText(AppMemoryManager(), error_) : nullptr;
        const int32_t had = failed_ ? 1 : 0;
        failed_ = false;
        error_.clear();
        return had;
    }

private:
    std::string error_;
    bool failed_ = false;
};

// A context that implements nothing: the second one, and the base of the other two.
class AppCallContext : public ComObject<IorvCallContext> {
public:
    void ORV_REGISTER Reserved3() override { Unsupported(); }
    void ORV_REGISTER Reserved4() override { Unsupported(); }
    void ORV_REGISTER Reserved5() override { Unsupported(); }
    void ORV_REGISTER Reserved6() override { Unsupported(); }
    void ORV_REGISTER Reserved7() override { Unsupported(); }
    void ORV_REGISTER NewCommand(const char*, IorvCommand** out) override;
    void ORV_REGISTER Reserved9() override { Unsupported(); }
    void ORV_REGISTER Reserved10() override { Unsupported(); }
    void ORV_REGISTER Reserved11() override { Unsupported(); }
    void ORV_REGISTER Reserved12() override { Unsupported(); }
    void ORV_REGISTER Reserved13() override { Unsupported(); }
    void ORV_REGISTER Reserved14() override { Unsupported(); }
    void ORV_REGISTER Reserved15() override { Unsupported(); }
    void ORV_REGISTER Reserved16() override { Unsupported(); }
    void ORV_REGISTER Reserved17() override { Unsupported(); }
    void ORV_REGISTER ValueText(const char*, char** out) override;
    void ORV_REGISTER Reserved19() override { Unsupported(); }
    int32_t ORV_REGISTER LastError(char** out) override { return TakeError(out); }

protected:
    bool Implements(REFIID iid) const override { return iid == IID_IUnknown || iid == IID_IorvCallContext; }
};

// The first context: the call's input values by name (case-insensitive).
class InputContext : public AppCallContext {
public:
    explicit InputContext(InputValues values);
    void ORV_REGISTER ValueText(const char* name, char** out) override;

private:
    InputValues values_;
};

// The third context: commands on the configured databases, all of one call on one connection
// per database (taken from the pool), in one transaction that Finish ends.
class FactoryContext : public AppCallContext {
public:
    FactoryContext(const std::map<std::string, std::string>& databases, OdbcPool& pool);
    void ORV_REGISTER NewCommand(const char* database, IorvCommand** out) override;
    // Commits (true) or rolls back every connection of the call and gives it back to the pool;
    // raises when that fails, and the connections not yet ended close with a rollback.
    void Finish(bool commit);

private:
    const std::map<std::string, std::string>& databases_; // upper-case name -> connection string
    OdbcPool& pool_;
    std::map<std::string, std::shared_ptr<OdbcConnection>> open_;
};

// IorvCommand over one ODBC connection, with the stand-in's SQL dialect.
class OdbcCommand : public ComObject<IorvCommand> {
public:
    explicit OdbcCommand(std::shared_ptr<OdbcConnection> connection);

    void ORV_REGISTER Reserved3() override { Unsupported(); }
    void ORV_REGISTER Reserved4() override { Unsupported(); }
    void ORV_REGISTER Reserved5() override { Unsupported(); }
    void ORV_REGISTER FieldByIndex(int32_t index, VARIANT* out) override;
    void ORV_REGISTER Reserved7() override { Unsupported(); }
    void ORV_REGISTER FieldText(const char* name, char** out) override;
    void ORV_REGISTER First() override;
    void ORV_REGISTER Reserved10() override { Unsupported(); }
    void ORV_REGISTER Reserved11() override { Unsupported(); }
    void ORV_REGISTER Reserved12() override { Unsupported(); }
    int32_t ORV_REGISTER FieldIndex(const char* name) override;
    int32_t ORV_REGISTER Eof() override;
    void ORV_REGISTER Next() override;
    void ORV_REGISTER Reserved16() override { Unsupported(); }
    void ORV_REGISTER Reserved17() override { Unsupported(); }
    void ORV_REGISTER SetParam(const char* name, const VARIANT* value) override;
    void ORV_REGISTER Execute(const char* statement) override;
    int32_t ORV_REGISTER LastError(char** out) override { return TakeError(out); }

protected:
    bool Implements(REFIID iid) const override
    {
        return iid == IID_IUnknown || iid == IID_IorvData || iid == IID_IorvCommand;
    }

private:
    std::shared_ptr<OdbcConnection> connection_;
    SqlParams params_;
    OdbcResult result_;
    size_t row_ = 0;

    const SqlValue& Current(int32_t column) const;
};

} // namespace orv
