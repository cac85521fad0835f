// The stand-in server's SQL translator on arbitrary statement texts: it either translates or
// raises orv::Exception, and never reads past the text.
#include "holm/server/common/runtime/orvSysUtils.h"
#include "outside/appserver/orvSqlDialect.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const orv::SqlParams params = {
        {"BANCO", "'2''37'"}, {"CLIENTE", "C001"}, {"NADA", std::nullopt}, {"X", ":X"}};
    try {
        orv::TranslateSql(std::string_view(reinterpret_cast<const char*>(data), size), params);
    } catch (const orv::Exception&) {
    }
    return 0;
}
