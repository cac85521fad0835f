// A delivery's side of a transport, recorded: what the transport did to the sending dialog, in
// order, and the answers it gave the user.
#pragma once

#include "crash_report/transports/ReportTransport.h"

#include <string>
#include <vector>

namespace scryer::testing {

class RecordingSite : public TransportSite {
public:
    void BeginProgress() override { seen.push_back("begin"); }
    void CloseProgress() override { seen.push_back("close"); }
    void ShowStatus(const std::string& text) override { seen.push_back("status " + text); }
    void ShowProgress(int percent) override { seen.push_back("bar " + std::to_string(percent)); }
    std::vector<std::string> WebFields() override
    {
        seen.push_back("fields");
        return webFields;
    }
    bool AnswerUser(const std::string& text) override
    {
        seen.push_back("answer " + text);
        return dialogUp;
    }

    std::vector<std::string> seen;
    std::vector<std::string> webFields;
    bool dialogUp = false;
};

} // namespace scryer::testing
