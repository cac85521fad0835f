// Stand-ins for the library services the transports use, recording the warnings they raise.
#pragma once

#include "crash_report/transports/TransportServices.h"

#include <string>
#include <utility>
#include <vector>

std::string TestBase64(std::string_view data);
std::string TestSingleLine(std::string_view text);

struct RecordedWarnings {
    std::vector<std::pair<int, std::string>> list;
    RecordedWarnings(); // installs the stand-ins and records into `list`
    ~RecordedWarnings();
};
