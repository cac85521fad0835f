// A program carrying the library with its own options block, built as a window and as a console
// program, for the scenario tests: its options come from the command line, then it fails as its
// first argument says and ends with exit code 0 unless the library ended it first.
// Usage: <program> throw:<n> [Name=value ...] [-- Name=value ...]
//   throw:<n>     n uncaught exceptions, each from a worker thread of its own, one after another
//   Name=value    any plain option of the options record (numbers in decimal or 0x hexadecimal)
//   -- ...        settings applied after the first exception's report
//   message=text  the exceptions' message ("\n" for a line break; default "Scenario fault")
//   pause=ms      a pause after each exception's report
//   marker=path   restart marker: when the file exists this is the restarted program, which writes
//                 "<path>.restarted" (its command line, a line break, its working folder) and ends
//                 at once; otherwise the file is made first
//   folder=path   the working folder to change to before the first exception
//   events=path   a subscriber writes each event it receives to the file, one line each:
//                 "notify", "handled", "action <code> <execute>", "error <code>",
//                 "button <close>", "data"
//   close=1       the subscriber asks a custom button's dialog to close
//   refuse=n      the subscriber refuses the first n actions after Terminate/Restart (code 8)
//   change=Name=value  the subscriber sets that option when an exception is notified
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/ScryerLog.h"
#include "crash_report/events/ScryerEvents.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Types the option fields name.
using scryer::DialogOptionSet;
using scryer::HandlingOptionSet;
using scryer::LeakOptionSet;
using scryer::ReportSectionSet;
using scryer::SendOptionSet;
using scryer::ShownFieldSet;
using scryer::StackOptionSet;

const scryer::ModuleStep kSteps[] = {{scryer::ScryerLog::StartStep, scryer::ScryerLog::EndStep, true}};
scryer::ModuleSteps g_steps(kSteps, 1);

std::string g_message = "Scenario fault";
DWORD g_pauseMs = 0;

// What the subscriber does.
struct Subscriber {
    std::string events; // its file; none: no subscriber
    bool close = false;
    int refuse = 0;
    std::string change; // "Name=value"
} g_subscriber;

unsigned long Number(const std::string& text) { return std::strtoul(text.c_str(), nullptr, 0); }

void Parse(const std::string& text, std::string& value) { value = text; }
void Parse(const std::string& text, uint8_t& value) { value = uint8_t(Number(text)); }
void Parse(const std::string& text, uint16_t& value) { value = uint16_t(Number(text)); }
void Parse(const std::string& text, int32_t& value) { value = int32_t(std::strtol(text.c_str(), nullptr, 0)); }
void Parse(const std::string& text, uint32_t& value) { value = uint32_t(Number(text)); }
void Parse(const std::string& text, ShownFieldSet& value) { value.bits = std::strtoull(text.c_str(), nullptr, 0); }
// A flag field as its stored number, as the options block keeps it.
template <scryer::OptionBit E> void Parse(const std::string& text, scryer::OptionSet<E>& value)
{
    value = scryer::OptionSet<E>::FromBits(typename scryer::OptionSet<E>::Stored(Number(text)));
}

// One option by its field name; false for a name that is none.
bool SetOption(scryer::TScryerModuleOptions& options, const std::string& name, const std::string& text)
{
#define SCRYER_SCENARIO_SET(type, field, fallback, setter)                                                             \
    if (name == #field) {                                                                                              \
        type value{};                                                                                                  \
        Parse(text, value);                                                                                            \
        options.Set##field(value);                                                                                     \
        return true;                                                                                                   \
    }
    SCRYER_OPTION_FIELDS(SCRYER_SCENARIO_SET)
#undef SCRYER_SCENARIO_SET
    return false;
}

std::string Unescaped(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string WorkingFolder()
{
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof folder, folder);
    return folder;
}

void WriteEvent(const std::string& line)
{
    if (FILE* file = std::fopen(g_subscriber.events.c_str(), "ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

scryer::TScryerLogHandler g_handler;

void Subscribe()
{
    using Record = scryer::TScryerExceptionRecord;
    g_handler.ExceptionNotify = [](const Record&, bool&) {
        WriteEvent("notify");
        const size_t equals = g_subscriber.change.find('=');
        if (equals != std::string::npos) {
            scryer::TScryerModuleOptions& options = scryer::CurrentScryerLogOptions();
            SetOption(options, g_subscriber.change.substr(0, equals), g_subscriber.change.substr(equals + 1));
        }
    };
    g_handler.HandledExceptionNotify = [](const Record&, bool&) { WriteEvent("handled"); };
    g_handler.ExceptionAction = [](const Record&, int32_t action, bool& execute) {
        WriteEvent("action " + std::to_string(action) + " " + std::to_string(int(execute)));
        if (action == 8 && g_subscriber.refuse > 0) {
            --g_subscriber.refuse;
            execute = false;
        }
    };
    g_handler.ExceptionError = [](const Record&, int32_t action, bool&) {
        WriteEvent("error " + std::to_string(action));
    };
    g_handler.CustomDataRequest = [](const Record&, std::vector<std::string>&) { WriteEvent("data"); };
    g_handler.CustomButtonClick = [](const Record&, bool& close) {
        WriteEvent("button " + std::to_string(int(close)));
        close = g_subscriber.close;
    };
    scryer::RegisterScryerLogHandler(&g_handler);
}

// Applies "Name=value" settings; 2 (a usage error) for one that names nothing, 3 for a working
// folder that cannot be entered.
int Apply(const std::vector<std::string>& settings)
{
    scryer::TScryerModuleOptions& options = scryer::CurrentScryerLogOptions();
    options.BeginChange();
    int result = 0;
    for (const std::string& setting : settings) {
        const size_t equals = setting.find('=');
        const std::string name = setting.substr(0, equals), value = setting.substr(equals + 1);
        if (equals == std::string::npos)
            result = 2;
        else if (name == "message")
            g_message = Unescaped(value);
        else if (name == "pause")
            g_pauseMs = DWORD(Number(value));
        else if (name == "folder")
            result = SetCurrentDirectoryA(value.c_str()) ? result : 3;
        else if (name == "events")
            g_subscriber.events = value;
        else if (name == "close")
            g_subscriber.close = value == "1";
        else if (name == "refuse")
            g_subscriber.refuse = int(Number(value));
        else if (name == "change")
            g_subscriber.change = value;
        else if (name != "marker" && !SetOption(options, name, value))
            result = 2;
    }
    options.EndChange();
    return result;
}

// A restarted program leaves its mark and ends; the first run makes the marker.
bool Restarted(const std::vector<std::string>& settings)
{
    for (const std::string& setting : settings) {
        if (setting.rfind("marker=", 0) != 0)
            continue;
        const std::string marker = setting.substr(7);
        if (GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES) {
            std::ofstream(marker + ".restarted") << GetCommandLineA() << "\n" << WorkingFolder();
            return true;
        }
        std::ofstream(marker) << "first run";
    }
    return false;
}

DWORD WINAPI Thrower(void*)
{
    throw std::runtime_error(g_message); // nothing catches it: the thread ends after the report
}

int Run(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string what = argv[1];
    std::vector<std::string> first, then;
    bool later = false;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--")
            later = true;
        else
            (later ? then : first).push_back(argv[i]);
    }
    if (Restarted(first))
        return 0;
    if (what.rfind("throw:", 0) != 0)
        return 2;
    if (!g_steps.Start())
        return 4;
    int result = Apply(first);
    if (!g_subscriber.events.empty())
        Subscribe();
    const int count = std::atoi(what.c_str() + 6);
    for (int i = 0; i < count && result == 0; ++i) {
        HANDLE thread = CreateThread(nullptr, 0, Thrower, nullptr, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        Sleep(g_pauseMs);
        if (i == 0)
            result = Apply(then);
    }
    g_steps.End();
    return result;
}

} // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return Run(__argc, __argv); }
