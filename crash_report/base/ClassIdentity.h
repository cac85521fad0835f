// Class names and ancestors of objects and exception types, from the compiler's run-time type
// information: the unqualified class name ("EAccessViolation" for orv::EAccessViolation) and the
// chain of base classes. Every read of a type record goes through SafeRead, so damaged objects
// are reported as invalid instead of faulting, and nothing here allocates except the functions
// returning std::string and CloneObject.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>

namespace scryer {

// The unqualified name inside a mangled type name ("N3orv16EAccessViolationE" -> "EAccessViolation",
// "St9exception" -> "exception"); a name it cannot take apart comes back whole.
std::string_view UnqualifiedTypeName(std::string_view mangled);
// The class's unqualified demangled name ("EBox<std::string>" for orv::EBox<std::string>, "int").
std::string ClassNameOf(const std::type_info& type);
// The class and its ancestors, nearest first (depth-first, bases in declaration order), written to
// out up to capacity; the count written. For type records the caller trusts; allocates nothing.
size_t TrustedAncestors(const std::type_info& type, const std::type_info** out, size_t capacity);

// A type record that reads as a class's run-time type information: its own type record names one
// of the ABI's class kinds, and its name is readable and holds no character below 32.
bool IsValidClass(const std::type_info* type);
// A polymorphic object whose type record (through its virtual table) is a valid class.
bool IsValidObject(const void* object);
// The object's dynamic type record, or null when the object is not valid.
const std::type_info* ClassOfObject(const void* object);

// The class or one of its ancestors is named name (ASCII case-insensitive, name trimmed).
bool ClassHasAncestorNamed(const std::type_info* type, std::string_view name);
bool HasAncestorNamed(const void* object, std::string_view name);
// The same without the validity checks, for objects the caller trusts.
bool TrustedHasAncestorNamed(const std::type_info& type, std::string_view name);
bool HasAncestorOfClass(const void* object, const std::type_info& type);
bool HasAncestorOfAny(const void* object, const std::type_info* const* types, size_t count);

// Valid and no ancestor named "EAbort".
bool IsReportableObject(const void* object);
// No ancestor named "EExternal" (the family of faults turned into exceptions).
bool IsLanguageException(const void* object);

// A copy of an exception object that stays readable after the original is gone: its class name,
// its message and where it was. Null for a null or invalid object.
struct ObjectClone {
    std::string ClassName;
    std::string Message;
    const void* Address = nullptr;
};
ObjectClone* CloneObject(const std::exception* object);
void FreeClone(ObjectClone*& clone);

} // namespace scryer
