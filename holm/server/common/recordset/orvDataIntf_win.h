// Windows only: the application server's data interface IorvData in its binary layout, as a
// nested record set reads it (orvFieldTypes_win.cpp) and as the server module's command interface
// extends it. A COM-layout object: single inheritance from IUnknown, no virtual destructor, one
// vtable slot per virtual in declaration order; slots 0-2 are the standard stdcall IUnknown, every
// slot from 3 on uses ORV_REGISTER with the object in EAX. Slots this system does not call keep
// their places with Reserved entries.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <unknwn.h>

#include <cstdint>

#include "holm/server/common/runtime/orvRegister.h"

namespace orv {

// The rows of a command's result. Only the slots the system calls are named.
struct IorvData : public IUnknown {
    virtual void ORV_REGISTER Reserved3() = 0;
    virtual void ORV_REGISTER Reserved4() = 0;
    virtual void ORV_REGISTER Reserved5() = 0;
    virtual void ORV_REGISTER FieldByIndex(int32_t index, VARIANT* out) = 0; // 6
    virtual void ORV_REGISTER Reserved7() = 0;
    virtual void ORV_REGISTER FieldText(const char* name, char** out) = 0; // 8
    virtual void ORV_REGISTER First() = 0;                                 // 9
    virtual void ORV_REGISTER Reserved10() = 0;
    virtual void ORV_REGISTER Reserved11() = 0;
    virtual void ORV_REGISTER Reserved12() = 0;
    virtual int32_t ORV_REGISTER FieldIndex(const char* name) = 0; // 13, -1 when absent
    virtual int32_t ORV_REGISTER Eof() = 0;                        // 14, non-zero at the end
    virtual void ORV_REGISTER Next() = 0;                          // 15
    virtual void ORV_REGISTER Reserved16() = 0;
    virtual void ORV_REGISTER Reserved17() = 0;
};

// {64564541-5309-11D2-A6AD-00C0DF46C8B4}
inline constexpr GUID IID_IorvData = {0x64564541, 0x5309, 0x11D2, {0xA6, 0xAD, 0x00, 0xC0, 0xDF, 0x46, 0xC8, 0xB4}};

} // namespace orv
