/*
 * Hands the library's internal-error reporter four sources in one SetInternalErrorSources call:
 * the class of the exception the processing is handling, the source place of an address, the
 * calling thread's call stack, and a way to mail the bug file. The place and stack lookups each
 * open their own live address space and module records, so they depend on no state the processing
 * holds. The class source reads the current event record only while a processing stage is set.
 * ConnectDeveloperReport has to run before the reporter first asks for any of these.
 */
#include "crash_report/engine/DeveloperReport.h"

#include "crash_report/base/ClassIdentity.h"
#include "crash_report/base/FileNameText.h"
#include "crash_report/base/InternalError.h"
#include "crash_report/base/ProcessChecks.h"
#include "crash_report/base/ThreadBlock.h"
#include "crash_report/capture/LiveStackLookup.h"
#include "crash_report/capture/LocateAddress.h"
#include "crash_report/engine/ProcessingEvents.h"
#include "crash_report/engine/ProcessingState.h"
#include "crash_report/modules/ScryerModulesList.h"
#include "crash_report/transports/MailClient.h"

#include <windows.h>

namespace scryer {
namespace {

std::string ProcessedExceptionClass()
{
    // With stage 0 the event record is not read at all, and the class comes back empty.
    if (ProcessingStage().load() == 0)
        return {};
    // When the object's class cannot be found, the type pointer is null and the class name stays
    // empty.
    const std::type_info* type = ClassOfObject(CurrentEventRecord().exceptionObject);
    return type ? ClassNameOf(*type) : std::string();
}

AddressPlace PlaceOfEntry(const StackEntry& entry)
{
    AddressPlace place;
    place.Address = entry.address;
    // With no module record, ModuleBase and ModuleFile keep their defaults; otherwise only the
    // file-name part of the module's path is kept.
    if (entry.module) {
        place.ModuleBase = entry.module->handle;
        place.ModuleFile = ExtractFileName(entry.module->fileName);
    }
    place.Unit = entry.unit;
    place.ClassName = entry.className;
    place.Procedure = entry.procedure;
    if (entry.line != 0) {
        place.Line = std::to_string(entry.line);
        place.Offset = std::to_string(entry.offset);
    }
    return place;
}

bool PlaceOf(uintptr_t address, AddressPlace& place)
{
    std::unique_ptr<IAddressSpace> memory = OpenLiveAddressSpace();
    std::unique_ptr<IModuleRecords> modules = OpenLiveModuleRecords();
    StackScanContext context{*memory, *modules};
    StackEntry entry;
    // The lookup takes a 32-bit address and works in the calling thread's context.
    LocateAddress(context, uint32_t(address), GetCurrentThreadId(), entry, true, 1);
    // Kind 0 means nothing was located: the caller gets false and its place is left as it was.
    if (entry.kind == 0)
        return false;
    place = PlaceOfEntry(entry);
    // The place reports the address that was asked for, not the address the located entry holds.
    place.Address = address;
    return true;
}

// The calling thread's stack from where its exception was raised (when that lies on it), else from
// here; named from the debug data, or, when that fails, by module alone.
std::vector<AddressPlace> CallStack()
{
    const uint32_t top = uint32_t(StackTop());
    uint32_t start = uint32_t(StackPointer());
    const uint32_t raised = CurrentThreadBlock()->EspAtRaise;
    // The raise point is used only when it lies strictly between the current stack pointer and the
    // top. For example, with start 0x100, top 0x1000 and raise 0x800, the scan starts at 0x800.
    if (raised > start && raised < top)
        start = raised;
    std::vector<AddressPlace> stack;
    // The first pass names frames from the debug data. Only when that scan throws does a second
    // pass run without lookup. If both passes throw, the stack comes back empty.
    for (const bool lookup : {true, false}) {
        std::unique_ptr<IAddressSpace> memory = OpenLiveAddressSpace();
        std::unique_ptr<IModuleRecords> modules = OpenLiveModuleRecords();
        StackScanContext context{*memory, *modules};
        StackScanParameters parameters;
        parameters.start = start;
        parameters.top = top - 1;
        parameters.lookup = lookup;
        parameters.threadId = GetCurrentThreadId();
        TScryerStackList list;
        try {
            ScanStackForReturns(context, list, parameters);
        } catch (...) {
            continue; // the simpler walk
        }
        // Entries of kind 0 were not resolved and are left out of the stack.
        for (size_t i = 0; i < list.Count(); ++i)
            if (list.Items(i)->kind != 0)
                stack.push_back(PlaceOfEntry(*list.Items(i)));
        break;
    }
    return stack;
}

bool MailBugFile(const std::string& path)
{
    // The bug file is the only attachment, and the result is whatever SendMailMapi returns.
    return SendMailMapi(kSupportAddress, "ScryerLog internal bug", "The bug information is attached.", {path}, {});
}

} // namespace

void ConnectDeveloperReport()
{
    InternalErrorSources sources;
    sources.processedExceptionClass = ProcessedExceptionClass;
    sources.placeOf = PlaceOf;
    sources.callStack = CallStack;
    sources.mailBugFile = MailBugFile;
    SetInternalErrorSources(sources);
}

} // namespace scryer
