/*
 * Fills rich-edit controls. RichEditLoadRTF streams a string in through EM_STREAMIN, with
 * ReadSource handing out successive pieces from a Source cursor, and RichEditSetBackground sets
 * the control's background colour.
 */
#include "crash_report/ui/RichEdit.h"

#include <windows.h>

#include <richedit.h>

#include <cstring>

namespace scryer {
namespace {

struct Source {
    const std::string* text;
    size_t at;
};

DWORD CALLBACK ReadSource(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given)
{
    auto* source = reinterpret_cast<Source*>(cookie);
    if (!source || !buffer || !given || wanted < 0)
        return 1;
    // Once the text is used up, this gives 0 bytes, which ends the stream.
    const size_t left = source->text->size() - source->at;
    const size_t count = left < static_cast<size_t>(wanted) ? left : static_cast<size_t>(wanted);
    std::memcpy(buffer, source->text->data() + source->at, count);
    source->at += count;
    *given = static_cast<LONG>(count);
    return 0;
}

} // namespace

bool RichEditLoadRTF(uintptr_t window, const std::string& rtf)
{
    Source source{&rtf, 0};
    EDITSTREAM stream = {};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
    stream.pfnCallback = ReadSource;
    SendMessageA(reinterpret_cast<HWND>(window), EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
    // A non-zero return from ReadSource shows up here as dwError.
    return stream.dwError == 0;
}

void RichEditSetBackground(uintptr_t window, int32_t colour)
{
    const COLORREF value = colour < 0 ? GetSysColor(colour & 0xFF) : static_cast<COLORREF>(colour);
    SendMessageA(reinterpret_cast<HWND>(window), EM_SETBKGNDCOLOR, 0, value);
}

} // namespace scryer
