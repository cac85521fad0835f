// The last HTTP response of a connection.
#pragma once

#include <cstdint>
#include <string>

namespace scryer {

struct THTTPResponse {
    int32_t statusCode = 0;
    std::string statusText;
    std::string rawHeaders; // CR LF separated
    std::string body;       // control characters as blanks (for the scrapers)
    std::string rawBody;    // as received
    std::string document;   // the file part of the last path
    int32_t errorCode = 0;
    std::string errorText;

    void Assign(const THTTPResponse& source) { *this = source; }
    void Clear() { *this = THTTPResponse{}; }
};

} // namespace scryer
