#include "server_module/orvServerObjs.h"

#include "crash_report/capture/PredictCatch.h"
#include "holm/server/common/runtime/orvSysUtils.h"
#include "server_module/orvCallStack.h"
#include "server_module/orvServerTexts.h"

#include <algorithm>
#include <map>

namespace orv {

ShutdownProc ShutdownHook = nullptr;

namespace {

struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const { return AnsiCompareText(a, b) < 0; }
};

struct MethodRegistry {
    CRITICAL_SECTION lock;
    std::map<std::string, ServerMethodProc, NameLess> methods;
};

// Created at the first registration (module start, under the loader lock), freed at module end.
MethodRegistry* g_registry = nullptr;
DWORD g_slots[3] = {TLS_OUT_OF_INDEXES, TLS_OUT_OF_INDEXES, TLS_OUT_OF_INDEXES};

constexpr size_t kMaxNameInText = 1024;

// Sets the thread's slots for one call and puts the caller's back on every way out.
class SlotScope {
public:
    SlotScope(IUnknown* c1, IUnknown* c2, IUnknown* c3)
    {
        IUnknown* contexts[3] = {c1, c2, c3};
        for (int i = 0; i < 3; ++i) {
            saved_[i] = CurrentCallContext(i);
            TlsSetValue(g_slots[i], contexts[i]);
        }
    }
    ~SlotScope()
    {
        for (int i = 0; i < 3; ++i)
            TlsSetValue(g_slots[i], saved_[i]);
    }
    SlotScope(const SlotScope&) = delete;
    SlotScope& operator=(const SlotScope&) = delete;
    bool Outermost() const { return saved_[0] == nullptr; }

private:
    IUnknown* saved_[3];
};

// One reference on each context for the length of the call.
class ContextRefs {
public:
    ContextRefs(IUnknown* c1, IUnknown* c2, IUnknown* c3) : contexts_{c1, c2, c3}
    {
        for (auto* c : contexts_)
            if (c)
                c->AddRef();
    }
    ~ContextRefs()
    {
        for (auto* c : contexts_)
            if (c)
                c->Release();
    }
    ContextRefs(const ContextRefs&) = delete;
    ContextRefs& operator=(const ContextRefs&) = delete;

private:
    IUnknown* contexts_[3];
};

ServerMethodProc FindMethod(const std::string& name)
{
    EnterCriticalSection(&g_registry->lock);
    const auto it = g_registry->methods.find(name);
    ServerMethodProc proc = it == g_registry->methods.end() ? nullptr : it->second;
    LeaveCriticalSection(&g_registry->lock);
    return proc;
}

// Runs the method with the thread's slots set; false with the failure text when it fails.
bool RunMethod(ServerMethodProc proc, IUnknown* c1, IUnknown* c2, IUnknown* c3, std::string& failure)
{
    SlotScope slots(c1, c2, c3);
    try {
        proc(c1, c2, c3);
        return true;
    } catch (const std::exception& e) {
        failure = e.what();
        if (slots.Outermost())
            failure += GetCallStackText();
    } catch (...) {
        failure = texts::UnknownSystemError;
    }
    return false;
}

void CopyFailure(const std::string& text, char* errorText)
{
    const size_t n = std::min<size_t>(text.size(), kOrvErrorBufferSize - 1);
    std::copy_n(text.data(), n, errorText);
    errorText[n] = 0;
}

} // namespace

void RegisterServerMethod(const std::string& name, ServerMethodProc proc)
{
    if (!g_registry) {
        g_registry = new MethodRegistry;
        InitializeCriticalSection(&g_registry->lock);
    }
    EnterCriticalSection(&g_registry->lock);
    g_registry->methods[name] = proc;
    LeaveCriticalSection(&g_registry->lock);
}

IUnknown* CurrentCallContext(int index)
{
    return index >= 0 && index < 3 ? static_cast<IUnknown*>(TlsGetValue(g_slots[index])) : nullptr;
}

bool InitServerObjs()
{
    for (auto& slot : g_slots)
        if ((slot = TlsAlloc()) == TLS_OUT_OF_INDEXES)
            return false;
    return true;
}

bool RegisterErrorCodeBoundaries()
{
    scryer::RegisterCatchBoundary(reinterpret_cast<const void*>(&RunMethod));
    scryer::RegisterCatchBoundary(reinterpret_cast<const void*>(&orvLibEntry));
    return true;
}

void FiniServerObjs()
{
    if (g_registry) {
        EnterCriticalSection(&g_registry->lock);
        g_registry->methods.clear();
        LeaveCriticalSection(&g_registry->lock);
        DeleteCriticalSection(&g_registry->lock);
        delete g_registry;
        g_registry = nullptr;
    }
    for (auto& slot : g_slots)
        if (slot != TLS_OUT_OF_INDEXES) {
            TlsFree(slot);
            slot = TLS_OUT_OF_INDEXES;
        }
}

} // namespace orv

using namespace orv;

extern "C" int32_t ORV_REGISTER orvLibEntry(const char* methodName, IUnknown* context1, IUnknown* context2,
                                            char* errorText, IUnknown* context3)
{
    try {
        ContextRefs refs(context1, context2, context3);
        if (errorText)
            errorText[0] = 0;
        if (!g_registry)
            return kOrvResultOk; // nothing was ever registered: nothing to look up or call
        std::string failure;
        try {
            const std::string name = methodName ? std::string(methodName, strnlen(methodName, kMaxNameInText)) : "";
            if (ServerMethodProc proc = FindMethod(name)) {
                // Every call runs with a decimal point (never restored). Written only when it differs,
                // so concurrent calls after the first merely read the shared settings.
                if (DefaultFormatSettings().DecimalSeparator != '.')
                    DefaultFormatSettings().DecimalSeparator = '.';
                if (RunMethod(proc, context1, context2, context3, failure))
                    return kOrvResultOk;
            } else {
                failure = texts::MethodImplementationPrefix + name + texts::MethodImplementationNotFound;
            }
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = texts::UnknownSystemError;
        }
        if (methodName && errorText)
            CopyFailure(failure, errorText);
    } catch (...) {
        // Out of memory while building the text: still a failure, never an exception across.
    }
    return kOrvResultFailed;
}

extern "C" void ORV_REGISTER orvLibShutdown(void* a, void* b, void* c)
{
    try {
        if (ShutdownHook)
            ShutdownHook(a, b, c);
    } catch (...) {
    }
}
