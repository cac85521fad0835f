#include "import_client/RemoteCommandRunner.h"
#include "holm/server/common/orvSysUtils.h"
namespace orv {
void RemoteCommandRunner::RunCommand(const std::string& command, const std::vector<std::string>&, const std::vector<Variant>&)
{
    throw Exception("TEMP stub\r\nsem servidor");
}
} // namespace orv
