#include "crash_report/transports/THTTPConnectionBase.h"

#include "crash_report/transports/WinInetErrors.h"

namespace scryer {

// No WinInet outside Windows: the connection never opens and every request fails as it does
// when the library is missing.
struct WinInetSession {};

THTTPConnectionBase::~THTTPConnectionBase() = default;

bool THTTPConnectionBase::Open()
{
    Progress(0, 0);
    return false;
}

void THTTPConnectionBase::Close()
{
    Progress(8, 0);
    Progress(9, 0);
}

bool THTTPConnectionBase::Connected() const { return false; }

bool THTTPConnectionBase::SendOnce(const HttpRequestParts&, bool, THTTPResponse& response, std::string&)
{
    response.errorCode = -1;
    response.errorText = kNoWinInetText;
    return false;
}

} // namespace scryer
