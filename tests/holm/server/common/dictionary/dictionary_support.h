// Shared pieces of the dictionary tests: a logical interface written in any version, and an
// in-memory platform (files, resources, stamps and lock count) for the cache.
#pragma once

#include "holm/server/common/dictionaries/orvDictWriter.h"
#include "holm/server/common/dictionary/orvDictPlatform.h"

#include <map>
#include <string>
#include <vector>

namespace orv::test {

// Bytes from hex pairs; blanks only separate.
inline std::string Hex(std::string_view hex)
{
    // Reads two characters at a time and skips single blanks between pairs; the loop needs i + 1
    // to be inside the text, so a trailing lone digit is dropped ("0A 1" gives one byte).
    std::string out;
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

// groupIndex is stored beside the definition, not inside it; the group name goes into the
// definition.
inline DictWriterField Field(const char* name, char type, int16_t size, uint8_t decimals, uint16_t groupIndex,
                             const char* groupName = "", uint16_t flags = 0)
{
    DictWriterField f;
    f.def.name = name;
    f.def.type = type;
    f.def.size = size;
    f.def.decimals = decimals;
    f.def.flags = flags;
    f.def.groupName = groupName;
    f.groupIndex = groupIndex;
    return f;
}

inline TORVGroupDef Group(const char* name, uint8_t kind, uint16_t number = 0)
{
    TORVGroupDef g;
    g.name = name;
    g.kind = kind;
    g.number = number;
    return g;
}

// GROUP.NAME with 2 groups (input "ENTRADA", output "SAIDA"), 3 input and 2 output fields.
inline DictWriterInterface SampleInterface(const char* group = "CAD", const char* name = "CLIENTE")
{
    // Group, name, definition kind and version are fixed so tests can compare whole dictionaries;
    // CODIGO appears in both directions with the same flag.
    DictWriterInterface i;
    i.header.group = group;
    i.header.interface_ = name;
    i.header.definitionKind = 2;
    i.header.definitionVersion = 7;
    i.groups = {Group("ENTRADA", 0, 1), Group("SAIDA", 1, 2)};
    i.input = {Field("CODIGO", 'N', 0, 0, 0, "ENTRADA", 0x10), Field("NOME", 'A', 40, 0, 0, "ENTRADA"),
               Field("VALOR", 'N', 12, 2, 0, "ENTRADA")};
    i.output = {Field("CODIGO", 'N', 0, 0, 1, "SAIDA", 0x10), Field("DATA", 'D', 0, 0, 1, "SAIDA")};
    return i;
}

// stored selects storedBlocks in the writer options; everything else stays at its defaults.
inline std::string Dictionary(int32_t version, const std::vector<DictWriterInterface>& interfaces, bool stored = false)
{
    DictWriterOptions options;
    options.version = version;
    options.storedBlocks = stored;
    return WriteDictionary(interfaces, options);
}

// Files, resources and the lock of a test; files are kept with a generation that stands for
// their time stamp.
class MemoryPlatform : public TDictionaryPlatform {
public:
    // generation stands for the file's time stamp; it starts at 1 and Put raises it, so a file put
    // once is at generation 2.
    struct File {
        std::string bytes;
        int64_t generation = 1;
    };
    std::map<std::string, File> files; // by path
    std::map<std::string, std::string> resources;
    int locks = 0;
    int maxLocks = 0;
    int opens = 0;

    void Put(const std::string& library, std::string bytes)
    {
        // Stored under an upper-cased name, so later lookups find it whatever case they use.
        File& f = files["mem/" + UpperCase(library) + ".orv"];
        f.bytes = std::move(bytes);
        ++f.generation;
    }
    std::string FindLibraryFile(const std::string& library) override
    {
        const std::string path = "mem/" + UpperCase(library) + ".orv"; // names ignore case, as on Windows
        // The stored path when the file is there, otherwise the library name as given.
        return files.count(path) ? path : library;
    }
    std::unique_ptr<Stream> OpenResource(const std::string& name) override
    {
        auto r = resources.find(name);
        return r == resources.end() ? nullptr : std::make_unique<MemoryStream>(r->second);
    }
    bool FileExists(const std::string& path) override { return files.count(path) != 0; }
    std::unique_ptr<Stream> OpenFile(const std::string& path) override
    {
        auto f = files.find(path);
        // A missing file throws with code 2, as a failed open on the system would, and opens
        // counts only successful opens.
        if (f == files.end())
            throw EOSError("not found", 2);
        ++opens;
        // StampOf gets only the stream, so the generation of the most recent open is kept here;
        // StampOf answers for the last file opened.
        lastOpened_ = f->second.generation;
        return std::make_unique<MemoryStream>(f->second.bytes);
    }
    FileStamp StampOf(Stream& opened) override { return {opened.Size(), lastOpened_}; }
    FileStamp StampOfPath(const std::string& path) override
    {
        auto f = files.find(path);
        // An unknown path gives a default stamp, so comparing it against a known file's stamp
        // shows a change.
        return f == files.end() ? FileStamp{}
                                : FileStamp{static_cast<int64_t>(f->second.bytes.size()), f->second.generation};
    }
    // maxLocks keeps the deepest nesting reached, so a test can check how many locks were held at
    // once.
    void AcquireLock() override { maxLocks = std::max(maxLocks, ++locks); }
    void ReleaseLock() override { --locks; }
    // No watcher is started, so nothing here ever triggers a reload.
    std::unique_ptr<TFileWatcher> StartWatcher(const std::string&, std::function<void()>) override { return nullptr; }

private:
    int64_t lastOpened_ = 0;
};

} // namespace orv::test
