// Web addresses as the report uploads and tracker submissions take them: splitting, query parts,
// credentials put into an address, and form encoding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace scryer {

struct UrlParts {
    std::string scheme, user, password, host, path;
    uint16_t port = 0; // 0: none given
};

// "scheme://user:password@host:port/path". Only the part before the first "/" after the scheme
// holds credentials, host and port; percent-encoded credentials are decoded. A trailing
// ":port/" after the path gives the port too. False for a bad port or host.
bool SplitURL(std::string_view url, UrlParts& parts);

// query = from the first "?" on; folder = up to the last "/" before it; document = the rest.
void SplitPathQuery(std::string_view path, std::string& folder, std::string& document, std::string& query);

// The address with ":port" appended (when the port is a number other than 0) and the
// percent-encoded "user:password@" inserted after the scheme (when either is set).
std::string BuildUrlWithLogin(std::string_view url, std::string_view user, std::string_view password,
                              std::string_view port);

// ASCII letters and digits stay; every other byte becomes "%" and two upper-case hex digits.
std::string URLEncode(std::string_view text);
std::string PercentDecode(std::string_view text);

// 27 "-" and three groups of four upper-case hex digits.
std::string MakeBoundary();

} // namespace scryer
