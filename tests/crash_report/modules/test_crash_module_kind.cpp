// A module's kind from its headers and resources: program, package (a library with the RCDATA
// resources "PACKAGEINFO" and "PACKAGEOPTIONS"), other library; over hand-made images, damaged
// resource directories included.
#include "tests/crash_report/ByteWriter.h"

#include "crash_report/modules/FindModuleInfo.h"
#include "crash_report/modules/ModuleResources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace scryer {
namespace {

constexpr uint32_t kBase = 0x10000000;
constexpr uint32_t kResources = 0x1000;

struct ImageShape {
    bool library = true;
    std::vector<std::string> rcDataNames; // under type 10
    uint16_t otherType = 0;               // the same names under this type instead, when not 0
    uint16_t entryCount = 0;              // overrides the named entries' count, when not 0
    uint32_t nameOffset = 0;              // overrides the first name's offset, when not 0
};

// Headers, one section holding the resource directory: the type level, then the name level.
std::vector<uint8_t> Image(const ImageShape& shape)
{
    std::vector<uint8_t> image(0x2000);
    PutPeHeaders(image, shape.library ? 0x2102 : 0x0102, 2, kResources, 0x800, {".rsrc", 0x1000, kResources});
    Put16(image, kResources + 14, 1); // one numbered type
    Put32(image, kResources + 16, shape.otherType ? shape.otherType : 10);
    Put32(image, kResources + 20, 0x80000000 | 0x18);
    const uint32_t names = kResources + 0x18;
    Put16(image, names + 12, shape.entryCount ? shape.entryCount : uint16_t(shape.rcDataNames.size()));
    uint32_t text = 0x200;
    for (size_t i = 0; i < shape.rcDataNames.size(); ++i) {
        const std::string& name = shape.rcDataNames[i];
        Put32(image, names + 16 + 8 * uint32_t(i), 0x80000000 | (i == 0 && shape.nameOffset ? shape.nameOffset : text));
        Put32(image, names + 20 + 8 * uint32_t(i), 0x80000000 | 0x100); // a language level, not read
        Put16(image, kResources + text, uint16_t(name.size()));
        for (size_t k = 0; k < name.size(); ++k)
            Put16(image, kResources + text + 2 + 2 * uint32_t(k), uint16_t(name[k]));
        text += 2 + 2 * uint32_t(name.size());
    }
    return image;
}

TEST(CrashModuleKind, PackagesAreLibrariesWithBothResources)
{
    struct Case {
        const char* name;
        ImageShape shape;
        uint8_t kind;
    };
    const Case cases[] = {
        {"package", {true, {"PACKAGEINFO", "PACKAGEOPTIONS"}}, 2},
        {"names in any case", {true, {"PackageOptions", "packageinfo"}}, 2},
        {"one resource only", {true, {"PACKAGEINFO", "OTHER"}}, 3},
        {"no resources", {true, {}}, 3},
        {"the names under another type", {true, {"PACKAGEINFO", "PACKAGEOPTIONS"}, 6}, 3},
        {"a program with both", {false, {"PACKAGEINFO", "PACKAGEOPTIONS"}}, 1},
        {"a longer name", {true, {"PACKAGEINFOX", "PACKAGEOPTIONS"}}, 3},
        {"entries beyond the image", {true, {"PACKAGEINFO", "PACKAGEOPTIONS"}, 0, 0xFFFF}, 3},
        {"a name outside the image", {true, {"PACKAGEINFO", "PACKAGEOPTIONS"}, 0, 0, 0x7FFFFFF0}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TBufferModuleImage image(kBase, "x.dll", Image(c.shape));
        EXPECT_EQ(ModuleKind(image), c.kind);
    }
    EXPECT_EQ(ModuleKind(TBufferModuleImage(kBase, "x.dll", std::vector<uint8_t>(0x20))), 0); // no headers
}

} // namespace
} // namespace scryer
