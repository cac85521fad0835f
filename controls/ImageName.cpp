#include "controls/ImageName.h"

namespace ctl {

ImageSource SplitImageFileName(const std::string& fileName)
{
    // A colon in the first two characters is a drive letter (or nothing), not a server.
    const auto colon = fileName.find(':');
    if (colon != std::string::npos && colon >= 2)
        return {fileName.substr(0, colon), fileName.substr(colon + 1)};
    return {{}, fileName};
}

std::string FetchedImageName(const std::string& tempFolder, const std::string& path)
{
    // Only the file name travels: whatever folders the server names stay on the server.
    const auto slash = path.find_last_of("\\/:");
    return tempFolder + "\\" + (slash == std::string::npos ? path : path.substr(slash + 1));
}

} // namespace ctl
