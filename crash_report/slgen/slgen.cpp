// The build-time debug-data generator for our own test modules (never shipped): reads a linked
// i686 module with the cross tools' nm and objdump, and gives it debug data in the carriers asked:
// an options block with compiled-in line tables, appended at the end of the file (--end) or written
// as SLDATA resource bytes (--resource FILE) for a second link; a text map (--map), JDBG data
// (--jdbg) or TD32 data (--tds) beside the module; JDBG data as its section JCLDEBUG (--jcldebug,
// added with objcopy). A password (--password) locks the names of a resource block, whose check
// value lets the library verify it. Each --option NAME=VALUE sets one option of the block by its
// field name (numbers in C notation, "0x30" or "48"), after the test defaults below.
//   slgen MODULE [--end] [--resource FILE] [--map] [--jdbg] [--jcldebug] [--tds] [--password TEXT]
//         [--tools PREFIX] [--leak-options N] [--option NAME=VALUE]...
#include "SlgenJdbgWriter.h"
#include "SlgenMapWriter.h"
#include "SlgenModel.h"
#include "SlgenPeFile.h"
#include "SlgenTd32Writer.h"
#include "SlgenWriter.h"

#include "crash_report/modules/ModuleFiles.h"

#include "crash_report/modules/ModuleDataBlock.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

bool Run(const std::string& command, std::string& output)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        output.append(buffer, n);
    return pclose(pipe) == 0;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return bool(file) || file.eof();
}

bool WriteFile(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

// The readers count code offsets from relative address 0x1000, where GNU ld puts ".text".
bool CodeAtUsualPlace(const slgen::PeFile& pe)
{
    return !pe.sections.empty() && pe.sections.front().name == ".text" && pe.sections.front().virtualAddress == 0x1000;
}

// Drops code outside the image's code (sequences the linker discarded lie at 0).
void KeepImageCode(slgen::Model& model)
{
    auto outside = [&model](const slgen::Unit& unit) {
        return unit.rows.front().address < model.imageBase + 0x1000 || unit.end > model.imageEnd;
    };
    model.units.erase(std::remove_if(model.units.begin(), model.units.end(), outside), model.units.end());
}

bool AddJclDebugSection(const std::string& module, const std::string& tools, const slgen::PeFile& pe,
                        const std::vector<uint8_t>& data)
{
    const std::string section = module + ".jcldebug";
    if (!WriteFile(section, data.data(), data.size()))
        return false;
    char address[16];
    std::snprintf(address, sizeof(address), "0x%08X", pe.imageBase + slgen::FreeSectionAddress(pe));
    std::string output;
    const bool done = Run(tools + "objcopy --add-section JCLDEBUG='" + section +
                              "' --set-section-flags JCLDEBUG=contents,alloc,load,readonly,data"
                              " --change-section-address JCLDEBUG=" +
                              address + " '" + module + "' 2>&1",
                          output);
    std::remove(section.c_str());
    if (!done)
        std::cerr << output;
    return done;
}

template <class T> bool FromText(const std::string& text, T& value)
{
    if constexpr (std::is_same_v<T, std::string>) {
        value = text;
        return true;
    } else if constexpr (std::is_same_v<T, scryer::ShownFieldSet>) {
        value.bits = std::stoull(text, nullptr, 0);
        return true;
    } else if constexpr (requires { T::FromBits(0); }) {
        size_t used = 0;
        const unsigned long long number = std::stoull(text, &used, 0);
        value = T::FromBits(static_cast<decltype(value.Bits())>(number));
        return used == text.size();
    } else {
        size_t used = 0;
        const long long number = std::stoll(text, &used, 0);
        value = static_cast<T>(number);
        return used == text.size();
    }
}

// NAME=VALUE for one field of the options' table; false for an unknown name or a bad value.
bool SetOption(scryer::TScryerModuleOptions& options, const std::string& assignment)
{
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos)
        return false;
    const std::string name = assignment.substr(0, equals), text = assignment.substr(equals + 1);
    using namespace scryer; // the table names its types as its own namespace does
    try {
#define SLGEN_SET_OPTION(type, field, value, setter)                                                                   \
    if (name == #field) {                                                                                              \
        type parsed{};                                                                                                 \
        if (!FromText(text, parsed))                                                                                   \
            return false;                                                                                              \
        options.Set##field(parsed);                                                                                    \
        return true;                                                                                                   \
    }
        SCRYER_OPTION_FIELDS(SLGEN_SET_OPTION)
#undef SLGEN_SET_OPTION
    } catch (const std::exception&) {
    }
    return false;
}

// Options of a test module: nothing that could stop or hold the test runner, unless the module's
// own settings say otherwise.
bool TestOptions(const std::vector<std::string>& settings, std::string& bytes)
{
    scryer::TScryerModuleOptions options;
    options.SetTerminateAction(0);
    options.SetAutoCrashAction(0);
    options.SetDialogStyle(0);
    for (const std::string& setting : settings)
        if (!SetOption(options, setting)) {
            std::cerr << "slgen: cannot set the option \"" << setting << "\"\n";
            return false;
        }
    options.WriteToStream(bytes);
    return true;
}

double Today()
{
    return double(std::time(nullptr)) / 86400.0 + 25569.0; // days since 30 December 1899
}

} // namespace

int main(int argc, char** argv)
{
    std::string module, resource, password, tools = "i686-w64-mingw32-";
    bool end = false, map = false, jdbg = false, jclDebug = false, tds = false;
    uint8_t leakOptions = 0; // the resource block's leak-tracker options
    std::vector<std::string> settings;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--end")
            end = true;
        else if (arg == "--map")
            map = true;
        else if (arg == "--jdbg")
            jdbg = true;
        else if (arg == "--jcldebug")
            jclDebug = true;
        else if (arg == "--tds")
            tds = true;
        else if (arg == "--resource" && i + 1 < argc)
            resource = argv[++i];
        else if (arg == "--password" && i + 1 < argc)
            password = argv[++i];
        else if (arg == "--leak-options" && i + 1 < argc)
            leakOptions = uint8_t(std::stoul(argv[++i], nullptr, 0));
        else if (arg == "--option" && i + 1 < argc)
            settings.push_back(argv[++i]);
        else if (arg == "--tools" && i + 1 < argc)
            tools = argv[++i];
        else
            module = arg;
    }
    std::vector<uint8_t> file;
    std::optional<slgen::PeFile> pe;
    if (module.empty() || !ReadFile(module, file) || !(pe = slgen::ReadPeFile(file))) {
        std::cerr << "slgen: cannot read the module \"" << module << "\"\n";
        return 2;
    }
    if (!CodeAtUsualPlace(*pe)) {
        std::cerr << "slgen: " << module << " does not begin its code with .text at 0x1000\n";
        return 2;
    }
    if (end && !password.empty()) { // nothing would tell a reader the password, nor check one
        std::cerr << "slgen: an end-of-file block carries no check value; lock names in a resource\n";
        return 2;
    }
    if (end && scryer::EndOfFileBlock(scryer::ByteView(file)).size() != 0) {
        std::cerr << "slgen: " << module << " already ends with a block\n";
        return 2;
    }
    slgen::Model model;
    model.imageBase = pe->imageBase;
    model.imageEnd = pe->imageBase + pe->imageSize;
    std::string symbols, lines;
    if (!Run(tools + "nm -n -C --defined-only '" + module + "'", symbols) ||
        !Run(tools + "objdump --dwarf=decodedline '" + module + "'", lines)) {
        std::cerr << "slgen: nm or objdump failed on " << module << "\n";
        return 2;
    }
    model.procedures = slgen::ParseNmOutput(symbols);
    model.units = slgen::ParseDecodedLines(lines);
    KeepImageCode(model);

    bool written = true;
    if (map) {
        const std::string text = slgen::TextMap(model);
        written = written && WriteFile(scryer::DebugFileBeside(module, ".map"), text.data(), text.size());
    }
    if (jdbg || jclDebug) {
        const std::vector<uint8_t> data = slgen::JdbgData(model);
        if (jdbg)
            written = written && WriteFile(scryer::DebugFileBeside(module, ".jdbg"), data.data(), data.size());
        if (jclDebug)
            written = written && AddJclDebugSection(module, tools, *pe, data);
    }
    if (tds) {
        const std::vector<uint8_t> data = slgen::Td32Data(model);
        written = written && WriteFile(scryer::DebugFileBeside(module, ".tds"), data.data(), data.size());
    }
    const std::vector<uint8_t> debug = slgen::CompiledDebugData(model, password);
    std::string options;
    if (!TestOptions(settings, options))
        return 2;
    if (!resource.empty()) {
        std::vector<uint8_t> block = slgen::ResourceBlock(options, debug, Today(), password, leakOptions);
        written = written && WriteFile(resource, block.data(), block.size());
    }
    if (end) { // last: objcopy rewrites the file, a block appended before would be lost
        std::vector<uint8_t> block = slgen::EndOfFileBlock(options, debug, Today());
        std::ofstream out(module, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
        written = written && bool(out);
    }
    if (!written) {
        std::cerr << "slgen: cannot write the debug data of " << module << "\n";
        return 2;
    }
    return 0;
}
