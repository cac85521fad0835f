// Natively there is no application server whose data interface could be viewed.
#include "holm/server/common/recordset/orvFieldTypes.h"

namespace orv {

std::unique_ptr<IorvDataView> SystemDataView(IInterface*) { return nullptr; }

} // namespace orv
