/*
 * Describes the default printer for the environment data: its name with the product version of its
 * driver file. The printer functions come from an import table and may be absent. Any missing
 * function or failing step gives an empty text.
 */
#include "crash_report/environment/EnvironmentCollectors_win.h"

#include "crash_report/environment/EnvironmentFormat.h"
#include "crash_report/environment/EnvironmentImports_win.h"
#include "crash_report/environment/FileVersionInfo.h"

#include <winspool.h>

#include <vector>

namespace scryer {

std::string DefaultPrinterValue()
{
    const EnvironmentImportTable& api = EnvironmentImports();
    if (!api.GetDefaultPrinterA || !api.OpenPrinterA || !api.GetPrinterDriverA || !api.ClosePrinter)
        return {};
    char name[1024] = {};
    DWORD size = sizeof name;
    // A printer shared by another machine ("\\server\printer") is not opened: that asks the
    // network, and a crash report must not wait on it.
    if (!api.GetDefaultPrinterA(name, &size) || name[0] == '\0' || (name[0] == '\\' && name[1] == '\\'))
        return {};
    HANDLE printer = nullptr;
    if (!api.OpenPrinterA(name, &printer, nullptr) || !printer)
        return {};
    std::string value;
    DWORD needed = 0;
    // This first call has no buffer and only asks for the size. A size of zero, or of 64 KiB or
    // more, is not read.
    api.GetPrinterDriverA(printer, nullptr, 2, nullptr, 0, &needed);
    if (needed > 0 && needed < 64 * 1024) {
        std::vector<BYTE> buffer(needed);
        if (api.GetPrinterDriverA(printer, nullptr, 2, buffer.data(), needed, &needed)) {
            const auto* info = reinterpret_cast<const DRIVER_INFO_2A*>(buffer.data());
            if (info->pName)
                value = PrinterText(info->pName, info->pDriverPath ? ReadProductVersion(info->pDriverPath) : "");
        }
    }
    // The printer is closed on every path after a successful open.
    api.ClosePrinter(printer);
    return value;
}

} // namespace scryer
