// Text parsers and pattern formatters of the run-time: they read layout settings, data-file
// fields and reply values. First byte: settings (bit 0) and which pattern to feed; the rest is
// the text.
#include "holm/server/common/runtime/orvSysUtils.h"
#include "holm/server/common/runtime/orvVariant.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const orv::FormatSettings brazilian = orv::FormatSettings::Brazilian();
    static const orv::FormatSettings invariant = orv::FormatSettings::Invariant();
    const orv::FormatSettings& fs = (data[0] & 1) ? invariant : brazilian;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    int32_t i32;
    int64_t i64;
    double d;
    orv::TryStrToInt(text, i32);
    orv::TryStrToInt64(text, i64);
    if (orv::TryStrToFloat(text, d, fs)) {
        orv::FloatToStr(d, fs);
        orv::FormatFloat("#,##0.00", d, fs);
    }
    if (orv::TryStrToDateTime(text, d, fs))
        orv::FormatDateTime("ddmmyyyyhhnnsszzz", d, fs);
    orv::TryStrToDate(text, d, fs);
    orv::TryStrToTime(text, d, fs);

    // The text as a pattern; a value outside the date range raises, as it should.
    const double values[] = {0, -1234.5678, 1e300, 5e-324, 46086.2965, -693593.5};
    double value = values[(data[0] >> 1) % 6];
    orv::FormatFloat(text, value, fs);
    try {
        orv::FormatDateTime(text, value, fs);
    } catch (const orv::EConvertError&) {
    }

    // Conversions of a text value; failures are exceptions, never crashes.
    orv::Variant v{std::string(text)};
    for (auto convert :
         {+[](const orv::Variant& x) { orv::VarToInt(x); }, +[](const orv::Variant& x) { orv::VarToFloat(x); },
          +[](const orv::Variant& x) { orv::VarToBool(x); }, +[](const orv::Variant& x) { orv::VarToDate(x); },
          +[](const orv::Variant& x) { orv::VarMod(x, orv::Variant(-1)); }}) {
        try {
            convert(v);
        } catch (const orv::Exception&) {
        }
    }
    return 0;
}
