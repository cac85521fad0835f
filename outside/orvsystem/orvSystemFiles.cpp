/*
 * Serves one folder's files to the FILES commands: every name goes through PathOf, Size and Read
 * open the file afresh on each call, and FileInfo and ReadFile turn a request's first row into
 * those calls and a one-row reply. Read returns at most kMaxChunk bytes, zlib-compressed only when
 * asked and when compression succeeds.
 */
#include "outside/orvsystem/orvSystemFiles.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>

namespace orv {

namespace {
constexpr int32_t kMaxChunk = 128000;
}

std::string ServedFolder::PathOf(const std::string& name) const
{
    // The empty name, absolute paths and any colon (drive or stream) are refused outright.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos)
        return "";
    size_t start = 0;
    // Checks every separator-delimited segment, the last one too; "a/../b" meets ".." at offset 2
    // and is refused, while "..." or "a..b" pass.
    while (start <= name.size()) {
        const size_t end = std::min(name.find_first_of("/\\", start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return "";
        start = end + 1;
    }
    return folder_ + "/" + name;
}

int64_t ServedFolder::Size(const std::string& name) const
{
    const std::string path = PathOf(name);
    if (path.empty())
        return -1;
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return -1;
    return static_cast<int64_t>(file.tellg());
}

ServedFolder::Chunk ServedFolder::Read(const std::string& name, int64_t position, int32_t nbytes, bool compress) const
{
    Chunk chunk;
    const std::string path = PathOf(name);
    std::ifstream file(path, std::ios::binary);
    // Every failure gives the empty chunk: nbytes 0, no buffer, not compressed.
    if (path.empty() || !file || position < 0)
        return chunk;
    file.seekg(position);
    // Negative nbytes reads nothing; 200000 is cut to 128000.
    std::string bytes(static_cast<size_t>(std::clamp(nbytes, 0, kMaxChunk)), '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Shrinks to what was read: position 90 of a 100-byte file asking 50 yields 10 bytes.
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(0, file.gcount())));
    chunk.nbytes = static_cast<int32_t>(bytes.size());
    if (compress && !bytes.empty()) {
        // compressBound gives the worst-case size, and compress2 sets length to the real one.
        uLongf length = compressBound(static_cast<uLong>(bytes.size()));
        chunk.buffer.resize(length);
        if (compress2(reinterpret_cast<Bytef*>(chunk.buffer.data()), &length,
                      reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                      Z_BEST_SPEED) == Z_OK) {
            chunk.buffer.resize(length);
            chunk.compressed = true;
            chunk.compBytes = static_cast<int32_t>(length);
            return chunk;
        }
    }
    // Also reached when compression fails, leaving compBytes 0.
    chunk.buffer = std::move(bytes);
    return chunk;
}

std::unique_ptr<TorvRecordset> ServedFolder::FileInfo(TorvRecordset& parameters) const
{
    // Only the first parameter row is read.
    parameters.First();
    auto reply = std::make_unique<TorvRecordset>();
    reply->SetInterfaceName("ORVSYSTEM.FILES.FILEINFO");
    const std::string name = VarToStr(parameters.GetFieldByName("FILENAME"));
    reply->AppendRowFromArray({name, Size(name)});
    return reply;
}

std::unique_ptr<TorvRecordset> ServedFolder::ReadFile(TorvRecordset& parameters) const
{
    parameters.First();
    const std::string name = VarToStr(parameters.GetFieldByName("FILENAME"));
    const Chunk chunk =
        Read(name, VarToInt64(parameters.GetFieldByName("POSITION")), VarToInt(parameters.GetFieldByName("NBYTES")),
             VarToBool(parameters.GetFieldByName("COMPRESS")));
    auto reply = std::make_unique<TorvRecordset>();
    reply->SetInterfaceName("ORVSYSTEM.FILES.READFILE");
    reply->Append();
    reply->SetFieldByName("FILENAME", name);
    // POSITION echoes the request's value, not what was read.
    reply->SetFieldByName("POSITION", parameters.GetFieldByName("POSITION"));
    reply->SetFieldByName("NBYTES", chunk.nbytes);
    reply->SetFieldByName("COMPRESS", chunk.compressed);
    reply->SetFieldImage(reply->FieldIndex("BUFFER"), chunk.buffer);
    reply->SetFieldByName("COMPBYTES", chunk.compBytes);
    reply->Post();
    return reply;
}

} // namespace orv
