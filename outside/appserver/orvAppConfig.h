// The stand-in server's configuration, an ini text:
//   [services]   RALVENTO=Ralvento.dll      library name -> module file
//   [databases]  tamarinds=DRIVER={SQLite3};Database=/path/demo.db    database -> ODBC connection string
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace orv {

struct AppConfig {
    std::map<std::string, std::string> services;  // upper-case library name -> module file
    std::map<std::string, std::string> databases; // upper-case database name -> connection string
};

// Unknown sections and lines without "=" are ignored; ";" and "#" start comment lines.
AppConfig ParseAppConfig(std::string_view text);

} // namespace orv
