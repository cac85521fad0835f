// Whether a catch clause takes a thrown C++ object, decided from the two types' run-time type
// records as the Itanium C++ ABI lays them out: the same type, an unambiguous public base class,
// a pointer that converts by qualification, to a base class or to void*, and nullptr for any
// pointer. References and top-level qualifiers are already gone from both records.
#pragma once

#include <typeinfo>

namespace scryer {

bool CatchClauseTakes(const std::type_info& clause, const std::type_info& thrown);

} // namespace scryer
