#include "holm/server/common/runtime/orvFormatSettings.h"

namespace orv {

// Natively the settings start Brazilian, whatever the C locale says.
FormatSettings platform::InitialFormatSettings() { return FormatSettings::Brazilian(); }

} // namespace orv
