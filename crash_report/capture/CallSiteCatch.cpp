/*
 * Plays the C++ personality routine's search phase against one frame's exception table without
 * unwinding anything. ClassifyCallSite finds the call site for ip and walks its action chain. For
 * each typed clause or allowed-type list it reads the type_info through SafeReadValue and asks
 * CatchClauseTakes whether the clause takes the thrown type.
 */
#include "crash_report/capture/CallSiteCatch.h"

#include "crash_report/base/ReadableMemory.h"
#include "crash_report/capture/CatchTypeMatch.h"

namespace scryer {
namespace {

// The type_info a table entry leads to; null when it (or its class record) cannot be read.
const std::type_info* ReadTypeInfo(const LsdaType& entry)
{
    uintptr_t address = static_cast<uintptr_t>(entry.Address);
    // An indirect entry holds the address of the pointer to the type_info, so one more read is
    // needed. The object is then checked by reading its vtable and the word just before that
    // vtable, which must be non-null, before it is used.
    if (entry.Indirect && !SafeReadValue(reinterpret_cast<const void*>(address), address))
        return nullptr;
    const void* const* vtable;
    const void* record;
    if (address == 0 || !SafeReadValue(reinterpret_cast<const void*>(address), vtable) ||
        !SafeReadValue(vtable - 1, record) || record == nullptr)
        return nullptr;
    return reinterpret_cast<const std::type_info*>(address);
}

// Whether an allowed-type list lets the thrown type pass; false also when it cannot be read.
bool AllowedTypeListLets(const LsdaTable& table, int64_t filter, const std::type_info& thrown)
{
    LsdaType entry;
    // SpecType yields the list's entries by index until it returns false. An unreadable entry is
    // skipped rather than counted as a match.
    for (unsigned i = 0; table.SpecType(filter, i, entry); ++i) {
        const std::type_info* listed = ReadTypeInfo(entry);
        if (listed && CatchClauseTakes(*listed, thrown))
            return true;
    }
    return false;
}

} // namespace

CallSiteCatch ClassifyCallSite(const LsdaTable& table, uint64_t ip, const std::type_info& thrown)
{
    CallSiteCatch result;
    LsdaCallSite site;
    switch (table.Find(ip, site)) {
    // A call site that is not in the table means terminate. Any other result besides a landing pad
    // passes the exception on with Kind 0.
    case LsdaSite::NotFound: result.Terminates = true; return result;
    case LsdaSite::LandingPad: break;
    default: return result;
    }
    auto actions = table.Actions(site);
    int64_t filter;
    while (actions.Next(filter)) {
        // Positive filters index catch clauses, and a type address of 0 is the catch-all.
        if (filter > 0) {
            LsdaType entry;
            if (!table.CatchType(filter, entry))
                return result;
            if (entry.Address == 0) {
                result.Kind = 1;
            } else {
                const std::type_info* clause = ReadTypeInfo(entry);
                if (clause == nullptr)
                    return result; // an unreadable clause ends this frame's clauses
                // The first clause that takes the type wins, so clause order decides CaughtAs.
                if (!CatchClauseTakes(*clause, thrown))
                    continue;
                result.Kind = 2;
                result.CaughtAs = clause;
            }
            result.LandingPad = static_cast<uintptr_t>(site.LandingPad);
            return result;
        }
        // Negative filters are allowed-type lists, and a filter of 0 is a cleanup that moves on to
        // the next action.
        if (filter < 0 && !AllowedTypeListLets(table, filter, thrown)) {
            result.Terminates = true;
            return result;
        }
    }
    // Only cleanups, or no actions at all: Kind 0, and the exception passes this frame.
    return result;
}

} // namespace scryer
