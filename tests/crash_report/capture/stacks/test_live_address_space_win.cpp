// The live address space under Wine: guard, no-access and reserved pages are unreadable and are
// never touched (a guard page stays armed), reads across adjacent readable regions work, and
// image memory names its module.
#include "crash_report/capture/LiveStackLookup.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace scryer {
namespace {

uint32_t At(const void* p) { return uint32_t(uintptr_t(p)); }

TEST(CrashLiveAddressSpace, ProtectionsDecideAndGuardPagesStayArmed)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const uint32_t page = system.dwPageSize;
    auto* base = static_cast<uint8_t*>(VirtualAlloc(nullptr, 5 * page, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    // readable | readable (other protection) | guard | no access | reserved only
    ASSERT_NE(VirtualAlloc(base, page, MEM_COMMIT, PAGE_READWRITE), nullptr);
    ASSERT_NE(VirtualAlloc(base + page, page, MEM_COMMIT, PAGE_READONLY), nullptr);
    ASSERT_NE(VirtualAlloc(base + 2 * page, page, MEM_COMMIT, PAGE_READWRITE | PAGE_GUARD), nullptr);
    ASSERT_NE(VirtualAlloc(base + 3 * page, page, MEM_COMMIT, PAGE_NOACCESS), nullptr);
    base[page - 2] = 0x12;
    base[page - 1] = 0x34;

    std::unique_ptr<IAddressSpace> memory = OpenLiveAddressSpace();
    uint8_t bytes[4] = {};
    EXPECT_TRUE(memory->Readable(At(base), 2 * page));
    EXPECT_TRUE(memory->Read(At(base + page - 2), bytes, 4)); // across the two regions
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[1], 0x34);
    for (uint32_t p = 2; p < 5; ++p) {
        SCOPED_TRACE(p);
        EXPECT_FALSE(memory->Readable(At(base + p * page), 4));
        EXPECT_FALSE(memory->Read(At(base + p * page), bytes, 4));
    }
    EXPECT_FALSE(memory->Readable(At(base + 2 * page - 2), 4)); // runs into the guard page
    EXPECT_EQ(memory->ModuleAt(At(base)), 0u);

    MEMORY_BASIC_INFORMATION info = {};
    ASSERT_EQ(VirtualQuery(base + 2 * page, &info, sizeof info), sizeof info);
    EXPECT_TRUE(info.Protect & PAGE_GUARD) << "the guard page fired";
    VirtualFree(base, 0, MEM_RELEASE);
}

TEST(CrashLiveAddressSpace, CodeNamesItsModule)
{
    std::unique_ptr<IAddressSpace> memory = OpenLiveAddressSpace();
    const HMODULE self = GetModuleHandleA(nullptr);
    EXPECT_EQ(memory->ModuleAt(At(reinterpret_cast<void*>(&OpenLiveAddressSpace))), At(self));
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    EXPECT_EQ(memory->ModuleAt(At(reinterpret_cast<void*>(GetProcAddress(kernel, "GetTickCount")))), At(kernel));
    int local = 0;
    EXPECT_EQ(memory->ModuleAt(At(&local)), 0u); // the stack
}

} // namespace
} // namespace scryer
