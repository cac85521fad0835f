// The exception dialogs' stored settings ([Coordinates] of ScryerLog.ini) and the texts they
// measure and patch, over hostile bytes: no fault, and the placement always usable.
#include "crash_report/ui/ExceptionDialogLayout.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

using namespace scryer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    // "Key=Value" lines, as the settings file's section holds them.
    std::map<std::string, std::string> values;
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(start, end - start);
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
        start = end + 1;
    }
    const PlacementArea area{0, 0, 1280, 1000};
    const DialogPlacement p =
        LoadPlacementValues([&](const char* key) { return values.count(key) ? values[key] : std::string(); }, area,
                            size % 35);
    if (p.Width < 1 || p.Height < 1 || (p.State != 1 && p.State != 3 && p.State != 6))
        std::abort();
    // Inside the area, or centred in it.
    const bool inside = p.Left >= 0 && p.Top >= 0 && (long long)p.Left + p.Width <= 1280 &&
                        (long long)p.Top + p.Height <= 1000;
    const bool centred = p.Left == (1280 - p.Width) / 2 && p.Top == (1000 - p.Height) / 2;
    if (!inside && !centred)
        std::abort();
    (void)PlacementNumber(input, 0);

    const int width = size ? int(data[0]) - 64 : 0;
    const int height = WrappedTextHeight(input, width, [](const std::string& piece) {
        return PieceSize{int(piece.size() % 97), 13};
    });
    if (height < 13)
        std::abort();
    (void)ReplaceReportRowValue(input, ReportField::Email, "a@b.c");
    (void)IsAcceptableEmail(input);
    return 0;
}
