// Hostile values (exception messages, window texts, names from debug information, module
// descriptions) and hostile code bytes through the whole report text. The layout must hold
// whatever they contain: only CR LF line breaks, every table row as wide as its table, the header
// before the first table, and the CPU section four empty lines after the call-stack table.
#include "crash_report/report/ReportText.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace scryer;

constexpr uint32_t kCode = 0x00401000;
constexpr uint32_t kStack = 0x0012FF00;

class InputMemory : public IAsmMemory {
public:
    explicit InputMemory(std::string bytes) : bytes_(std::move(bytes)) {}
    size_t Read(uint32_t va, uint8_t* dst, size_t count) const override
    {
        const uint32_t base = va >= kStack && va < kStack + 64 ? kStack : kCode;
        const size_t size = base == kStack ? std::min<size_t>(64, bytes_.size()) : bytes_.size();
        if (va < base || va - base >= size)
            return 0;
        const size_t n = std::min(count, size - (va - base));
        std::memcpy(dst, bytes_.data() + (va - base), n);
        return n;
    }

private:
    std::string bytes_;
};

class NamingLocator : public IAsmLocator {
public:
    explicit NamingLocator(std::string name) : name_(std::move(name)) {}
    bool Locate(uint32_t va, AsmLocation& out) const override
    {
        out.kind = static_cast<uint8_t>(va % 5);
        out.unit = name_;
        out.procedure = name_;
        out.line = static_cast<int32_t>(va % 7);
        return va % 3 != 0;
    }
    bool ObjectClassName(uint32_t, std::string& name) const override
    {
        name = name_;
        return true;
    }

private:
    std::string name_;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t at = text.find("\r\n", from);
        if (at == std::string::npos)
            std::abort(); // the text ends without a line break
        lines.push_back(text.substr(from, at - from));
        from = at + 2;
    }
    return lines;
}

void CheckLayout(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i)
        if ((text[i] == '\r') != (i + 1 < text.size() && text[i + 1] == '\n') ||
            (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')))
            std::abort();
    const std::vector<std::string> lines = Lines(text);
    if (lines.empty() || lines[0] != "ScryerLog 6.0.14")
        std::abort();
    size_t first = 1;
    while (first < lines.size() && !(lines[first - 1] == std::string(lines[first - 1].size(), '-') &&
                                     !lines[first - 1].empty() && lines[first].rfind('|', 0) == 0))
        ++first;
    if (first >= lines.size() || lines[first - 2] != "Call Stack Information:")
        std::abort();
    // Every table line (from its dash row to the empty line after it) is as wide as the table;
    // the CPU section starts right after the fourth empty line.
    size_t width = 0, i = first - 1;
    int empties = 0;
    for (; i < lines.size() && empties < 4; ++i) {
        const std::string& line = lines[i];
        if (line.empty()) {
            ++empties;
            width = 0;
            continue;
        }
        const bool dashes = line.find_first_not_of('-') == std::string::npos;
        if (!width && dashes && i + 1 < lines.size() && lines[i + 1].rfind('|', 0) == 0)
            width = line.size();
        if (width && line.size() != width)
            std::abort();
    }
    if (empties != 4 || i >= lines.size() || lines[i] != "Registers:")
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    ReportOptions options;
    options.reportSections = ReportSectionSet()
                                 .With(ReportSection::ModulesAndProcesses, (data[0] >> 4) & 1)
                                 .With(ReportSection::AssemblerAndCpu, (data[0] >> 5) & 1);
    options.stackOptions = StackOptionSet()
                               .With(StackOption::ProcedureEntries, data[1] & 1)
                               .With(StackOption::UnitEntries, (data[1] >> 1) & 1);
    options.activeControls = data[1] & 0x04;
    options.shownFields.bits =
        (data[2] & 1) ? kAllShownFields : kAllShownFields & ~(uint64_t(0x5A5A5A5A5A5A) << ((data[2] >> 1) % 48));
    const std::string input(reinterpret_cast<const char*>(data + 3), size - 3);
    std::vector<std::string> fields;
    for (size_t from = 0; from <= input.size();) {
        size_t at = input.find('\x01', from);
        if (at == std::string::npos)
            at = input.size();
        fields.push_back(input.substr(from, at - from));
        from = at + 1;
    }
    auto field = [&](size_t i) -> const std::string& { return fields[i % fields.size()]; };

    ReportInputs in;
    std::string* values[] = {&in.environment.startDate, &in.environment.message,  &in.environment.privileges,
                             &in.environment.formText,  &in.environment.dhcp,     &in.environment.controlText,
                             &in.environment.type,      &in.environment.userName, &in.environment.printer};
    for (size_t i = 0; i < std::size(values); ++i)
        *values[i] = field(i);
    in.exceptionId = field(9);

    TScryerModulesList modules;
    TScryerProcessesList processes;
    TScryerStackList stack;
    for (size_t i = 0; i < std::min<size_t>(fields.size(), 12); ++i) {
        auto m = std::make_unique<TScryerModuleInfo>();
        m->handle = 0x400000u * static_cast<uint32_t>(i + 1);
        m->fileName = field(i);
        m->description = field(i + 1);
        TScryerModuleInfo* module = modules.Add(std::move(m));
        auto p = std::make_unique<TScryerProcessInfo>();
        p->processId = static_cast<uint32_t>(i);
        p->fileName = field(i + 2);
        p->version = field(i + 3);
        processes.Add(std::move(p));
        auto e = std::make_unique<StackEntry>();
        const uint8_t bits = static_cast<uint8_t>(field(i).empty() ? i : field(i)[0]);
        e->kind = bits % 5;
        e->module = module;
        e->threadId = bits % 3;
        e->stackPart = (bits >> 3) & 1;
        e->raisingFrame = (bits >> 4) & 1;
        e->leak = (bits >> 5) & 1;
        e->leakType = field(i + 4);
        e->address = kCode + i;
        e->unit = field(i + 5);
        e->className = field(i + 6);
        e->procedure = field(i + 7);
        e->line = bits >> 6;
        stack.Add(std::move(e));
    }
    in.stack = &stack;
    in.modules = &modules;
    in.processes = &processes;
    in.threads.known = {{0, 1, field(10)}, {1, std::nullopt, field(11)}};
    in.threads.mainThreadId = 1;
    in.threads.exceptionThreadId = data[1] >> 4;
    in.exceptionAddress = kCode + (data[2] & 0x0F);
    in.stackPointer = kStack;
    if (data[0] & 1)
        in.context = ReportRegisters{};
    const InputMemory memory(input);
    const NamingLocator locator(field(12));
    CheckLayout(BuildReportText(in, options, memory, locator));
    return 0;
}
