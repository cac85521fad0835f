/*
 * Loads one DLL and calls its entry and shutdown exports in a register convention through
 * orvCallRegister, which is written in assembly below. That routine saves EBX, ESI and EDI and
 * copies ESP into ESI. It pushes the stack arguments in order, loads EAX, EDX and ECX from regs,
 * and calls proc. It then stores ESI minus ESP in stackLeft when that pointer is non-null, and
 * restores ESP from ESI, so a callee that leaves its arguments on the stack cannot unbalance the
 * caller.
 */
#include "outside/appserver/orvServiceModule.h"

#include "holm/server/common/runtime/orvSysUtils.h"

#include <vector>

// Written in assembly so that the caller's side of the convention does not depend on how the
// compiler reads regparm: ESI keeps the entry stack pointer, the result stays in EAX.
asm(R"(
    .text
    .globl _orvCallRegister
_orvCallRegister:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %esp, %esi
    movl 16(%ebp), %ebx
    xorl %edi, %edi
1:  cmpl 20(%ebp), %edi
    jge 2f
    pushl (%ebx,%edi,4)
    incl %edi
    jmp 1b
2:  movl 12(%ebp), %ebx
    movl (%ebx), %eax
    movl 4(%ebx), %edx
    movl 8(%ebx), %ecx
    call *8(%ebp)
    movl %esi, %ecx
    subl %esp, %ecx
    movl 24(%ebp), %edx
    testl %edx, %edx
    jz 3f
    movl %ecx, (%edx)
3:  movl %esi, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

namespace orv {

ServiceModule::ServiceModule(const std::string& file)
{
    // With a path in file, this flag makes Windows look for the DLL's own imports in the DLL's
    // folder first.
    module_ = LoadLibraryExA(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module_)
        throw Exception("Não foi possível carregar " + file + ": " + SysErrorMessage(GetLastError()));
    entry_ = reinterpret_cast<void*>(GetProcAddress(module_, MAKEINTRESOURCEA(kOrvLibEntryOrdinal)));
    if (!entry_)
        entry_ = reinterpret_cast<void*>(GetProcAddress(module_, "orvLibEntry"));
    shutdown_ = reinterpret_cast<void*>(GetProcAddress(module_, MAKEINTRESOURCEA(kOrvLibShutdownOrdinal)));
    if (!shutdown_)
        shutdown_ = reinterpret_cast<void*>(GetProcAddress(module_, "orvLibShutdown"));
    // Only the entry export is required; without shutdown_, Shutdown just returns 0. The library
    // is freed here because the destructor never runs for a constructor that throws.
    if (!entry_) {
        FreeLibrary(module_);
        throw Exception(file + " não exporta orvLibEntry");
    }
}

ServiceModule::~ServiceModule()
{
    Shutdown();
    FreeLibrary(module_);
}

int32_t ServiceModule::CallRaw(const char* method, IUnknown* context1, IUnknown* context2, IUnknown* context3,
                               char* errorText, int32_t* stackLeft)
{
    const void* const regs[3] = {method, context1, context2};
    const void* const stack[2] = {context3, errorText}; // context3 is pushed first
    return orvCallRegister(entry_, regs, stack, 2, stackLeft);
}

ServiceModule::Result ServiceModule::Call(const std::string& method, IUnknown* context1, IUnknown* context2,
                                          IUnknown* context3)
{
    std::vector<char> buffer(kOrvErrorBufferSize, '\0');
    Result result;
    result.code = CallRaw(method.c_str(), context1, context2, context3, buffer.data(), &result.stackLeft);
    // The terminator is forced so that a module filling all kOrvErrorBufferSize bytes still leaves
    // a bounded string.
    buffer.back() = 0;
    if (result.code != kOrvResultOk)
        result.text = buffer.data();
    return result;
}

int32_t ServiceModule::Shutdown()
{
    if (!shutdown_)
        return 0;
    const void* const regs[3] = {nullptr, nullptr, nullptr};
    int32_t stackLeft = 0;
    // With a count of 0 the push loop never runs, so a null stack pointer is never read.
    orvCallRegister(shutdown_, regs, nullptr, 0, &stackLeft);
    return stackLeft;
}

} // namespace orv
