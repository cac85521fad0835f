// The server side of file download: the files of one folder, read by size and by chunk, as the
// stand-in's ORVSYSTEM.FILES commands serve them.
#pragma once

#include "holm/server/common/recordset/orvRecordset.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orv {

class ServedFolder {
public:
    struct Chunk {
        int32_t nbytes = 0;
        std::string buffer;
        bool compressed = false;
        int32_t compBytes = 0;
    };

    explicit ServedFolder(std::string folder) : folder_(std::move(folder)) {}

    // -1 when the file is missing or its name leaves the folder (absolute, a drive, "..").
    int64_t Size(const std::string& name) const;
    // At most nbytes (capped at 128000) from position; zlib-compressed when compress is asked.
    Chunk Read(const std::string& name, int64_t position, int32_t nbytes, bool compress) const;

    // The reply row of FILES.FILEINFO / FILES.READFILE for a request's parameters.
    std::unique_ptr<TorvRecordset> FileInfo(TorvRecordset& parameters) const;
    std::unique_ptr<TorvRecordset> ReadFile(TorvRecordset& parameters) const;

private:
    // The path inside the folder, or "" when the name is refused.
    std::string PathOf(const std::string& name) const;

    std::string folder_;
};

} // namespace orv
