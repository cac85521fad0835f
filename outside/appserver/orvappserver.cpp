// The stand-in application server's program. For now one mode:
//   orvappserver [--config FILE] call LIBRARY.GROUP.METHOD [NAME=VALUE ...]
// calls one method with the named values ("true"/"false" are booleans) and prints the result.
// The configuration defaults to orvappserver.ini beside the program.
#include "holm/server/common/orvClasses.h"
#include "holm/server/common/orvSysUtils.h"
#include "outside/appserver/orvAppServer.h"

#include <cstdio>
#include <string>

using namespace orv;

namespace {

int Usage() {
    std::fprintf(stderr, "uso: orvappserver [--config ARQUIVO] call BIBLIOTECA.GRUPO.METODO [NOME=VALOR ...]\n");
    return 2;
}

InputValue ParseValue(const std::string& text) {
    const std::string upper = AnsiUpperCase(text);
    if (upper == "TRUE" || upper == "FALSE")
        return InputValue::Bool(upper == "TRUE");
    return InputValue::Of(text);
}

} // namespace

int main(int argc, char** argv) {
    try {
        std::string configFile = "orvappserver.ini";
        int i = 1;
        if (i + 1 < argc && std::string(argv[i]) == "--config") {
            configFile = argv[i + 1];
            i += 2;
        }
        if (i + 1 >= argc || std::string(argv[i]) != "call")
            return Usage();
        const std::string command = argv[i + 1];
        InputValues values;
        for (i += 2; i < argc; ++i) {
            const std::string arg = argv[i];
            const size_t eq = arg.find('=');
            if (eq == std::string::npos)
                return Usage();
            values.emplace_back(arg.substr(0, eq), ParseValue(arg.substr(eq + 1)));
        }
        const std::string folder = ProgramFolder();
        const bool absolute = configFile.find(':') != std::string::npos || configFile.rfind('\\', 0) == 0 || configFile.rfind('/', 0) == 0;
        AppServer server(ParseAppConfig(ReadFileBytes(absolute ? configFile : folder + configFile)), folder);
        const auto result = server.Call(command, values);
        if (result.code == kOrvResultOk) {
            std::printf("%s: resultado 0\n", command.c_str());
            return 0;
        }
        std::printf("%s: resultado %d: %s\n", command.c_str(), static_cast<int>(result.code), result.text.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvappserver: %s\n", e.what());
        return 1;
    }
}
