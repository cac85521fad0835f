// Commands of the import sent to the application server: one synchronous remote command each.
#pragma once

#include "import_client/ImportJob.h"

namespace orv {

class RemoteCommandRunner : public ICommandRunner {
public:
    // A server's error raises EorvRemoteError with the text the user sees; the returned row is
    // not used.
    void RunCommand(const std::string& command, const std::vector<std::string>& names,
                    const std::vector<Variant>& values) override;
};

} // namespace orv
