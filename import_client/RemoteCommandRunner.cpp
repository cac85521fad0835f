/*
 * Hands each import command, with its parameter names and values, straight to the middleware
 * client's RunCommand.
 */
#include "import_client/RemoteCommandRunner.h"

#include "middleware_client/orvClient.h"

namespace orv {

void RemoteCommandRunner::RunCommand(const std::string& command, const std::vector<std::string>& names,
                                     const std::vector<Variant>& values)
{
    orv::RunCommand(command, names, values);
}

} // namespace orv
