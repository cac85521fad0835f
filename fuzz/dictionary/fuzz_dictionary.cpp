// Hostile dictionary files: directory, then every interface's header and lists. Every failure
// must be a TORVInterfaceError; sanitizers catch reads outside the bytes.
#include "holm/server/common/dictionary/orvDictFile.h"

#include <cstdint>
#include <cstdlib>

using namespace orv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryStream file(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        const DictDirectory dir = ReadDictDirectory(file);
        DictRecordReader reader(file, dir.version);
        for (const DictEntry& entry : dir.entries) {
            try {
                int64_t lists = 0;
                const DictHeader header = reader.ReadHeader(entry.offset, lists);
                TORVCustomSymbolDefs input, output;
                reader.ReadLists(lists, header, "LIB", input, output);
                for (TORVCustomSymbolDefs* list : {&input, &output})
                    for (int32_t i = 0; i < list->Count(); ++i)
                        if (list->IndexOf(list->Field(i).name) < 0)
                            std::abort();
            } catch (const TORVInterfaceError&) {
            }
        }
    } catch (const TORVInterfaceError&) {
    }
    return 0;
}
