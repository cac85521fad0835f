#include "crash_report/transports/WebUploads.h"

namespace scryer {

namespace {

WebProxySettings& Settings()
{
    static WebProxySettings settings;
    return settings;
}

} // namespace

void SetWebProxy(const std::string& hostPort, const std::string& user, const std::string& password)
{
    Settings() = {hostPort, user, password};
}

const WebProxySettings& WebProxy() { return Settings(); }

} // namespace scryer
