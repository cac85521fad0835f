// The binary interface between the application server and its service modules (Ralvento).
// Both sides are built from this header and the data interface it extends
// (holm/server/common/recordset/orvDataIntf_win.h); the stand-in server in outside/appserver uses
// them too.
//
// Register convention (ORV_REGISTER): arguments 1-3 travel in EAX, EDX, ECX; the rest are pushed
// left to right and the callee removes them; the result comes back in EAX. GCC's regparm(3)+stdcall
// gives exactly that, except that GCC pushes stack arguments right to left: every declaration
// below therefore lists its stack arguments in REVERSE order. orvLibEntry is, in call order,
// (methodName, context1, context2, context3, errorText): context3 is pushed first.
//
// Interfaces are COM-layout objects: single inheritance from IUnknown, no virtual destructor, one
// vtable slot per virtual, in declaration order. Slots 0-2 stay the standard stdcall IUnknown;
// every slot from 3 on uses ORV_REGISTER with the object in EAX. Slots this system does not use
// are declared as placeholders so that the numbering matches.
//
// Data crossing the boundary:
//  - out text: char**. The callee stores a block from the shared memory manager laid out as
//    [int32 length][chars][NUL] and points at the chars; the receiver frees it with FreeMem(p - 4).
//    A null pointer means an empty text.
//  - in values: const VARIANT* holding VT_BSTR (Windows-1252 through CP_ACP), VT_EMPTY/VT_NULL = null.
//  - out interfaces carry one reference that the caller owns.
//  - errors never cross as C++ exceptions (each module has its own unwinder): a failing slot records
//    its text on the object, and the caller asks slot 20 LastError right after the call.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <unknwn.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "holm/server/common/recordset/orvDataIntf_win.h"
#include "holm/server/common/runtime/orvRegister.h"

namespace orv {

// Filled by orvmemorym.dll's DllGetMemoryManager; installed by every module that shares blocks.
struct TorvMemoryManager {
    void*(ORV_REGISTER* GetMem)(int32_t size);
    int32_t(ORV_REGISTER* FreeMem)(void* p); // 0 = freed
    void*(ORV_REGISTER* ReallocMem)(void* p, int32_t size);
};

} // namespace orv

// orvmemorym.dll's single export: a plain stdcall function filling the record.
extern "C" void __stdcall DllGetMemoryManager(orv::TorvMemoryManager* out);

namespace orv {

// A command on one of the server's databases: the rows of IorvData, then its own slots.
struct IorvCommand : public IorvData {
    virtual void ORV_REGISTER SetParam(const char* name, const VARIANT* value) = 0; // 18
    virtual void ORV_REGISTER Execute(const char* statement) = 0;                   // 19
    virtual int32_t ORV_REGISTER LastError(char** out) = 0;                         // 20
};

// The three CallContext references share one layout: the first answers slot 18 (input value by
// name), the third slot 8 (command for a database); the second is passed on untouched.
struct IorvCallContext : public IUnknown {
    virtual void ORV_REGISTER Reserved3() = 0;
    virtual void ORV_REGISTER Reserved4() = 0;
    virtual void ORV_REGISTER Reserved5() = 0;
    virtual void ORV_REGISTER Reserved6() = 0;
    virtual void ORV_REGISTER Reserved7() = 0;
    virtual void ORV_REGISTER NewCommand(const char* database, IorvCommand** out) = 0; // 8
    virtual void ORV_REGISTER Reserved9() = 0;
    virtual void ORV_REGISTER Reserved10() = 0;
    virtual void ORV_REGISTER Reserved11() = 0;
    virtual void ORV_REGISTER Reserved12() = 0;
    virtual void ORV_REGISTER Reserved13() = 0;
    virtual void ORV_REGISTER Reserved14() = 0;
    virtual void ORV_REGISTER Reserved15() = 0;
    virtual void ORV_REGISTER Reserved16() = 0;
    virtual void ORV_REGISTER Reserved17() = 0;
    virtual void ORV_REGISTER ValueText(const char* name, char** out) = 0; // 18
    virtual void ORV_REGISTER Reserved19() = 0;
    virtual int32_t ORV_REGISTER LastError(char** out) = 0; // 20
};

// {B48B64A1-8213-11D3-A6AE-00C0DF46C8B3}
inline constexpr GUID IID_IorvCommand = {0xB48B64A1, 0x8213, 0x11D3, {0xA6, 0xAE, 0x00, 0xC0, 0xDF, 0x46, 0xC8, 0xB3}};
// {5F2C9A10-6E41-4B7D-9C3E-0A1B2C3D4E51}
inline constexpr GUID IID_IorvCallContext = {
    0x5F2C9A10, 0x6E41, 0x4B7D, {0x9C, 0x3E, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x51}};

// Module exports, as the module declares them (stack arguments reversed, see above).
using OrvLibEntryProc = int32_t(ORV_REGISTER*)(const char* methodName, IUnknown* context1, IUnknown* context2,
                                               char* errorText, IUnknown* context3);
using OrvLibShutdownProc = void(ORV_REGISTER*)(void* a, void* b, void* c);
constexpr int kOrvLibEntryOrdinal = 19;
constexpr int kOrvLibShutdownOrdinal = 18;
constexpr int kOrvErrorBufferSize = 10240;
constexpr int32_t kOrvResultOk = 0;
constexpr int32_t kOrvResultFailed = 100;

// Out texts in the shared block layout.
inline char* NewOutText(const TorvMemoryManager& mm, std::string_view text)
{
    auto* block = static_cast<char*>(mm.GetMem(static_cast<int32_t>(text.size() + 5)));
    if (!block)
        return nullptr;
    const auto length = static_cast<int32_t>(text.size());
    std::memcpy(block, &length, 4);
    std::memcpy(block + 4, text.data(), text.size());
    block[4 + text.size()] = 0;
    return block + 4;
}

inline std::string TakeOutText(const TorvMemoryManager& mm, char* text)
{
    if (!text)
        return {};
    int32_t length = 0;
    std::memcpy(&length, text - 4, 4);
    std::string result(text, length > 0 ? static_cast<size_t>(length) : 0);
    mm.FreeMem(text - 4);
    return result;
}

} // namespace orv
