/*
 * Runs one service call from start to end. The text before the first dot picks the library, whose
 * module is loaded once under a lock. The module gets three new contexts, and through the factory
 * every database command of the call shares one transaction. Finish ends that transaction
 * according to the module's result code. Any exception becomes a failed result that the pack
 * handler sends back as text.
 */
#include "outside/appserver/orvAppServer.h"

#include "holm/server/common/runtime/orvSysUtils.h"

namespace orv {
namespace {

bool IsAbsolute(const std::string& path)
{
    // A drive letter ("C:...") or a leading slash or backslash makes a path absolute, so
    // "mods\a.dll" is joined to the base folder.
    return (path.size() > 1 && path[1] == ':') || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}

// Releases the creator's reference on every way out.
template <typename T> struct Owned {
    T* object;
    ~Owned() { object->Release(); }
    T* operator->() const { return object; }
};

} // namespace

std::string ServerProgramFolder()
{
    char path[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path that fills the buffer may be cut short, so it is taken as empty and the folder comes
    // out "", while "C:\srv\app.exe" gives "C:\srv\".
    std::string exe(path, n < MAX_PATH ? n : 0);
    return exe.substr(0, exe.find_last_of("\\/") + 1);
}

AppServer::AppServer(AppConfig config, std::string baseFolder)
    : config_(std::move(config)), baseFolder_(std::move(baseFolder))
{
}

AppServer::~AppServer() = default;

ServiceModule& AppServer::Module(const std::string& library)
{
    std::lock_guard<std::mutex> guard(lock_);
    // operator[] inserts an empty slot, which is erased again for an unknown library so the map
    // keeps loaded modules only; the lock is held while loading, so two first calls load a library
    // once.
    auto& module = modules_[library];
    if (!module) {
        const auto it = config_.services.find(library);
        if (it == config_.services.end()) {
            modules_.erase(library);
            throw Exception("Serviço " + library + " não encontrado");
        }
        module = std::make_unique<ServiceModule>(IsAbsolute(it->second) ? it->second : baseFolder_ + it->second);
    }
    return *module;
}

AppServer::CallResult AppServer::Call(const std::string& command, const InputValues& values)
{
    try {
        const size_t dot = command.find('.');
        if (dot == std::string::npos)
            throw Exception("Comando " + command + " sem biblioteca");
        // For "LIB.GRP.METHOD" the library is "LIB", upper-cased, and the module receives
        // "GRP.METHOD".
        ServiceModule& module = Module(AnsiUpperCase(command.substr(0, dot)));
        Owned<InputContext> inputs{new InputContext(values)};
        Owned<AppCallContext> second{new AppCallContext};
        Owned<FactoryContext> factory{new FactoryContext(config_.databases, connections_)};
        const auto result = module.Call(command.substr(dot + 1), inputs.object, second.object, factory.object);
        // This runs before the Owned destructors release the contexts, and a failing commit or
        // rollback is returned as a failed call.
        factory->Finish(result.code == kOrvResultOk);
        return {result.code, result.text};
    } catch (const std::exception& e) {
        return {kOrvResultFailed, e.what()};
    }
}

PackReply AppServerHandler::Handle(PackRequest& request)
{
    InputValues values;
    // Only the row First moves to supplies inputs, and a boolean arrives as "-1" or "0".
    if (request.params && request.params->RecordCount() > 0) {
        request.params->First();
        for (const ParamText& p : ParamTexts(*request.params))
            values.emplace_back(p.name, p.null      ? InputValue{}
                                        : p.boolean ? InputValue::Bool(p.text == "-1")
                                                    : InputValue::Of(p.text));
    }
    const AppServer::CallResult result = server_.Call(request.header.CommandName(), values);
    PackReply reply;
    reply.kind = result.code == kOrvResultOk ? 3 : 2;
    reply.text = result.code == kOrvResultOk ? "" : result.text;
    return reply;
}

} // namespace orv
