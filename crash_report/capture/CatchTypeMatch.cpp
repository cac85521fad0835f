/*
 * Decides whether a catch clause takes a thrown object by looking at the dynamic type of each type
 * record, which tells a class record from a pointer, member-pointer or function record.
 * CatchClauseTakes picks the case: an exact match, nullptr against any pointer, pointer against
 * pointer through PointerConverts, member pointer against member pointer of the same class, and
 * otherwise a class search. PointerConverts handles one pointer level per call.
 * IsUnambiguousPublicBase runs a BaseSearch over the single- and multiple-inheritance base lists.
 * Depth and subobject caps bound both recursions, so a malformed record gives false rather than
 * endless work.
 */
#include "crash_report/capture/CatchTypeMatch.h"

#include <cstddef>
#include <cstdint>
#include <cxxabi.h>

namespace scryer {
namespace {

using abi::__class_type_info;
using abi::__pbase_type_info;
using abi::__pointer_to_member_type_info;
using abi::__pointer_type_info;
using abi::__si_class_type_info;
using abi::__vmi_class_type_info;

// Only these three bits are compared as qualifiers; the noexcept bit is checked on its own in
// PointerConverts.
constexpr unsigned kQualifiers =
    __pbase_type_info::__const_mask | __pbase_type_info::__volatile_mask | __pbase_type_info::__restrict_mask;
// Bounds for hierarchies that cannot be trusted to be well formed.
constexpr int kMaxDepth = 64;
// Once this many distinct subobjects are found the search stops, and the base then counts as not
// unambiguous.
constexpr int kMaxSubobjects = 32;

// A class record is one of the three ABI class record types; fundamental, enum and pointer records
// are not classes.
bool IsClass(const std::type_info& t)
{
    return typeid(t) == typeid(__class_type_info) || typeid(t) == typeid(__si_class_type_info) ||
           typeid(t) == typeid(__vmi_class_type_info);
}
bool IsPointer(const std::type_info& t) { return typeid(t) == typeid(__pointer_type_info); }
bool IsMemberPointer(const std::type_info& t) { return typeid(t) == typeid(__pointer_to_member_type_info); }
bool IsFunction(const std::type_info& t) { return typeid(t) == typeid(abi::__function_type_info); }

// The subobjects of one base type found in a class: each is named by the virtual base it lies in
// (null: the complete object) and its offset from there, so paths meeting in one virtual base count
// once.
struct BaseSearch {
    const std::type_info* wanted;
    struct Found {
        const std::type_info* anchor;
        ptrdiff_t offset;
        bool isPublic;
    } found[kMaxSubobjects];
    int count = 0;
    bool overflow = false;

    // Records of one virtual base may be different objects, so non-null anchors also match by type
    // equality; null (the complete object) matches only null.
    static bool SameAnchor(const std::type_info* a, const std::type_info* b) { return a == b || (a && b && *a == *b); }

    // A subobject already found under the same anchor and offset is merged and becomes public if
    // any path to it is public, so a virtual base reached through two paths counts once.
    void Add(const std::type_info* anchor, ptrdiff_t offset, bool isPublic)
    {
        for (int i = 0; i < count; ++i)
            if (SameAnchor(found[i].anchor, anchor) && found[i].offset == offset) {
                found[i].isPublic |= isPublic;
                return;
            }
        // When the table is full the new subobject is dropped and overflow is set, which makes
        // IsUnambiguousPublicBase return false.
        if (count == kMaxSubobjects) {
            overflow = true;
            return;
        }
        found[count++] = {anchor, offset, isPublic};
    }

    void Walk(const std::type_info& cls, const std::type_info* anchor, ptrdiff_t offset, bool isPublic, int depth)
    {
        // The depth cap also ends a cycle in a corrupt hierarchy.
        if (depth > kMaxDepth || overflow)
            return;
        // A match ends the descent: the wanted class's own bases are not searched.
        if (cls == *wanted) {
            Add(anchor, offset, isPublic);
            return;
        }
        // A single-inheritance record has one base and no offset of its own, so the anchor and
        // offset carry over unchanged.
        if (typeid(cls) == typeid(__si_class_type_info)) {
            const auto& si = static_cast<const __si_class_type_info&>(cls);
            if (si.__base_type)
                Walk(*si.__base_type, anchor, offset, isPublic, depth + 1);
        } else if (typeid(cls) == typeid(__vmi_class_type_info)) {
            const auto& vmi = static_cast<const __vmi_class_type_info&>(cls);
            for (unsigned i = 0; i < vmi.__base_count && !overflow; ++i) {
                const abi::__base_class_type_info& base = vmi.__base_info[i];
                if (!base.__base_type)
                    continue;
                // A path is public only while every step on it is public.
                const bool pub = isPublic && base.__is_public_p();
                // A virtual base starts a new anchor at offset 0, so every path into it gives the
                // same key whatever the offsets on the way; a non-virtual base adds its offset to
                // the path's.
                if (base.__is_virtual_p())
                    Walk(*base.__base_type, base.__base_type, 0, pub, depth + 1);
                else
                    Walk(*base.__base_type, anchor, offset + base.__offset(), pub, depth + 1);
            }
        }
    }
};

// True only for exactly one distinct subobject with a public path. Example: D derives
// non-virtually from B1 and B2, each from A; A is found at two offsets under the null anchor,
// count is 2, so a catch of A does not take a thrown D.
bool IsUnambiguousPublicBase(const std::type_info& derived, const std::type_info& base)
{
    if (!IsClass(derived) || !IsClass(base))
        return false;
    BaseSearch search;
    search.wanted = &base;
    search.Walk(derived, nullptr, 0, true, 0);
    return !search.overflow && search.count == 1 && search.found[0].isPublic;
}

// A pointer (or member pointer) clause against a thrown one. level 0 is the pointee of the
// outermost pointer, where a base-class or void* conversion is allowed; deeper levels convert by
// qualification only, and only while every outer level of the clause is const.
bool PointerConverts(const __pbase_type_info& clause, const __pbase_type_info& thrown, int level, bool outerConst)
{
    if (level > kMaxDepth)
        return false;
    const unsigned clauseQualifiers = clause.__flags & kQualifiers;
    const unsigned thrownQualifiers = thrown.__flags & kQualifiers;
    // Example: clause int*, thrown const int*: the thrown const is missing from the clause, so
    // false; thrown int* against clause const int* passes.
    if (thrownQualifiers & ~clauseQualifiers)
        return false; // would drop a qualifier
    // A pointer to a noexcept function converts to a plain one, not the other way round.
    const bool clauseNoexcept = clause.__flags & __pbase_type_info::__noexcept_mask;
    const bool thrownNoexcept = thrown.__flags & __pbase_type_info::__noexcept_mask;
    if (clauseNoexcept && !thrownNoexcept)
        return false;
    // Past the first level, qualifiers may differ only while each outer clause level is const.
    // Example: thrown int** against const int**: level 0 has no const, so level 1 gets outerConst
    // false and fails here; against const int* const* it passes.
    if (level > 0 && !outerConst && (clauseQualifiers != thrownQualifiers || clauseNoexcept != thrownNoexcept))
        return false;
    if (!clause.__pointee || !thrown.__pointee)
        return false;
    const std::type_info& to = *clause.__pointee;
    const std::type_info& from = *thrown.__pointee;
    if (to == from)
        return true;
    // Base-class and void* conversions apply only at the outermost level of a plain pointer; a
    // function pointer never converts to void*.
    if (level == 0 && IsPointer(clause)) {
        if (to == typeid(void))
            return !IsFunction(from);
        if (IsUnambiguousPublicBase(from, to))
            return true;
    }
    const bool deeperConst = outerConst && (clauseQualifiers & __pbase_type_info::__const_mask);
    if ((IsPointer(to) && IsPointer(from)) || (IsMemberPointer(to) && IsMemberPointer(from))) {
        // Inner member pointers must name the same class; otherwise no conversion.
        if (IsMemberPointer(to)) {
            const auto* toContext = static_cast<const __pointer_to_member_type_info&>(to).__context;
            const auto* fromContext = static_cast<const __pointer_to_member_type_info&>(from).__context;
            if (!toContext || !fromContext || !(*toContext == *fromContext))
                return false;
        }
        return PointerConverts(static_cast<const __pbase_type_info&>(to), static_cast<const __pbase_type_info&>(from),
                               level + 1, deeperConst);
    }
    return false;
}

} // namespace

bool CatchClauseTakes(const std::type_info& clause, const std::type_info& thrown)
{
    if (clause == thrown)
        return true;
    // A thrown nullptr is taken by any pointer or member-pointer clause, whatever its pointee.
    if (thrown == typeid(std::nullptr_t))
        return IsPointer(clause) || IsMemberPointer(clause);
    if (IsPointer(clause) && IsPointer(thrown))
        return PointerConverts(static_cast<const __pbase_type_info&>(clause),
                               static_cast<const __pbase_type_info&>(thrown), 0, true);
    if (IsMemberPointer(clause) && IsMemberPointer(thrown)) {
        const auto& to = static_cast<const __pointer_to_member_type_info&>(clause);
        const auto& from = static_cast<const __pointer_to_member_type_info&>(thrown);
        // Entered at level 1 with outerConst true: the pointee may gain qualifiers, but no
        // base-class or void* conversion is tried, and both must belong to the same class.
        return to.__context && from.__context && *to.__context == *from.__context && PointerConverts(to, from, 1, true);
    }
    // Everything else is a class search; two non-class types that are not equal give false.
    return IsUnambiguousPublicBase(thrown, clause);
}

} // namespace scryer
