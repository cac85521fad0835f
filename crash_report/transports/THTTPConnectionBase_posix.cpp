#include "crash_report/transports/THTTPConnectionBase.h"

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

bool THTTPConnectionBase::SendRequest(const FormRequest&, THTTPResponse& out, bool)
{
    response_.Clear();
    response_.errorCode = -1;
    response_.errorText = " - Cannot find the \"wininet.dll\" library.";
    out = response_;
    return false;
}

} // namespace scryer
