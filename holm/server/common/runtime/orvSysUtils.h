// Run-time base shared by every unit: the exception hierarchy, the process-wide format settings
// and the conversions of texts, numbers and dates that follow them.
#pragma once

#include "holm/server/common/runtime/orvDates.h"
#include "holm/server/common/runtime/orvFormatSettings.h"
#include "holm/server/common/runtime/orvNumbers.h"
#include "holm/server/common/runtime/orvSysErrors.h"
#include "holm/server/common/runtime/orvText.h"
