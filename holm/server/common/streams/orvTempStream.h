// Self-deleting temporary files and the names they take.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"
#include "holm/server/common/runtime/orvSysUtils.h"

#include <cstdint>
#include <string>

namespace orv {

// --- TTempStream ----------------------------------------------------------------------------

// A file opened (or created) with the temporary attribute and, unless kept, deleted when its
// handle closes. Mode: access in bits 0-1 (read, write, read-write), sharing in bits 4-7
// (none, none, read, write, read+write; delete sharing is always added), as the fm* constants.
// Natively the file is unlinked when the stream closes; sharing does not apply.
class TTempStream : public HandleStream {
public:
    explicit TTempStream(uint32_t mode); // generated name, deleted on close
    TTempStream(const std::string& fileName, bool deleteOnClose, uint32_t mode);
    ~TTempStream() override;

    StreamKind Kind() const override { return StreamKind::File; }
    const std::string& FileName() const { return fileName_; }
    bool Keep() const { return keep_; }

private:
    void Open(uint32_t mode);

    std::string fileName_;
    bool keep_;
};

// <temp path>orvSTR<pid>.<module handle>%<counter>; the first name of a process ends in %0.
std::string MakeTempFileName();
// A file holding stream's bytes: a temp stream's own file, a wrapper's inner stream's, else a new
// (kept) temporary file with a copy of the whole stream.
std::string ResolveStreamFileName(Stream& stream);

namespace platform {
// The fixed part of every temporary name (orvTempStream_win.cpp / orvTempStream_posix.cpp).
std::string TempNamePrefix();
} // namespace platform

} // namespace orv
