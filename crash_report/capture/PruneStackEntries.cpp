#include "crash_report/capture/PruneStackEntries.h"

#include "crash_report/modules/ScryerModulesList.h"

namespace scryer {
namespace {

bool Named(const StackEntry& e) { return e.kind >= 2 && e.kind <= 4; }
uint32_t ModuleHandle(const StackEntry& e) { return e.module ? e.module->handle : 0; }

// Rule 1: in the development environment only named frames of the program stay.
void DropUnnamed(TScryerStackList& list, size_t first)
{
    for (size_t i = list.Count(); i-- > first;) {
        const StackEntry& e = *list.Items(i);
        if (!Named(e) || e.procedure.find("HandleException") != std::string::npos)
            list.Delete(i);
    }
}

// The next named entry after `from` in the module of `handle`; Count() when none.
size_t NextNamedOfModule(const TScryerStackList& list, size_t from, uint32_t handle)
{
    for (size_t k = from + 1; k < list.Count(); ++k)
        if (Named(*list.Items(k)) && ModuleHandle(*list.Items(k)) == handle)
            return k;
    return list.Count();
}

// Rule 2: a stale copy of a return address that reappears one or two named frames further out.
void MarkRepeatedAddresses(TScryerStackList& list, size_t first)
{
    if (list.Count() < 2)
        return;
    for (size_t j = list.Count() - 1; j-- > first;) {
        StackEntry& e = *list.Items(j);
        if (!Named(e))
            continue;
        size_t k = j;
        for (int attempt = 0; attempt < 2; ++attempt) {
            k = NextNamedOfModule(list, k, ModuleHandle(e));
            if (k >= list.Count())
                break;
            if (list.Items(k)->address == e.address) {
                e.kind = 0;
                break;
            }
        }
    }
}

bool SameProcedure(const StackEntry& a, const StackEntry& b)
{
    return a.unit == b.unit && a.className == b.className && a.procedure == b.procedure;
}

// Rule 3: an entry at a procedure's first line (a call target, or a frame not set up yet) hides
// the stale frames between it and the same procedure's live position further in.
void MarkBelowFirstLine(TScryerStackList& list)
{
    for (size_t n = list.Count(); n-- > 1;) {
        const StackEntry& e = *list.Items(n);
        if (e.kind != 4 || e.offset != 0)
            continue;
        size_t m = n - 1;
        bool stopped = false;
        for (;;) {
            const StackEntry& o = *list.Items(m);
            if (o.threadId != e.threadId || o.stackPart != e.stackPart || (SameProcedure(o, e) && o.offset != 0)) {
                stopped = true;
                break;
            }
            if (m == 0)
                break;
            --m;
        }
        if (stopped)
            for (size_t i = m + 1; i < n; ++i)
                list.Items(i)->kind = 0;
    }
}

} // namespace

void PruneStackEntries(TScryerStackList& list, size_t first, const PruneSettings& settings)
{
    if (settings.devEnvironmentHost && settings.lookup)
        DropUnnamed(list, first);
    MarkRepeatedAddresses(list, first);
    MarkBelowFirstLine(list);
}

} // namespace scryer
