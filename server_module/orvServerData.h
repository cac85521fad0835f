// What a server method sees of the application server, as plain C++: its input values, and
// commands on the server's databases. The COM adapters (orvServerCom) and the tests' recording
// fakes implement these; the methods themselves stay portable.
#pragma once

#include <memory>
#include <string>

namespace orv {

class ServerCommand {
public:
    virtual ~ServerCommand() = default;
    virtual void SetParam(const std::string& name, const std::string& value) = 0;
    virtual void Execute(const std::string& statement) = 0;
    virtual void First() = 0;
    virtual bool Eof() = 0;
    virtual void Next() = 0;
    virtual std::string Field(const std::string& name) = 0;
};

class ServerInputs {
public:
    virtual ~ServerInputs() = default;
    // The input value of that name as text (a true boolean reads "-1").
    virtual std::string Text(const std::string& name) = 0;
};

class ServerCommandFactory {
public:
    virtual ~ServerCommandFactory() = default;
    virtual std::unique_ptr<ServerCommand> NewCommand(const std::string& database) = 0;
};

} // namespace orv
