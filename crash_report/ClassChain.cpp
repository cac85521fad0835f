/*
 * Names a type and every base class it derives from, using the Itanium C++ ABI's type information,
 * so exceptions can be matched by an ancestor's name. Names are demangled and cut to their last
 * component, and a chain lists the type first, then its bases depth-first.
 */
#include "crash_report/ClassChain.h"

#include "crash_report/TextHelpers.h"

#include <cstdlib>
#include <cxxabi.h>

namespace scryer {

namespace {

// Cuts namespaces and enclosing classes, but not the "::" inside template arguments.
std::string LastNameComponent(std::string_view name)
{
    // Depth counts open template brackets, so "ns::Box<std::string>" yields "Box<std::string>".
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':')
            start = i + 2;
    }
    return std::string(name.substr(start));
}

void AppendChain(const std::type_info& type, std::vector<std::string>& chain)
{
    chain.push_back(UnqualifiedClassName(type));
    // A single public non-virtual base uses __si_class_type_info, while multiple or virtual bases
    // use __vmi_class_type_info; a class without bases adds only its own name, and a base reached
    // twice appears twice.
    if (auto* single = dynamic_cast<const abi::__si_class_type_info*>(&type)) {
        AppendChain(*single->__base_type, chain);
    } else if (auto* multiple = dynamic_cast<const abi::__vmi_class_type_info*>(&type)) {
        for (unsigned i = 0; i < multiple->__base_count; ++i)
            AppendChain(*multiple->__base_info[i].__base_type, chain);
    }
}

} // namespace

std::string UnqualifiedClassName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // If demangling fails, the raw mangled name is cut instead.
    std::string name = LastNameComponent(demangled && status == 0 ? std::string_view(demangled) : std::string_view(type.name()));
    std::free(demangled);
    return name;
}

std::vector<std::string> ClassNameChain(const std::type_info& type)
{
    std::vector<std::string> chain;
    AppendChain(type, chain);
    return chain;
}

std::vector<std::string> ClassNameChain(const std::exception_ptr& exception)
{
    if (!exception)
        return {};
    // A libstdc++ extension that reads the thrown object's type without rethrowing.
    const std::type_info* type = exception.__cxa_exception_type();
    return type ? ClassNameChain(*type) : std::vector<std::string>();
}

bool HasAncestorNamed(const std::vector<std::string>& chain, std::string_view name)
{
    // The wanted name is trimmed once, then compared with each chain entry through SameText.
    std::string wanted = Trim(name);
    for (const std::string& className : chain)
        if (SameText(className, wanted))
            return true;
    return false;
}

} // namespace scryer
