// The binary options stream: the current layout (6000 and later, written and read) and the
// older layouts 400..5999 (read only, converted). The layout version travels outside the stream.
#pragma once

#include "crash_report/base/LibraryVersion.h"
#include "crash_report/options/OptionsBytes.h"
#include "crash_report/options/ScryerOptionFields.h"
#include "crash_report/options/TScryerExceptionFilter.h"

#include <cstdint>
#include <vector>

namespace scryer {

constexpr uint16_t kCurrentLayoutFirst = 6000;

struct OptionsStreamContent {
    ScryerOptionValues values;
    std::vector<TScryerExceptionFilter> filters;
};

void WriteOptionsStream(ByteWriter& writer, const OptionsStreamContent& content);

// Reads a stream of layout `version` over `content`, which holds the current options: what the
// layout lacks keeps its value. False when the bytes end early or a count is impossible; the
// content is then half-read, so callers read into a copy.
bool ReadOptionsStream(ByteReader& reader, uint16_t version, OptionsStreamContent& content);

// Older layouts, below 6000.
bool ReadLegacyOptionsStream(ByteReader& reader, uint16_t version, OptionsStreamContent& content);
// Whether a layout below 6000 holds text `index`.
bool LegacyLayoutHoldsText(int index, uint16_t version);
// ShownFields of an older layout (4 bytes below 500, 5 bytes up to 5999) moved to today's rows.
uint64_t RemapLegacyShownFields(uint64_t bits, uint16_t version);

// Filter records: active, class, message, kind, dialog, handling, action.
void WriteFilterList(ByteWriter& writer, const std::vector<TScryerExceptionFilter>& filters);
// An int32 count bounded by the bytes left (a negative count fails), then the records; older
// layouts hold only class and message and get the converted defaults.
bool ReadFilterList(ByteReader& reader, bool fullRecords, std::vector<TScryerExceptionFilter>& filters);

} // namespace scryer
