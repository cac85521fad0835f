// Class names of an exception object's class and its ancestors, as the exception filters match
// them (names from ClassIdentity: demangled and unqualified, "orv::EConvertError" is
// "EConvertError").
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace scryer {

// The class first, then its ancestors, nearest first (every base of a class with several).
std::vector<std::string> ClassNameChain(const std::type_info& type);
// The chain of the object an exception pointer holds; empty for none.
std::vector<std::string> ClassNameChain(const std::exception_ptr& exception);

// Whether the class or an ancestor is called `name` (case-insensitive, `name` trimmed).
bool HasAncestorNamed(const std::vector<std::string>& chain, std::string_view name);

} // namespace scryer
