// The outside object loader QUILMO.DLL, which creates objects from files, and the framework's own
// stream interface IorvStream, which its objects and the stream adapters speak.
#pragma once

#include "holm/server/common/runtime/COM.h"

#include <cstdint>
#include <string>

namespace orv {

// Slots 3-7 after the reference counting, in the register convention of the other modules.
struct IorvStream : IInterface {
    static constexpr TGUID Guid = {0x8181811D, 0x2341, 0x7777, {0xD5, 0x55, 0x99, 0x89, 0x19, 0x18, 0x27, 0x37}};
    // origin: 0 from the start, 1 from the current position, 2 from the end. The new position.
    virtual int32_t ORV_REGISTER Seek(int32_t offset, int32_t origin) = 0;
    virtual int32_t ORV_REGISTER Read(void* buffer, int32_t count) = 0;
    virtual int32_t ORV_REGISTER Write(const void* buffer, int32_t count) = 0;
    virtual int32_t ORV_REGISTER GetSize() = 0;
    virtual void ORV_REGISTER SetSize(int32_t size) = 0;
};

// The slots of a loader item the framework reads: its bytes (slot 6) and their count (slot 8).
struct ILoaderItemView : IInterface {
    static constexpr TGUID Guid = {0x8181811D, 0x2341, 0x7777, {0xD5, 0x55, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
    virtual void ORV_REGISTER Slot3() = 0;
    virtual void ORV_REGISTER Slot4() = 0;
    virtual void ORV_REGISTER Slot5(const char*) = 0;
    virtual const char* ORV_REGISTER Bytes() = 0;
    virtual void ORV_REGISTER Slot7() = 0;
    virtual int32_t ORV_REGISTER Count() = 0;
};

// Binds QUILMO at the first call; a failed load binds nothing, so the next call tries again. The
// library loads by bare name: the program's folder is searched first, by design.
bool LoadObjectLibrary();
// Times a load of the library was attempted (tests).
int ObjectLibraryLoadAttempts();
// Hands the call to the bound library (the object it writes tells success); false when none is
// bound. The platform halves hold these three.
bool CreateThroughObjectLibrary(const std::string& file, const TGUID& clsid, const TGUID& iid, void** object);

// object := what the loader creates for file, or nullptr. Cleared before the call, so a loader
// that fails without writing it gives nullptr. Without the loader the user is told
// "Biblioteca QUILMO.DLL não pôde ser carregada" (caption "Error").
void CreateObjectFromFile(const std::string& file, const TGUID& clsid, const TGUID& iid, void** object);

// The bytes of a loader item; none, or a count of 0, gives "".
std::string StreamToString(IInterface* item);

} // namespace orv
