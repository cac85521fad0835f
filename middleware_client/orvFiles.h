// File download from an application server: the size through "orvsystem.files.fileinfo", then
// chunks of 128000 bytes through "orvsystem.files.readfile", zlib-compressed when the server
// chooses, each reported as progress.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orv {

// The n bytes of one chunk as a reply describes them: the first n of buffer, or with compressed
// the first compBytes of buffer inflated to exactly n. Anything else (n beyond 128000, sizes beyond
// the buffer, data that is not zlib or inflates to another size) raises EPackageError.
std::string DecodeFileChunk(int32_t n, bool compressed, int64_t compBytes, std::string_view buffer);

class TorvFiles {
public:
    static constexpr int32_t kChunk = 128000;

    using StopQueryEvent = std::function<void(TorvFiles& sender, bool& stop)>;
    using ProgressEvent = std::function<void(TorvFiles& sender, const std::string& text, int32_t percent)>;

    std::string server;
    // Asked before each chunk; a stop lets that chunk's request run, then ends the copy and
    // deletes the local file.
    StopQueryEvent OnStopQuery;
    ProgressEvent OnProgress;

    // Copies serverFile to localFile (replaced). The copy ends at the file's size, so an empty
    // file or an exact multiple of the chunk needs no extra request. A chunk the server describes
    // inconsistently (more than asked, a compressed size beyond its buffer, an inflate of another
    // size) fails cleanly.
    void ReadFile(const std::string& serverFile, const std::string& localFile);
};

} // namespace orv
