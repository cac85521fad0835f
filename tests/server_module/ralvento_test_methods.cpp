// Extra methods of the test build of the module (ralvento_test.dll): failures of every kind,
// nested calls and slot checks, and a switch for a call-stack provider that yields lines.
#include "crash_report/base/ClassIdentity.h"
#include "crash_report/base/SehGuard.h"
#include "holm/server/common/runtime/orvSysUtils.h"
#include "server_module/orvCallStack.h"
#include "server_module/orvServerObjs.h"

#include <string>

namespace orv {
namespace {

int* volatile g_badAddress = reinterpret_cast<int*>(16);

class FramesProvider : public CallStackProvider {
public:
    std::vector<std::string> CurrentExceptionStack() override { return {"frame 1", "frame 2"}; }
};
FramesProvider g_frames;

void RequireSlots(IUnknown* a, IUnknown* b, IUnknown* c)
{
    if (CurrentCallContext(0) != a || CurrentCallContext(1) != b || CurrentCallContext(2) != c)
        throw Exception("slots trocados");
}

void ORV_REGISTER FailLong(IUnknown*, IUnknown*, IUnknown*)
{
    std::string text(20000, ' ');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    throw Exception(text);
}

void ORV_REGISTER FailShort(IUnknown*, IUnknown*, IUnknown*) { throw Exception("falha interna"); }
void ORV_REGISTER ThrowInt(IUnknown*, IUnknown*, IUnknown*) { throw 42; }
void ORV_REGISTER EchoSlots(IUnknown* a, IUnknown* b, IUnknown* c) { RequireSlots(a, b, c); }
void ORV_REGISTER AccessViolation(IUnknown*, IUnknown*, IUnknown*) { *g_badAddress = 1; }
// The fault lies inside the run-time library, with a string of its own to clean up on the way out.
void ORV_REGISTER RunTimeFault(IUnknown*, IUnknown*, IUnknown*)
{
    AnsiToWide(std::string_view(reinterpret_cast<const char*>(g_badAddress), 4));
}
// A fault inside the crash-report library's guard stays with the guard: the method goes on.
void ORV_REGISTER GuardedFault(IUnknown*, IUnknown*, IUnknown*)
{
    if (scryer::Guarded([] { *g_badAddress = 1; }) != scryer::GuardResult::Fault)
        throw Exception("guarda sem falha");
}
// A bridged fault is one of the EExternal family; the text names its class and that ancestor.
void ORV_REGISTER FaultFamily(IUnknown*, IUnknown*, IUnknown*)
{
    try {
        *g_badAddress = 1;
    } catch (const EExternal& fault) {
        throw Exception(scryer::ClassNameOf(typeid(fault)) + (scryer::IsLanguageException(&fault) ? "" : " externa"));
    }
}
void ORV_REGISTER SetComma(IUnknown*, IUnknown*, IUnknown*) { DefaultFormatSettings().DecimalSeparator = ','; }
void ORV_REGISTER RequirePoint(IUnknown*, IUnknown*, IUnknown*)
{
    if (DefaultFormatSettings().DecimalSeparator != '.')
        throw Exception(std::string("separador decimal ") + DefaultFormatSettings().DecimalSeparator);
}
void ORV_REGISTER ProviderOn(IUnknown*, IUnknown*, IUnknown*) { SetCallStackProvider(&g_frames); }
void ORV_REGISTER ProviderOff(IUnknown*, IUnknown*, IUnknown*) { SetCallStackProvider(nullptr); }

// Calls the export again with the contexts rotated: once succeeding, once failing; then fails
// itself with the inner text.
void ORV_REGISTER Nested(IUnknown* a, IUnknown* b, IUnknown* c)
{
    char inner[kOrvErrorBufferSize];
    if (orvLibEntry("TEST.ECHO_SLOTS", b, c, inner, a) != kOrvResultOk)
        throw Exception(std::string("chamada interna: ") + inner);
    RequireSlots(a, b, c);
    if (orvLibEntry("TEST.FAIL_SHORT", b, c, inner, a) != kOrvResultFailed)
        throw Exception("chamada interna sem falha");
    RequireSlots(a, b, c);
    throw Exception(std::string("externa: ") + inner);
}

} // namespace

void RegisterTestMethods()
{
    RegisterServerMethod("TEST.FAIL_LONG", FailLong);
    RegisterServerMethod("TEST.FAIL_SHORT", FailShort);
    RegisterServerMethod("TEST.THROW_INT", ThrowInt);
    RegisterServerMethod("TEST.ECHO_SLOTS", EchoSlots);
    RegisterServerMethod("TEST.ACCESS_VIOLATION", AccessViolation);
    RegisterServerMethod("TEST.RUNTIME_FAULT", RunTimeFault);
    RegisterServerMethod("TEST.GUARDED_FAULT", GuardedFault);
    RegisterServerMethod("TEST.FAULT_FAMILY", FaultFamily);
    RegisterServerMethod("TEST.SET_COMMA", SetComma);
    RegisterServerMethod("TEST.REQUIRE_POINT", RequirePoint);
    RegisterServerMethod("TEST.PROVIDER_ON", ProviderOn);
    RegisterServerMethod("TEST.PROVIDER_OFF", ProviderOff);
    RegisterServerMethod("TEST.NESTED", Nested);
}

} // namespace orv
