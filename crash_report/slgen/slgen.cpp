// The build-time debug-data generator for our own test modules (never shipped): reads a linked
// i686 module with the cross tools' nm and objdump, and gives it an options block with compiled-in
// line tables, appended at the end of the file (--end) and/or written as SLDATA resource bytes
// (--resource FILE) for a second link.
//   slgen MODULE [--end] [--resource FILE] [--password TEXT] [--tools PREFIX]
#include "SlgenModel.h"
#include "SlgenWriter.h"

#include "crash_report/ModuleDataBlock.h"
#include "crash_report/TScryerModuleOptions.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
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

bool ImageRange(const std::vector<uint8_t>& file, uint32_t& base, uint32_t& end)
{
    scryer::ByteView view(file);
    uint32_t pe = 0, signature = 0, size = 0;
    if (!view.U32(0x3C, pe) || !view.U32(pe, signature) || signature != 0x4550 || !view.U32(pe + 24 + 28, base) ||
        !view.U32(pe + 24 + 56, size))
        return false;
    end = base + size;
    return true;
}

// Options of a test module: nothing that could stop or hold the test runner.
std::string TestOptions()
{
    scryer::TScryerModuleOptions options;
    options.SetTerminateAction(0);
    options.SetAutoCrashAction(0);
    options.SetDialogStyle(0);
    std::string bytes;
    options.WriteToStream(bytes);
    return bytes;
}

double Today()
{
    return double(std::time(nullptr)) / 86400.0 + 25569.0; // days since 30 December 1899
}

} // namespace

int main(int argc, char** argv)
{
    std::string module, resource, password, tools = "i686-w64-mingw32-";
    bool end = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--end")
            end = true;
        else if (arg == "--resource" && i + 1 < argc)
            resource = argv[++i];
        else if (arg == "--password" && i + 1 < argc)
            password = argv[++i];
        else if (arg == "--tools" && i + 1 < argc)
            tools = argv[++i];
        else
            module = arg;
    }
    std::vector<uint8_t> file;
    slgen::Model model;
    if (module.empty() || !ReadFile(module, file) || !ImageRange(file, model.imageBase, model.imageEnd)) {
        std::cerr << "slgen: cannot read the module \"" << module << "\"\n";
        return 2;
    }
    if (end && scryer::EndOfFileBlock(scryer::ByteView(file)).size() != 0) {
        std::cerr << "slgen: " << module << " already ends with a block\n";
        return 2;
    }
    std::string symbols, lines;
    if (!Run(tools + "nm -n -C --defined-only '" + module + "'", symbols) ||
        !Run(tools + "objdump --dwarf=decodedline '" + module + "'", lines)) {
        std::cerr << "slgen: nm or objdump failed on " << module << "\n";
        return 2;
    }
    model.procedures = slgen::ParseNmOutput(symbols);
    model.units = slgen::ParseDecodedLines(lines);
    const std::vector<uint8_t> debug = slgen::CompiledDebugData(model, password);
    const std::string options = TestOptions();
    if (!resource.empty()) {
        std::vector<uint8_t> block = slgen::ResourceBlock(options, debug, Today(), password);
        std::ofstream out(resource, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
        if (!out)
            return 2;
    }
    if (end) {
        std::vector<uint8_t> block = slgen::EndOfFileBlock(options, debug, Today());
        std::ofstream out(module, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
        if (!out)
            return 2;
    }
    return 0;
}
