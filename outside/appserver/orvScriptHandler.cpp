/*
 * Turns a reply script into one list of actions per line, then serves requests from those lines in
 * the order the requests arrive. The constructor checks every action when the script is read, so
 * Handle converts arguments without checking them again. A counter under a mutex picks each
 * request's line. The actions then fill a PackReply, and the server acts on its signatures, close
 * flag or raw bytes.
 */
#include "outside/appserver/orvScriptHandler.h"

#include "holm/server/common/runtime/orvSysUtils.h"
#include "holm/server/common/runtime/orvClock.h"

namespace orv {

namespace {

std::string_view TrimText(std::string_view s)
{
    // Only spaces, tabs and carriage returns are trimmed, so a script with CRLF line ends reads
    // the same as one with LF.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool IsNumber(const std::string& s)
{
    // At most nine digits keeps the value below 1,000,000,000, so the later std::stoi calls cannot
    // overflow an int.
    return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
}

std::string FromHex(const std::string& hex)
{
    std::string out;
    // Reads the digits in pairs, so "0aFF" gives the two bytes 0x0a and 0xff.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

} // namespace

ScriptHandler::ScriptHandler(std::string_view script)
{
    int number = 0;
    while (!script.empty()) {
        const size_t end = script.find('\n');
        std::string_view line = TrimText(script.substr(0, end));
        script = end == std::string_view::npos ? std::string_view() : script.substr(end + 1);
        // The count goes up before blank and comment lines are skipped, so an error names the
        // line's real place in the script.
        ++number;
        if (line.empty() || line.front() == '#')
            continue;
        std::vector<Action> actions;
        while (!line.empty()) {
            const size_t semicolon = line.find(';');
            std::string_view item = TrimText(line.substr(0, semicolon));
            line = semicolon == std::string_view::npos ? std::string_view() : line.substr(semicolon + 1);
            const size_t blank = item.find(' ');
            Action a{std::string(item.substr(0, blank)),
                     blank == std::string_view::npos ? "" : std::string(TrimText(item.substr(blank + 1)))};
            const std::string& v = a.verb;
            // An empty item, as between ";;", has the verb "" and is refused like any unknown
            // verb.
            const bool known = ((v == "delay" || v == "orvf") && IsNumber(a.argument)) || v == "orft" || v == "orvc" ||
                               v == "done" || v == "echo" || v == "error" || v == "close" || v == "malformed" ||
                               (v == "raw" && a.argument.size() % 2 == 0 &&
                                a.argument.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos);
            if (!known)
                throw Exception("Roteiro, linha " + std::to_string(number) + ": " + std::string(item));
            actions.push_back(std::move(a));
        }
        lines_.push_back(std::move(actions));
    }
    // An empty or all-comment script still answers every request with kind 3. It also keeps lines_
    // from being empty when Handle indexes it.
    if (lines_.empty())
        lines_.push_back({{"done", ""}});
}

PackReply ScriptHandler::Handle(PackRequest& request)
{
    std::vector<Action> actions;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The line is copied under the lock and run outside it, so one request's delay does not
        // hold up the others. With three lines, the fifth request gets the third line.
        actions = lines_[std::min(next_, lines_.size() - 1)];
        ++next_;
    }
    PackReply reply;
    for (const Action& a : actions) {
        if (a.verb == "delay") {
            CurrentClock().Sleep(std::stoi(a.argument));
        } else if (a.verb == "orvf") {
            reply.signatures.insert(reply.signatures.end(), static_cast<size_t>(std::stoi(a.argument)), kSigKeepAlive);
        } else if (a.verb == "orft") {
            reply.signatures.push_back(kSigWait);
        } else if (a.verb == "orvc") {
            reply.signatures.push_back(kSigClose);
        } else if (a.verb == "done") {
            reply.kind = 3;
        } else if (a.verb == "echo" && request.params) {
            reply.kind = 1;
            reply.rows = std::make_unique<TorvRecordset>();
            reply.rows->CopyFrom(*request.params, false);
        } else if (a.verb == "error") {
            reply.kind = 2;
            reply.text = a.argument;
        } else if (a.verb == "close") {
            reply.close = true;
        } else if (a.verb == "malformed") {
            // The pack_dt_header_text value in two bytes, low byte first, then six zero bytes.
            // Together with the request signature this forms what the script calls "malformed".
            const uint8_t headerText[8] = {pack_dt_header_text & 0xFF, pack_dt_header_text >> 8, 0, 0, 0, 0, 0, 0};
            reply.raw = std::string(kSigRequest) + std::string(reinterpret_cast<const char*>(headerText), 8);
        } else if (a.verb == "raw") {
            reply.raw = FromHex(a.argument);
        }
    }
    return reply;
}

} // namespace orv
