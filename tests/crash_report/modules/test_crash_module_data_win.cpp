// Module data under Wine: copies of a test DLL carrying a block at the end of the file or as an
// SLDATA resource, found and loaded from the loaded module; exports read from the loaded image,
// forwarders resolved by the system.
#include "module_data_fixture.h"

#include "crash_report/base/LibraryVersion.h"
#include "crash_report/modules/FindModuleInfo.h"
#include "crash_report/modules/ModuleData.h"
#include "crash_report/modules/StackEntryNames.h"
#include "crash_report/modules/ModuleExports.h"
#include "crash_report/modules/ReadExportedFunctions.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoCompiled.h"
#include "crash_report/environment/LiveModules.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace scryer {
namespace {

using namespace fixture;

std::filesystem::path BesideTest(const char* name)
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path() / name;
}

// A fresh copy of the test module in the temporary folder.
std::string CopyOfModule(const std::string& name)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::filesystem::path target =
        std::filesystem::path(temp) / (name + std::to_string(GetCurrentProcessId()) + ".dll");
    std::filesystem::copy_file(BesideTest("test_crash_moduledata_module.dll"), target,
                               std::filesystem::copy_options::overwrite_existing);
    return target.string();
}

void Append(const std::string& path, const Bytes& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::app);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void AddResource(const std::string& path, const Bytes& bytes)
{
    HANDLE update = BeginUpdateResourceA(path.c_str(), FALSE);
    ASSERT_NE(update, nullptr);
    ASSERT_TRUE(UpdateResourceA(update, MAKEINTRESOURCEA(10), "SLDATA", MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                                const_cast<uint8_t*>(bytes.data()), DWORD(bytes.size())));
    ASSERT_TRUE(EndUpdateResourceA(update, FALSE));
}

// The record names its code from the block's tables: they are its debug source.
void ExpectCompiledLines(TScryerModuleInfo& record)
{
    ASSERT_TRUE(record.debugData);
    const auto* source = dynamic_cast<const TSLDebugInfoCompiled*>(record.debugSource.get());
    ASSERT_NE(source, nullptr);
    StackEntry entry;
    ASSERT_TRUE(source->FrameAt(record.handle + 0x1010, entry));
    EXPECT_EQ(entry.kind, 4);
    EXPECT_EQ(entry.unit, "Forms.cpp");
    EXPECT_EQ(entry.className, "TForm");
    EXPECT_EQ(entry.procedure, "Paint");
    EXPECT_EQ(entry.line, 103);
    // One of the library's own units (compared without case) is reported as the module alone.
    StackEntry own = entry;
    EXPECT_FALSE(CutBackOwnUnit(own, {"Form.cpp", "Forms.h"}));
    EXPECT_EQ(own.kind, 4);
    EXPECT_TRUE(CutBackOwnUnit(own, {"FORMS.CPP"}));
    EXPECT_EQ(own.kind, 1);
    EXPECT_EQ(own.procedure, "");
    EXPECT_EQ(own.line, 0);
    EXPECT_FALSE(source->FrameAt(record.handle + 0x2000, entry));
}

TEST(CrashModuleDataWin, BlocksAreFoundInTheFileEndAndInTheResource)
{
    const TeaKey key = DeriveKey("");
    const Bytes debug = ThreeProcedures(6014, key, Name("Forms", 6014, key));
    Writer symbols;
    symbols.U8(11).U32(0x1234).U32(0);
    for (bool resource : {false, true}) {
        SCOPED_TRACE(resource ? "resource" : "end of file");
        std::string path = CopyOfModule(resource ? "md_resource" : "md_end");
        if (resource)
            AddResource(path, Resource(6014, debug, "", symbols.b));
        else
            Append(path, EndOfFileBytes(6014, debug));
        HMODULE module = LoadLibraryA(path.c_str());
        ASSERT_NE(module, nullptr);
        const uint32_t handle = uint32_t(uintptr_t(module));
        EXPECT_TRUE(HasModuleData(handle));
        EXPECT_TRUE(MainModuleHasData(handle));
        EXPECT_EQ(ModuleDataVersion(handle), 6014);
        EXPECT_EQ(SymbolAddress(handle, 11), resource ? handle + 0x1234 : 0u);
        TScryerModulesList modules;
        TScryerModuleInfo* record = FindModuleInfo(modules, handle);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(FindModuleInfo(modules, handle), record);
        EXPECT_EQ(record->dataVersion, 6014);
        EXPECT_EQ(record->kind, 3);
        EXPECT_EQ(record->passwordAccepted, 1);
        EXPECT_EQ(record->options->Values().SmtpServer, "mail.invalid");
        ExpectCompiledLines(*record);
        FreeLibrary(module);
        std::filesystem::remove(path);
    }
}

// The file's last 4 bytes mark a block; a damaged one behind them still counts, and loads nothing.
TEST(CrashModuleDataWin, DamagedEndBlockStillCountsAsModuleData)
{
    std::string path = CopyOfModule("md_damaged");
    Writer tail;
    tail.U32(0xFFFFFFF0).U32(0x100FAB10);
    Append(path, tail.b);
    HMODULE module = LoadLibraryA(path.c_str());
    ASSERT_NE(module, nullptr);
    const uint32_t handle = uint32_t(uintptr_t(module));
    EXPECT_TRUE(HasModuleData(handle));
    EXPECT_EQ(ModuleDataVersion(handle), 0);
    TScryerModulesList modules;
    TScryerModuleInfo* record = FindModuleInfo(modules, handle);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->dataVersion, kLibraryVersion);
    EXPECT_FALSE(record->debugData);
    FreeLibrary(module);
    std::filesystem::remove(path);
}

TEST(CrashModuleDataWin, ModuleWithoutBlockFallsBack)
{
    HMODULE module = LoadLibraryA(BesideTest("test_crash_moduledata_module.dll").string().c_str());
    ASSERT_NE(module, nullptr);
    const uint32_t handle = uint32_t(uintptr_t(module));
    EXPECT_FALSE(HasModuleData(handle));
    EXPECT_EQ(ModuleDataVersion(handle), 0);
    TScryerModulesList modules;
    TScryerModuleInfo* record = FindModuleInfo(modules, handle);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->dataVersion, kLibraryVersion);
    EXPECT_FALSE(record->debugData);
    EXPECT_EQ(record->compilationDate, 0);
    EXPECT_GT(record->fileSize, 0u);
    FreeLibrary(module);
}

TEST(CrashModuleDataWin, LibrariesWithBothPackageResourcesArePackages)
{
    for (const auto& [name, kind] :
         {std::pair{"test_crash_package_module.dll", 2}, {"test_crash_moduledata_module.dll", 3}}) {
        SCOPED_TRACE(name);
        HMODULE module = LoadLibraryA(BesideTest(name).string().c_str());
        ASSERT_NE(module, nullptr);
        TScryerModulesList modules;
        TScryerModuleInfo* record = FindModuleInfo(modules, uint32_t(uintptr_t(module)));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->kind, kind);
        FreeLibrary(module);
    }
    TScryerModulesList modules;
    EXPECT_EQ(FindModuleInfo(modules, uint32_t(uintptr_t(GetModuleHandleA(nullptr))))->kind, 1);
}

// The exports as a module record reads them: sorted by address, a forwarder into a loaded module
// resolved by the system, and no module loaded for a forwarder into one that is not (Wine's
// kernel32 forwards exports to its 16-bit layer, krnl386.exe16, which a report must not bring up).
TEST(CrashModuleDataWin, ExportsAreSortedAndForwardersIntoLoadedModulesResolved)
{
    HMODULE module = LoadLibraryA(BesideTest("test_crash_moduledata_module.dll").string().c_str());
    ASSERT_NE(module, nullptr);
    const uint32_t handle = uint32_t(uintptr_t(module));
    TScryerModulesList modules;
    const TScryerModuleInfo* record = FindModuleInfo(modules, handle);
    ASSERT_NE(record, nullptr);
    const TScryerFunctionsList& functions = *record->functions;
    ASSERT_EQ(functions.Count(), 3u);
    std::map<std::string, uint32_t> byName;
    for (size_t i = 0; i < functions.Count(); ++i) {
        byName[functions.Items(i)->name] = functions.Items(i)->address;
        if (i > 0) {
            EXPECT_LE(functions.Items(i - 1)->address, functions.Items(i)->address);
        }
    }
    EXPECT_EQ(byName["ModuleDataFirst"], uint32_t(uintptr_t(GetProcAddress(module, "ModuleDataFirst"))));
    EXPECT_EQ(byName["ForwardedSleep"], uint32_t(uintptr_t(GetProcAddress(GetModuleHandleA("kernel32.dll"), "Sleep"))));
    EXPECT_NE(byName["ForwardedSleep"], 0u);

    // Wine's own kernel32 forwards many exports to kernelbase, which is loaded, and some to
    // modules that are not.
    const bool sixteenBitLayerUp = GetModuleHandleA("krnl386.exe16") != nullptr;
    const uint32_t kernel32 = uint32_t(uintptr_t(GetModuleHandleA("kernel32.dll")));
    const TScryerModuleInfo* system = FindModuleInfo(modules, kernel32);
    ASSERT_NE(system, nullptr);
    if (!sixteenBitLayerUp) {
        EXPECT_EQ(GetModuleHandleA("krnl386.exe16"), nullptr);
    }
    EXPECT_GT(system->functions->Count(), 100u);
    // The forwarders resolved lie in other modules, where the system puts them too. (The system's
    // own answers load what the record left alone.)
    size_t forwarded = 0;
    for (size_t i = 0; i < system->functions->Count(); ++i) {
        const TScryerFunctionInfo& function = *system->functions->Items(i);
        if (function.address == 0 || ModuleOfAddress(function.address) == kernel32)
            continue;
        ++forwarded;
        EXPECT_EQ(function.address,
                  uint32_t(uintptr_t(GetProcAddress(HMODULE(uintptr_t(kernel32)), function.name.c_str()))))
            << function.name;
    }
    EXPECT_GT(forwarded, 0u);
    FreeLibrary(module);
}

} // namespace
} // namespace scryer
