/*
 * Creates objects through the bound loader library, telling the user when none can be bound, and
 * copies a loader item's bytes into a string.
 */
#include "middleware_client/ObjectLoader.h"

#include "holm/server/common/dictionary/orvintf.h"
#include "middleware_client/orvClientTexts.h"

namespace orv {

void CreateObjectFromFile(const std::string& file, const TGUID& clsid, const TGUID& iid, void** object)
{
    *object = nullptr;
    LoadObjectLibrary();
    if (!CreateThroughObjectLibrary(file, clsid, iid, object))
        IntfMessageBox("Error", texts::ObjectLibraryMissing, IntfBox::Icon::Information, false);
}

std::string StreamToString(IInterface* item)
{
    if (!item)
        return "";
    auto* view = static_cast<ILoaderItemView*>(item);
    const int32_t count = view->Count();
    // Bytes is asked for only when the count is positive; a null pointer also gives an empty
    // string.
    const char* bytes = count > 0 ? view->Bytes() : nullptr;
    return bytes ? std::string(bytes, static_cast<size_t>(count)) : std::string();
}

} // namespace orv
