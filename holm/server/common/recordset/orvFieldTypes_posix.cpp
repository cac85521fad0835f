// Natively there is no application server whose data interface could be viewed.
#include "holm/server/common/recordset/orvFieldTypes.h"

namespace orv {

std::unique_ptr<IorvDataView> SystemDataView(IUnknown*) { return nullptr; }

} // namespace orv
