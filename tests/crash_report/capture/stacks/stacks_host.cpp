// A program that carries the library (an options block) and so receives the ExceptionManager
// calls of its modules: here a spy export that records what the module forwards.
#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace {

// The arguments of the latest ExceptionManager call, plus how many calls arrived.
struct Forwarded {
    const void* object = nullptr;
    const void* address = nullptr;
    uint32_t mode = 0, module = 0;
    int calls = 0;
} g_forwarded;

} // namespace

// Spy export of the host program: it records what the module forwards and returns 7, a value main
// checks to prove the result came back through this export.
extern "C" uint8_t __stdcall ExceptionManager(const void* object, const void* address, uint32_t mode, uint32_t module)
{
    // calls is counted up from its old value while the other fields are overwritten.
    g_forwarded = {object, address, mode, module, g_forwarded.calls + 1};
    return 7;
}

int main()
{
    HMODULE module = LoadLibraryA("stacks_module.dll");
    auto start = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "StacksStart")));
    auto handOver =
        reinterpret_cast<int (*)(unsigned)>(reinterpret_cast<void*>(GetProcAddress(module, "StacksHandOver")));
    if (!module || !start || !handOver || start() != 1) {
        std::printf("stacks_module.dll did not start\n");
        return 1;
    }
    // StacksHandOver passes 0x4321 with mode 1 and module 0 to the library's ExceptionManager.
    const int result = handOver(0x4321);
    std::printf("result %d, calls %d, mode %u, address %p, module %08X (loaded at %p)\n", result, g_forwarded.calls,
                unsigned(g_forwarded.mode), g_forwarded.address, unsigned(g_forwarded.module),
                static_cast<void*>(module));
    // The forwarded module must equal the DLL's load address even though the module passed 0, so
    // the forwarding fills in the module.
    const bool ok = result == 7 && g_forwarded.calls == 1 && g_forwarded.mode == 1 &&
                    g_forwarded.address == reinterpret_cast<const void*>(uintptr_t(0x4321)) &&
                    g_forwarded.module == uint32_t(uintptr_t(module)) && g_forwarded.object != nullptr;
    std::printf(ok ? "forwarded to the program's library\n" : "not forwarded as expected\n");
    return ok ? 0 : 1;
}
