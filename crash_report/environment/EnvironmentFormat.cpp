/*
 * Turns raw numbers, names and system strings into the exact texts the report's environment values
 * show, and makes no system calls of its own. Each function stands alone and returns an empty
 * string where its input gives nothing to show, so a caller can store the result straight into a
 * value. Sizes are rounded in integer arithmetic, and addresses and versions are printed into
 * fixed buffers. Registry and window texts are cut to a bounded length before they reach the
 * report.
 */
#include "crash_report/environment/EnvironmentFormat.h"

#include "crash_report/base/TextHelpers.h"

#include <cstdio>

namespace scryer {

std::string MegabytesText(uint64_t bytes)
{
    // Adding 2^19 (half a megabyte) before the shift by 20 rounds half up: 1,572,864 bytes (1.5
    // MiB) become 2,097,152 and print "2 Mb", while 1,048,575 bytes print "1 Mb".
    const uint64_t mb = (bytes + (1ull << 19)) >> 20;
    return std::to_string(mb) + " Mb";
}

std::string GigabytesText(uint64_t bytes)
{
    // Hundredths of a GB, rounded half up, in integers so no locale or binary fraction interferes.
    const uint64_t gb = 1ull << 30;
    // Example: 1,610,612,736 bytes (1.5 GiB) give (161,061,273,600 + 536,870,912) / 1,073,741,824
    // = 150 hundredths, so the whole part is "1" and the fraction is 50.
    const uint64_t hundredths = (bytes * 100 + gb / 2) / gb;
    std::string text = std::to_string(hundredths / 100);
    const unsigned fraction = static_cast<unsigned>(hundredths % 100);
    // A zero fraction adds nothing, so exactly 2 GiB reads "2 Gb". Otherwise a second digit of 0
    // is dropped, giving "1.5" for 50 and "1.05" for 5.
    if (fraction != 0) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02u", fraction);
        text += '.';
        text += digits[0];
        if (digits[1] != '0')
            text += digits[1];
    }
    return text + " Gb";
}

std::string FileVersionText(uint32_t versionMs, uint32_t versionLs)
{
    if (versionMs == 0 && versionLs == 0)
        return {};
    char text[48];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", versionMs >> 16, versionMs & 0xFFFF, versionLs >> 16,
                  versionLs & 0xFFFF);
    return text;
}

std::string NameWithDescription(const std::string& name, const std::string& description)
{
    return description.empty() ? name : name + " - (" + description + ")";
}

std::string AddressText(uint32_t address)
{
    if (address == 0)
        return {};
    char text[12];
    std::snprintf(text, sizeof text, "%08X", address);
    return text;
}

std::string MessageWithPeriod(const std::string& message)
{
    if (!message.empty() && message.back() == '.')
        return message;
    return message + ".";
}

std::string AccessViolationText(uint32_t address, const std::string& module, uint32_t accessKind, uint32_t dataAddress)
{
    // Data execution prevention is neither a read nor a write.
    const char* kind = accessKind == 1 ? "Write" : accessKind == 8 ? "Execute" : "Read";
    char text[400];
    // The module name is capped at 260 characters, so the 400-byte buffer always holds the whole
    // sentence. Any kind other than 1 or 8 is reported as a read.
    std::snprintf(text, sizeof text, "Access violation at address %08X in module '%.260s'. %s of address %08X", address,
                  module.c_str(), kind, dataAddress);
    return text;
}

std::string CleanWindowText(std::string_view text)
{
    std::string clean(text.substr(0, 256));
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 32 && c != '\r' && c != '\n')
            c = ' ';
    return clean;
}

std::string PrivilegeLine(const std::string& name, bool enabled)
{
    return PadRight(name, 31) + (enabled ? " - ON" : " - OFF") + "\r\n";
}

std::string QuotedParameters(const std::vector<std::string>& parameters)
{
    std::string text;
    for (const std::string& parameter : parameters) {
        if (!text.empty())
            text += ' ';
        text += '"' + parameter + '"';
    }
    return text;
}

std::string ProcessorText(const std::string& nameString, const std::string& vendor, const std::string& identifier)
{
    std::string name = Trim(nameString);
    if (!name.empty())
        return name;
    const std::string v = Trim(vendor), id = Trim(identifier);
    if (!v.empty() && !id.empty())
        name = v + " - " + id;
    else
        name = v + id;
    return name.empty() ? "Unknown processor" : name;
}

std::string DisplayModeText(int width, int height, int bitsPerPixel)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d x %d, %d bit", width, height, bitsPerPixel);
    return text;
}

std::string VideoCardText(const std::string& name, const std::string& driverVersion, uint64_t memoryBytes)
{
    if (name.empty())
        return {};
    if (memoryBytes != 0)
        return name + " (driver " + driverVersion + " - RAM " + std::to_string((memoryBytes + (1ull << 19)) >> 20) +
               " MB)";
    if (driverVersion.empty())
        return name;
    return name + " (driver " + driverVersion + ")";
}

std::string PrinterText(const std::string& driver, const std::string& productVersion)
{
    if (driver.empty())
        return {};
    return driver + " (driver " + ReplaceAll(productVersion, " ", "") + ")";
}

std::string PathOption(const std::vector<std::string>& parameters)
{
    // A parameter must have at least six characters before its prefix is compared. What follows
    // "/path:" is returned as it stands.
    for (const std::string& parameter : parameters)
        if (parameter.size() >= 6 && SameText(std::string_view(parameter).substr(0, 6), "/path:"))
            return parameter.substr(6);
    return {};
}

std::string BoundedRegistryText(std::string_view text)
{
    // Registry string data often carries its terminating NUL inside the size that was read, so the
    // text ends at the first NUL before the 2048-character cut.
    const size_t end = text.find('\0');
    if (end != std::string_view::npos)
        text = text.substr(0, end);
    return std::string(text.substr(0, 2048));
}

} // namespace scryer
