// How an image control's file name names its source: "server:path" on an application server,
// anything else (a drive-letter path included) a local file.
#pragma once

#include <string>

namespace ctl {

struct ImageSource {
    std::string server; // empty for a local file
    std::string path;
    bool operator==(const ImageSource&) const = default;
};

ImageSource SplitImageFileName(const std::string& fileName);

// Where a server image is fetched to: the temporary folder, "\", and the path's file name.
std::string FetchedImageName(const std::string& tempFolder, const std::string& path);

} // namespace ctl
