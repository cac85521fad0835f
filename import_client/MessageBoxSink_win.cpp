#include "import_client/MessageBoxSink.h"

#include "holm/server/common/dictionary/orvintf.h"

#include <windows.h>

namespace orv {

namespace {

UINT IconFlag(IntfBox::Icon icon)
{
    switch (icon) {
    case IntfBox::Icon::Information: return MB_ICONINFORMATION;
    case IntfBox::Icon::Error: return MB_ICONERROR;
    default: return 0;
    }
}

void Show(const IntfBox& box)
{
    // The calling thread's active window: boxes asked for on the main thread sit over the form.
    HWND owner = box.ownedByActiveWindow ? GetActiveWindow() : nullptr;
    MessageBoxA(owner, box.text.c_str(), box.title.c_str(), MB_OK | IconFlag(box.icon));
}

} // namespace

void ShowMessageBoxesOnScreen() { SetIntfMessageBoxSink(Show); }

} // namespace orv
