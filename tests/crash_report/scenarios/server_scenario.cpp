// A server module carrying the library the way Ralvento does (its method registry and orvLibEntry,
// where a method's exception becomes the error code 100), with an options block (slgen: the log
// ledger.slf where it runs, HandlingOptions 0x58, which reports what an error-code boundary catches). Its
// methods:
//   LEDGER.FAIL        throws: the caller gets 100 and the message; the library reports it
//   LEDGER.FAIL.QUIET  the same with HandlingOptions 0x40 cleared first: no report
#include "crash_report/base/ModuleSteps.h"
#include "crash_report/engine/CurrentScryerLogOptions.h"
#include "crash_report/engine/ScryerLog.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "holm/server/common/runtime/orvSysErrors.h"
#include "server_module/orvServerObjs.h"
#include "tests/crash_report/scenarios/ScenarioSteps.h"

#include <windows.h>

namespace ledger {

__attribute__((noinline)) void PostRange(int bank)
{
    throw orv::Exception("Banco " + std::to_string(bank) + " sem faixa");
}

void ORV_REGISTER Fail(IUnknown*, IUnknown*, IUnknown*) { PostRange(237); }

void ORV_REGISTER FailQuietly(IUnknown*, IUnknown*, IUnknown*)
{
    scryer::TScryerModuleOptions& options = scryer::CurrentScryerLogOptions();
    options.SetHandlingOptions(options.HandlingOptions().Without(scryer::HandlingOption::HandleSafecall));
    PostRange(341);
}

bool StartLibrary() { return scryer::ScryerLog::StartStep() && orv::RegisterErrorCodeBoundaries(); }

bool RegisterMethods()
{
    orv::RegisterServerMethod("LEDGER.FAIL", Fail);
    orv::RegisterServerMethod("LEDGER.FAIL.QUIET", FailQuietly);
    return true;
}

const scryer::ModuleStep kSteps[] = {
    {StartLibrary, scryer::ScryerLog::EndStep, true},
    {orv::InitServerObjs, orv::FiniServerObjs},
    {RegisterMethods, nullptr},
};
scryer::ModuleSteps g_steps(kSteps, sizeof kSteps / sizeof kSteps[0]);

} // namespace ledger

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return scenarios::RunModuleSteps(ledger::g_steps, reason);
}
