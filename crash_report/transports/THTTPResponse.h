// The last HTTP response of a connection.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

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

    // The body as received, and as the scrapers read it.
    void SetBody(std::string raw)
    {
        body = raw;
        for (char& c : body)
            if (static_cast<unsigned char>(c) < 32)
                c = ' ';
        rawBody = std::move(raw);
    }
    void Assign(const THTTPResponse& source) { *this = source; }
    void Clear() { *this = THTTPResponse{}; }
};

} // namespace scryer
