// orv_dictgen <source.txt> <target.orv>: writes a dictionary (current version, compressed) from
// its readable source (see RALVENTO.txt for the form).
#include "holm/server/common/dictionaries/orvDictWriter.h"
#include "holm/server/common/runtime/orvClasses.h"

#include <cstdio>
#include <sstream>

using namespace orv;

namespace {

// Each line's first word decides. Blank lines and words starting with '#' are skipped, 'interface'
// opens a new interface and 'field' adds to the latest one. Any other word, or a malformed line,
// throws an Exception naming the 1-based line number.
std::vector<DictWriterInterface> Parse(const std::string& source)
{
    std::vector<DictWriterInterface> interfaces;
    std::istringstream lines(source);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#')
            continue;
        auto fail = [&](const char* what) { throw Exception("line " + std::to_string(number) + ": " + what); };
        if (word == "interface") {
            std::string name;
            words >> name;
            // The last dot splits the name, so 'A.B.C' gives group 'A.B' and interface 'C'.
            const size_t dot = name.rfind('.');
            if (dot == std::string::npos)
                fail("interface name must be GROUP.INTERFACE");
            DictWriterInterface i;
            i.header.group = name.substr(0, dot);
            i.header.interface_ = name.substr(dot + 1);
            // Input fields point at group 0 (kind 0) and output fields at group 1 (kind 1) through
            // their groupIndex.
            i.groups.resize(2); // one unnamed group per list
            i.groups[0].kind = 0;
            i.groups[1].kind = 1;
            interfaces.push_back(std::move(i));
        } else if (word == "field") {
            if (interfaces.empty())
                fail("field before any interface");
            std::string lists, name, type, flag;
            int size = 0, decimals = 0;
            if (!(words >> lists >> name >> type >> size >> decimals) || type.size() != 1)
                fail("expected: field <in|out|both> NAME TYPE SIZE DECIMALS [required]");
            DictWriterField f;
            f.def.name = name;
            f.def.type = type[0];
            f.def.size = static_cast<int16_t>(size);
            f.def.decimals = static_cast<uint8_t>(decimals);
            // An optional word after DECIMALS must be 'required'; words after it are not read.
            if (words >> flag) {
                if (flag != "required")
                    fail("unknown flag");
                f.def.flags = kSymbolRequired;
            }
            DictWriterInterface& i = interfaces.back();
            // push_back copies f, so for 'both' the input entry keeps group 0 while the output
            // copy gets group 1.
            if (lists == "in" || lists == "both") {
                f.groupIndex = 0;
                f.def.kind = 0;
                i.input.push_back(f);
            }
            if (lists == "out" || lists == "both") {
                f.groupIndex = 1;
                f.def.kind = 1;
                i.output.push_back(f);
            }
            // An unknown list name pushes nothing before failing, and the throw discards all
            // interfaces parsed so far.
            if (lists != "in" && lists != "out" && lists != "both")
                fail("list must be in, out or both");
        } else {
            fail("unknown keyword");
        }
    }
    return interfaces;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means wrong usage. Exit code 1 means a std::exception was thrown while reading,
    // parsing or writing, and it is reported with the source path. The dictionary uses default
    // DictWriterOptions.
    if (argc != 3) {
        std::fprintf(stderr, "usage: orv_dictgen <source.txt> <target.orv>\n");
        return 2;
    }
    try {
        WriteFileBytes(argv[2], WriteDictionary(Parse(ReadFileBytes(argv[1])), DictWriterOptions{}));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orv_dictgen: %s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
