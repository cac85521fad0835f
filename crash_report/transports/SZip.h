// The report archive: one deflated entry (level 9) per file, optionally with traditional zip
// encryption (weak, but what every unzip reads), written through minizip over zlib.
#pragma once

#include <string>

namespace scryer {

struct ZipArchive;
using ZipHandle = ZipArchive*;

// Deletes a file of that path, then creates the archive; nullptr when it cannot be created.
ZipHandle ZipCreateArchive(const std::string& path);
// Reads the whole file and adds it as `storedName`; an empty password stores it unencrypted.
// False (and nothing added, the archive still valid) when the file cannot be read whole.
bool ZipAddFile(ZipHandle archive, const std::string& sourcePath, const std::string& storedName,
                const std::string& password);
// Closes the open entry, if any, and the archive; frees the handle.
bool ZipCloseArchive(ZipHandle archive);

class TZipWriter {
public:
    TZipWriter(const std::string& archivePath, const std::string& password);
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    // False when the file was left out (it could not be read); the archive stays valid.
    bool AddFile(const std::string& sourcePath, const std::string& storedName);
    bool IsOpen() const { return handle_ != nullptr; }
    // Finishes the archive now; the destructor does it otherwise.
    bool Close();

private:
    ZipHandle handle_;
    std::string password_;
};

} // namespace scryer
