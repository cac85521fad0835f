/*
 * Builds a zip archive through minizip. ZipCreateArchive opens a fresh file behind a ZipArchive
 * handle. ZipAddFile reads each source file whole and writes it as one deflated entry, encrypted
 * when a password is given. ZipCloseArchive finishes the open entry and the archive, then frees
 * the handle. Each entry stays open after its data is written, until the next add or the close,
 * which is what entryOpen tracks; TZipWriter owns one handle and closes it at the latest in its
 * destructor.
 */
#include "crash_report/transports/SZip.h"

#include "crash_report/transports/ZipFileOpen.h"

#include <zlib.h>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>

namespace scryer {

struct ZipArchive {
    zipFile file = nullptr;
    bool entryOpen = false;
};

namespace {

std::optional<std::string> ReadWhole(const std::string& path, time_t& modified)
{
    // stat supplies both the size to read and the time stored in the entry; directories and other
    // non-regular files are refused.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !(info.st_mode & S_IFREG))
        return std::nullopt;
    modified = info.st_mtime;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // The buffer is sized from stat, so a file that shrank before the read fails rather than being
    // added short; an empty file skips the read.
    std::string data(static_cast<size_t>(info.st_size), '\0');
    if (!data.empty() && !in.read(&data[0], std::streamsize(data.size())))
        return std::nullopt;
    return data;
}

zip_fileinfo EntryInfo(time_t modified)
{
    zip_fileinfo info{};
    struct tm local {};
    // When localtime fails, the zeroed tm is used.
    if (const struct tm* t = std::localtime(&modified))
        local = *t;
    info.tmz_date.tm_sec = uInt(local.tm_sec);
    info.tmz_date.tm_min = uInt(local.tm_min);
    info.tmz_date.tm_hour = uInt(local.tm_hour);
    info.tmz_date.tm_mday = uInt(local.tm_mday);
    info.tmz_date.tm_mon = uInt(local.tm_mon);
    info.tmz_date.tm_year = uInt(local.tm_year + 1900);
    // DOS time packs years since 1980 (tm_year counts from 1900, hence -80), months from 1, and
    // seconds halved to a two-second step.
    info.dosDate = uLong((local.tm_year - 80) << 25 | (local.tm_mon + 1) << 21 | local.tm_mday << 16 |
                         local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    return info;
}

} // namespace

ZipHandle ZipCreateArchive(const std::string& path)
{
    // Any old file is deleted, and a failed delete is ignored, so the archive starts empty instead
    // of being added to.
    std::remove(path.c_str());
    zipFile file = ZipOpenForCreate(path.c_str());
    return file ? new ZipArchive{file, false} : nullptr;
}

bool ZipAddFile(ZipHandle archive, const std::string& sourcePath, const std::string& storedName,
                const std::string& password)
{
    if (!archive)
        return false;
    time_t modified = 0;
    const auto data = ReadWhole(sourcePath, modified);
    if (!data)
        return false;
    const zip_fileinfo info = EntryInfo(modified);
    const char* key = password.empty() ? nullptr : password.c_str();
    // Traditional encryption needs the entry's CRC-32 before its data is written, which is one
    // reason the whole file is read first.
    const uLong check = key ? crc32(0, reinterpret_cast<const Bytef*>(data->data()), uInt(data->size())) : 0;
    // A new entry starts only after the previous one is closed.
    if (archive->entryOpen) {
        zipCloseFileInZip(archive->file);
        archive->entryOpen = false;
    }
    // Z_DEFLATED at level 9 with -MAX_WBITS writes raw deflate data, the form zip entries hold.
    if (zipOpenNewFileInZip3(archive->file, storedName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9,
                             0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, key, check) != ZIP_OK)
        return false;
    // Marked open before writing, so even after a failed write the entry is closed by the next add
    // or by ZipCloseArchive.
    archive->entryOpen = true;
    return zipWriteInFileInZip(archive->file, data->data(), unsigned(data->size())) == ZIP_OK;
}

bool ZipCloseArchive(ZipHandle archive)
{
    if (!archive)
        return false;
    bool ok = true;
    if (archive->entryOpen)
        ok = zipCloseFileInZip(archive->file) == ZIP_OK;
    // zipClose runs even when closing the entry failed; the result is true only if both succeeded.
    ok = zipClose(archive->file, nullptr) == ZIP_OK && ok;
    delete archive;
    return ok;
}

TZipWriter::TZipWriter(const std::string& archivePath, const std::string& password)
    : handle_(ZipCreateArchive(archivePath)), password_(password)
{
}

TZipWriter::~TZipWriter() { Close(); }

bool TZipWriter::AddFile(const std::string& sourcePath, const std::string& storedName)
{
    return ZipAddFile(handle_, sourcePath, storedName, password_);
}

bool TZipWriter::Close()
{
    const bool ok = ZipCloseArchive(handle_);
    // The reset makes the destructor's later Close do nothing and return false.
    handle_ = nullptr;
    return ok;
}

} // namespace scryer
