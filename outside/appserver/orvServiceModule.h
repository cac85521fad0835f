// One service module loaded by the stand-in server, called through its exports exactly as the
// application server calls them: orvLibEntry (ordinal 19) with three register arguments and two
// on the stack, orvLibShutdown (ordinal 18) with three nil register arguments.
#pragma once

#include "server_module/orvServerIntf_win.h"

#include <string>

namespace orv {

// Calls a register-convention procedure: regs go to EAX, EDX, ECX; stack[0..count) are pushed in
// that order (left to right). stackLeft receives the bytes the callee left on the stack (0 when
// it removed its arguments); the stack is restored in any case.
extern "C" int32_t __cdecl orvCallRegister(void* proc, const void* const regs[3], const void* const* stack,
                                           int32_t count, int32_t* stackLeft);

class ServiceModule {
public:
    // Loads the DLL (its own folder first for its imports); raises orv::Exception when it fails
    // or lacks the exports.
    explicit ServiceModule(const std::string& file);
    ~ServiceModule(); // orvLibShutdown, then FreeLibrary
    ServiceModule(const ServiceModule&) = delete;
    ServiceModule& operator=(const ServiceModule&) = delete;

    struct Result {
        int32_t code = 0;
        std::string text;
        int32_t stackLeft = 0;
    };
    // With a fresh 10,240-byte buffer.
    Result Call(const std::string& method, IUnknown* context1, IUnknown* context2, IUnknown* context3);
    // With the caller's buffer (may be nil) and method name (may be nil).
    int32_t CallRaw(const char* method, IUnknown* context1, IUnknown* context2, IUnknown* context3, char* errorText,
                    int32_t* stackLeft);
    int32_t Shutdown(); // the bytes left on the stack

private:
    HMODULE module_ = nullptr;
    void* entry_ = nullptr;
    void* shutdown_ = nullptr;
};

} // namespace orv
