// The stand-in application server's program:
//   orvappserver [--config FILE] call LIBRARY.GROUP.METHOD [NAME=VALUE ...]
//     calls one method with the named values ("true"/"false" are booleans) and prints the result
//     (Windows only: it loads the module).
//   orvappserver [--config FILE] serve --ready FILE [--port N] [--locator-port N] [--udp-port N]
//                [--keepalive MS] [--idle-limit MS] [--max-connections N] [--log FILE]
//                [--script FILE] [--files FOLDER]
//     answers request packages and locator queries on 127.0.0.1 (port 0 or none: any free one),
//     routing the configured libraries to their modules, or with --script replying from the script
//     (the only way natively). The UDP locator answers only when --udp-port is given. The ports
//     in use are written to the ready file as "<service> <locator> <udp>"; the server runs until
//     that file is deleted. A connection that begins no package within the idle limit is closed;
//     at most N connections are served at once, as many more wait, and those beyond are refused
//     (each closing and refusal is a line on standard error).
// The configuration defaults to orvappserver.ini beside the program.
#include "holm/server/common/runtime/orvClasses.h"
#include "holm/server/common/runtime/orvSysUtils.h"
#include "outside/appserver/orvPackServer.h"
#include "outside/appserver/orvScriptHandler.h"
#include "outside/locator/LocatorResponder.h"
#include "outside/orvsystem/orvSystemHandler.h"

#ifdef _WIN32
#include "outside/appserver/orvAppServer.h"
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

using namespace orv;

namespace {

int Usage()
{
    std::fprintf(stderr, "uso: orvappserver [--config ARQUIVO] call BIBLIOTECA.GRUPO.METODO [NOME=VALOR ...]\n"
                         "     orvappserver [--config ARQUIVO] serve --ready ARQUIVO [--port N] [--locator-port N]\n"
                         "                  [--udp-port N] [--keepalive MS] [--idle-limit MS] [--max-connections N]\n"
                         "                  [--log ARQUIVO] [--script ARQUIVO] [--files PASTA]\n");
    return 2;
}

#ifdef _WIN32
InputValue ParseValue(const std::string& text)
{
    const std::string upper = AnsiUpperCase(text);
    if (upper == "TRUE" || upper == "FALSE")
        return InputValue::Bool(upper == "TRUE");
    return InputValue::Of(text);
}

std::unique_ptr<AppServer> OpenServer(const std::string& configFile)
{
    const std::string folder = ServerProgramFolder();
    const bool absolute =
        configFile.find(':') != std::string::npos || configFile.rfind('\\', 0) == 0 || configFile.rfind('/', 0) == 0;
    return std::make_unique<AppServer>(ParseAppConfig(ReadFileBytes(absolute ? configFile : folder + configFile)),
                                       folder);
}

int Call(const std::string& configFile, int argc, char** argv, int i)
{
    const std::string command = argv[i];
    InputValues values;
    for (++i; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (eq == std::string::npos)
            return Usage();
        values.emplace_back(arg.substr(0, eq), ParseValue(arg.substr(eq + 1)));
    }
    const auto result = OpenServer(configFile)->Call(command, values);
    if (result.code == kOrvResultOk) {
        std::printf("%s: resultado 0\n", command.c_str());
        return 0;
    }
    std::printf("%s: resultado %d: %s\n", command.c_str(), static_cast<int>(result.code), result.text.c_str());
    return 1;
}
#endif

uint16_t Port(const std::string& text)
{
    const int n = std::stoi(text);
    if (n < 0 || n > 65535)
        throw Exception("Porta inválida: " + text);
    return static_cast<uint16_t>(n);
}

int Serve(const std::string& configFile, int argc, char** argv, int i)
{
    std::map<std::string, std::string> options;
    for (; i + 1 < argc; i += 2)
        options[argv[i]] = argv[i + 1];
    if (i != argc || !options.count("--ready"))
        return Usage();
    PackServerOptions serverOptions;
    serverOptions.servicePort = options.count("--port") ? Port(options["--port"]) : 0;
    serverOptions.locatorPort = options.count("--locator-port") ? Port(options["--locator-port"]) : 0;
    if (options.count("--keepalive"))
        serverOptions.keepAliveMs = std::max(std::stoi(options["--keepalive"]), 1);
    if (options.count("--idle-limit"))
        serverOptions.idleLimitMs = std::max(std::stoi(options["--idle-limit"]), 1);
    if (options.count("--max-connections"))
        serverOptions.maxConnections = std::max(std::stoi(options["--max-connections"]), 1);
    serverOptions.logFile = options["--log"];

    std::unique_ptr<IPackHandler> handler;
    if (options.count("--script")) {
        handler = std::make_unique<ScriptHandler>(ReadFileBytes(options["--script"]));
    } else {
#ifdef _WIN32
        static std::unique_ptr<AppServer> server = OpenServer(configFile);
        handler = std::make_unique<AppServerHandler>(*server);
#else
        throw Exception("Sem módulos nesta plataforma: use --script");
#endif
    }
    // --files FOLDER: ORVSYSTEM.FILES serves that folder's files; everything else goes on.
    std::unique_ptr<IPackHandler> files;
    if (options.count("--files"))
        files = std::make_unique<SystemFilesHandler>(options["--files"], *handler);
    PackServer server(files ? *files : *handler, serverOptions);
    std::unique_ptr<outside::UdpLocatorResponder> udp;
    if (options.count("--udp-port"))
        udp = std::make_unique<outside::UdpLocatorResponder>(std::vector<std::string>{server.LocatorAnswer()},
                                                             Port(options["--udp-port"]));
    const std::string ready = options["--ready"];
    WriteFileBytes(ready, std::to_string(server.ServicePort()) + " " + std::to_string(server.LocatorPort()) + " " +
                              std::to_string(udp ? udp->Port() : 0) + "\n");
    std::printf("orvappserver: serviço 127.0.0.1:%u, localizador 127.0.0.1:%u\n", server.ServicePort(),
                server.LocatorPort());
    std::fflush(stdout);
    while (std::filesystem::exists(ready))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        std::string configFile = "orvappserver.ini";
        int i = 1;
        if (i + 1 < argc && std::string(argv[i]) == "--config") {
            configFile = argv[i + 1];
            i += 2;
        }
        if (i < argc && std::string(argv[i]) == "serve")
            return Serve(configFile, argc, argv, i + 1);
#ifdef _WIN32
        if (i + 1 < argc && std::string(argv[i]) == "call")
            return Call(configFile, argc, argv, i + 1);
#endif
        return Usage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvappserver: %s\n", e.what());
        return 1;
    }
}
