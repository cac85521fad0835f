/*
 * Builds the name chain of a class through the ClassIdentity helpers and matches a wanted name
 * against it without regard to case.
 */
#include "crash_report/options/ClassChain.h"

#include "crash_report/base/ClassIdentity.h"
#include "crash_report/base/TextHelpers.h"

namespace scryer {

std::vector<std::string> ClassNameChain(const std::type_info& type)
{
    // The chain holds at most 64 classes; the returned count is used as the number of filled
    // entries.
    constexpr size_t kMost = 64;
    const std::type_info* ancestors[kMost];
    const size_t count = TrustedAncestors(type, ancestors, kMost);
    std::vector<std::string> chain;
    chain.reserve(count);
    for (size_t i = 0; i < count; ++i)
        chain.push_back(ClassNameOf(*ancestors[i]));
    return chain;
}

std::vector<std::string> ClassNameChain(const std::exception_ptr& exception)
{
    if (!exception)
        return {};
    // __cxa_exception_type is a C++ ABI extension of std::exception_ptr that gives the type_info
    // of the held object.
    const std::type_info* type = exception.__cxa_exception_type();
    return type ? ClassNameChain(*type) : std::vector<std::string>();
}

bool HasAncestorNamed(const std::vector<std::string>& chain, std::string_view name)
{
    // The wanted name is trimmed once rather than for each entry.
    std::string wanted = Trim(name);
    for (const std::string& className : chain)
        if (SameText(className, wanted))
            return true;
    return false;
}

} // namespace scryer
