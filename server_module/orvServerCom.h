// Adapters from the application server's interface references to the portable ServerInputs,
// ServerCommandFactory and ServerCommand. A failure recorded by the server (slot 20) is raised
// here, on the module's side, as EorvServerError with the server's text.
#pragma once

#include "holm/server/common/runtime/orvSysUtils.h"
#include "server_module/orvServerData.h"
#include "server_module/orvServerIntf_win.h"

namespace orv {

ORV_EXCEPTION_CLASS(EorvServerError, Exception);

class ComServerInputs : public ServerInputs {
public:
    explicit ComServerInputs(IUnknown* context);
    ~ComServerInputs() override;
    std::string Text(const std::string& name) override;

private:
    IorvCallContext* context_;
};

class ComCommandFactory : public ServerCommandFactory {
public:
    explicit ComCommandFactory(IUnknown* context);
    ~ComCommandFactory() override;
    std::unique_ptr<ServerCommand> NewCommand(const std::string& database) override;

private:
    IorvCallContext* context_;
};

class ComServerCommand : public ServerCommand {
public:
    explicit ComServerCommand(IorvCommand* command); // takes over the reference
    ~ComServerCommand() override;
    void SetParam(const std::string& name, const std::string& value) override;
    void Execute(const std::string& statement) override;
    void First() override;
    bool Eof() override;
    void Next() override;
    std::string Field(const std::string& name) override;

private:
    IorvCommand* command_;
};

// A portable server method as the registry's method procedure: the contexts adapted, the second
// one unused.
template <void (*Method)(ServerInputs&, ServerCommandFactory&)>
void ORV_REGISTER ComServerMethod(IUnknown* inputs, IUnknown*, IUnknown* factory)
{
    ComServerInputs comInputs(inputs);
    ComCommandFactory comFactory(factory);
    Method(comInputs, comFactory);
}

} // namespace orv
