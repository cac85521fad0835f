/*
 * Finds the dynamic class of objects and exception types by walking the type records of the
 * Itanium C++ ABI. The checked path reads every pointer and name byte through SafeReadValue.
 * KindOf recognises a record by the mangled name of its own meta-class, and CheckedAncestorNamed
 * walks the bases with the bounded AncestorWalk, comparing unqualified names without regard to
 * case. The trusted path uses dynamic_cast on the ABI classes instead. ClassOfObject finds a type
 * record through the slot just before the object's virtual table. CloneObject copies a name and a
 * message into a heap ObjectClone, which FreeClone deletes.
 */
#include "crash_report/base/ClassIdentity.h"

#include "crash_report/base/ReadableMemory.h"
#include "crash_report/base/SehGuard.h"
#include "crash_report/base/TextHelpers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>

namespace scryer {
namespace {

// The run-time layout of class type records (Itanium C++ ABI, as g++ emits it on every target):
//   type_info:              vptr, name
//   __si_class_type_info:   ... , base
//   __vmi_class_type_info:  ... , flags, base count, {base, offset flags} x count
enum class ClassKind { None, Plain, Single, Multiple };

// On a 32-bit target the single base is at 8, the base count at 12 and the base list at 16, with
// 8-byte entries. On 64-bit these are 16, 20 and 24, with 16-byte entries.
constexpr size_t kBaseOffset = 2 * sizeof(void*);          // single base
constexpr size_t kBaseCountOffset = 2 * sizeof(void*) + 4; // after the flags
constexpr size_t kBaseListOffset = 2 * sizeof(void*) + 8;  // {base, offset flags} entries
constexpr size_t kBaseEntrySize = sizeof(void*) + sizeof(long);
// A name longer than 255 characters fails ReadName instead of being cut short.
constexpr size_t kNameLimit = 256;
// This caps the pending stack and the number of records visited, and it rejects larger base
// counts.
constexpr int kMaxAncestors = 64;

// A fixed stack buffer, so reading a name never allocates. The text has no terminating NUL; length
// marks its end.
struct NameBuffer {
    char text[kNameLimit];
    size_t length = 0;
    std::string_view view() const { return {text, length}; }
};

// Reads a NUL-terminated name of at most kNameLimit - 1 characters, each >= 32.
bool ReadName(const void* at, NameBuffer& name)
{
    const auto* p = static_cast<const char*>(at);
    for (name.length = 0; name.length < kNameLimit - 1; ++name.length) {
        char c;
        if (!SafeReadValue(p + name.length, c))
            return false;
        // An empty name counts as unreadable.
        if (c == 0)
            return name.length > 0;
        if (static_cast<unsigned char>(c) < 32)
            return false;
        name.text[name.length] = c;
    }
    // A name that reaches 255 characters without a NUL is rejected as unterminated.
    return false;
}

bool ReadTypeName(const void* type, NameBuffer& name)
{
    const char* namePointer;
    // The name pointer is the second word of a type_info, after its vptr.
    return SafeReadValue(static_cast<const char* const*>(type) + 1, namePointer) && ReadName(namePointer, name);
}

ClassKind KindOf(const void* type)
{
    if (!type)
        return ClassKind::None;
    const void* const* vptr;
    const void* meta;
    // The slot before a virtual table holds a type_info, so vptr - 1 gives the record describing
    // this record's own kind.
    if (!SafeReadValue(type, vptr) || !SafeReadValue(vptr - 1, meta))
        return ClassKind::None;
    NameBuffer metaName;
    if (!ReadTypeName(meta, metaName))
        return ClassKind::None;
    const std::string_view n = metaName.view();
    ClassKind kind = ClassKind::None;
    // Any other meta-class name, such as a pointer or fundamental type record, leaves the kind
    // None.
    if (n == "N10__cxxabiv117__class_type_infoE")
        kind = ClassKind::Plain;
    else if (n == "N10__cxxabiv120__si_class_type_infoE")
        kind = ClassKind::Single;
    else if (n == "N10__cxxabiv121__vmi_class_type_infoE")
        kind = ClassKind::Multiple;
    NameBuffer own;
    // The record's own name must also be readable, even when its meta-class matched.
    return kind != ClassKind::None && ReadTypeName(type, own) ? kind : ClassKind::None;
}

// Depth-first walk over a class and its bases, bounded by a fixed stack: a damaged record can
// neither loop for ever nor make the walk allocate.
class AncestorWalk {
public:
    explicit AncestorWalk(const void* type) { Push(type); }
    bool Next(const void*& type)
    {
        // The walk stops after kMaxAncestors visits even if pushes continue, so a cyclic base
        // chain still ends.
        if (count_ == 0 || visited_ == kMaxAncestors)
            return false;
        ++visited_;
        type = pending_[--count_];
        return true;
    }
    void Push(const void* type)
    {
        // Pushes beyond capacity are dropped, so a very wide hierarchy may be searched only in
        // part.
        if (count_ < kMaxAncestors)
            pending_[count_++] = type;
    }

private:
    const void* pending_[kMaxAncestors];
    int count_ = 0;
    int visited_ = 0;
};

// Every record read through SafeRead; invalid records (and their bases) are skipped.
bool CheckedAncestorNamed(const void* type, std::string_view wanted)
{
    wanted = TrimmedView(wanted);
    AncestorWalk walk(type);
    for (const void* current; walk.Next(current);) {
        const ClassKind kind = KindOf(current);
        NameBuffer name;
        if (kind == ClassKind::None || !ReadTypeName(current, name))
            continue;
        if (SameText(UnqualifiedTypeName(name.view()), wanted))
            return true;
        const auto* record = static_cast<const char*>(current);
        const void* base;
        if (kind == ClassKind::Single && SafeReadValue(record + kBaseOffset, base))
            walk.Push(base);
        uint32_t bases;
        // A base count above kMaxAncestors is treated as damage, and none of those bases are
        // pushed.
        if (kind != ClassKind::Multiple || !SafeReadValue(record + kBaseCountOffset, bases) || bases > kMaxAncestors)
            continue;
        // Bases are pushed in reverse so that the first declared base is popped and searched
        // first.
        for (uint32_t i = bases; i > 0; --i)
            if (SafeReadValue(record + kBaseListOffset + (i - 1) * kBaseEntrySize, base))
                walk.Push(base);
    }
    return false;
}

// Cuts namespaces and enclosing classes, but not the "::" inside template arguments.
std::string_view LastNameComponent(std::string_view name)
{
    // depth counts open angle brackets, so "orv::EBox<std::string>" yields "EBox<std::string>".
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':')
            start = i + 2;
    }
    return name.substr(start);
}

} // namespace

std::string_view UnqualifiedTypeName(std::string_view mangled)
{
    std::string_view rest = mangled;
    if (!rest.empty() && rest.front() == '*')
        rest.remove_prefix(1);
    const std::string_view whole = rest;
    if (!rest.empty() && rest.front() == 'Z') { // a local class: Z <function> E <name>
        // rfind takes the last 'E': "Z3fooE5Local" leaves "5Local".
        const size_t end = rest.rfind('E');
        if (end == std::string_view::npos)
            return whole;
        rest.remove_prefix(end + 1);
    }
    // A nested name keeps taking length-prefixed parts and the last one wins.
    // "N3orv16EAccessViolationE" gives "orv", then "EAccessViolation", then 'E' stops the loop.
    const bool nested = !rest.empty() && rest.front() == 'N';
    if (nested)
        rest.remove_prefix(1);
    std::string_view last;
    while (!rest.empty()) {
        // The "St" prefix for std:: is skipped, so "St9exception" yields "exception".
        if (rest.substr(0, 2) == "St") {
            rest.remove_prefix(2);
            continue;
        }
        if (rest.front() < '0' || rest.front() > '9')
            break;
        size_t length = 0;
        while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
            length = length * 10 + static_cast<size_t>(rest.front() - '0');
            rest.remove_prefix(1);
            // A length that runs past the remaining text cannot be a source name, so the input
            // comes back whole.
            if (length > rest.size())
                return whole;
        }
        last = rest.substr(0, length);
        rest.remove_prefix(length);
        if (!nested)
            break;
    }
    return last.empty() ? whole : last;
}

std::string ClassNameOf(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle returns malloc'd memory, which std::free releases; freeing null does nothing.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name(demangled && status == 0 ? LastNameComponent(demangled) : UnqualifiedTypeName(type.name()));
    std::free(demangled);
    return name;
}

size_t TrustedAncestors(const std::type_info& type, const std::type_info** out, size_t capacity)
{
    size_t count = 0;
    AncestorWalk walk(&type);
    // The records are trusted here. The output stops at capacity or after kMaxAncestors visits,
    // whichever comes first.
    for (const void* current; count < capacity && walk.Next(current);) {
        const auto* t = static_cast<const std::type_info*>(current);
        out[count++] = t;
        if (const auto* single = dynamic_cast<const __cxxabiv1::__si_class_type_info*>(t))
            walk.Push(single->__base_type);
        if (const auto* multiple = dynamic_cast<const __cxxabiv1::__vmi_class_type_info*>(t))
            for (unsigned i = multiple->__base_count; i > 0; --i)
                walk.Push(multiple->__base_info[i - 1].__base_type);
    }
    return count;
}

bool IsValidClass(const std::type_info* type) { return KindOf(type) != ClassKind::None; }

const std::type_info* ClassOfObject(const void* object)
{
    if (!object)
        return nullptr;
    const void* const* vptr;
    const std::type_info* type;
    // This is the same vptr - 1 step as in KindOf, applied to the object; IsValidClass then checks
    // whatever word was found.
    if (!SafeReadValue(object, vptr) || !SafeReadValue(vptr - 1, type))
        return nullptr;
    return IsValidClass(type) ? type : nullptr;
}

bool IsValidObject(const void* object) { return ClassOfObject(object) != nullptr; }

bool ClassHasAncestorNamed(const std::type_info* type, std::string_view name)
{
    return IsValidClass(type) && CheckedAncestorNamed(type, name);
}

bool HasAncestorNamed(const void* object, std::string_view name)
{
    return ClassHasAncestorNamed(ClassOfObject(object), name);
}

bool TrustedHasAncestorNamed(const std::type_info& type, std::string_view name)
{
    name = TrimmedView(name);
    // A fixed array of kMaxAncestors keeps this function free of allocation.
    const std::type_info* ancestors[kMaxAncestors];
    const size_t count = TrustedAncestors(type, ancestors, kMaxAncestors);
    for (size_t i = 0; i < count; ++i)
        if (SameText(UnqualifiedTypeName(ancestors[i]->name()), name))
            return true;
    return false;
}

bool HasAncestorOfClass(const void* object, const std::type_info& type)
{
    // Only unqualified names are compared, so classes with the same name in different namespaces
    // match.
    return HasAncestorNamed(object, UnqualifiedTypeName(type.name()));
}

bool HasAncestorOfAny(const void* object, const std::type_info* const* types, size_t count)
{
    // Null entries in types are skipped.
    for (size_t i = 0; i < count; ++i)
        if (types[i] && HasAncestorOfClass(object, *types[i]))
            return true;
    return false;
}

bool IsReportableObject(const void* object) { return IsValidObject(object) && !HasAncestorNamed(object, "EAbort"); }

// Also true for a null or invalid object, because HasAncestorNamed is then false.
bool IsLanguageException(const void* object) { return !HasAncestorNamed(object, "EExternal"); }


ObjectClone* CloneObject(const std::exception* object)
{
    // The object is checked first, so a null or damaged pointer gives null instead of a clone.
    const std::type_info* type = ClassOfObject(object);
    if (!type)
        return nullptr;
    // The caller owns the clone and releases it with FreeClone.
    auto* clone = new ObjectClone;
    NameBuffer name;
    // An unreadable name leaves ClassName empty.
    if (ReadTypeName(type, name))
        clone->ClassName = std::string(UnqualifiedTypeName(name.view()));
    clone->Address = object;
    // what() runs the object's own code: a damaged object ends in the guard, not in the program.
    Guarded([&] { clone->Message = object->what(); });
    return clone;
}

void FreeClone(ObjectClone*& clone)
{
    delete clone;
    // Nulling the caller's pointer makes a second FreeClone delete nothing.
    clone = nullptr;
}

} // namespace scryer
