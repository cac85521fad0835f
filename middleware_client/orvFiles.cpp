/*
 * Downloads a server file into a local file in chunks and turns each reply's buffer back into
 * plain bytes. ReadFile first asks for the file's size. It then requests up to kChunk bytes at the
 * running offset, passes each reply's fields through DecodeFileChunk and appends the result.
 * OnStopQuery is polled before every request and OnProgress after every write; a stop leaves the
 * loop and deletes the partial file once the stream is closed.
 */
#include "middleware_client/orvFiles.h"

#include "holm/server/common/runtime/orvClasses.h"
#include "middleware_client/orvClient.h"
#include "middleware_client/orvClientTexts.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace orv {

std::string DecodeFileChunk(int32_t n, bool compressed, int64_t compBytes, std::string_view buffer)
{
    // A reply may never claim more than was asked, which also bounds the output allocation to
    // kChunk bytes.
    if (n < 0 || n > TorvFiles::kChunk)
        throw EPackageError(texts::InconsistentPackage);
    if (!compressed) {
        if (static_cast<size_t>(n) > buffer.size())
            throw EPackageError(texts::InconsistentPackage);
        return std::string(buffer.substr(0, static_cast<size_t>(n)));
    }
    if (compBytes < 0 || static_cast<uint64_t>(compBytes) > buffer.size())
        throw EPackageError(texts::InconsistentPackage);
    // The output is sized to n up front and uncompress must fill it exactly: produced starts as
    // the capacity and comes back as the bytes written, so a stream that inflates to fewer bytes
    // is rejected too.
    std::string out(static_cast<size_t>(n), '\0');
    uLongf produced = static_cast<uLongf>(n);
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &produced, reinterpret_cast<const Bytef*>(buffer.data()),
                   static_cast<uLong>(compBytes)) != Z_OK ||
        produced != static_cast<uLongf>(n))
        throw EPackageError(texts::InconsistentPackage);
    return out;
}

void TorvFiles::ReadFile(const std::string& serverFile, const std::string& localFile)
{
    const std::string notFound = texts::FileNotFoundPrefix + serverFile + texts::FileNotFoundMiddle + server;
    std::vector<Variant> info;
    // The fileinfo reply's second value is the size; a failed call or a reply with fewer than two
    // values reads as a missing file.
    if (!RunCommand(server + ":orvsystem.files.fileinfo", {}, {serverFile, false}, &info) || info.size() < 2)
        throw Exception(notFound);
    const int64_t size = VarToInt64(info[1]);
    if (size < 0)
        throw Exception(notFound);

    const std::string progressText = texts::ReceivingPrefix + serverFile + texts::ReceivingMiddle + server;
    bool stopped = false;
    {
        // The inner scope closes the stream before the remove below, so a stopped copy deletes a
        // closed file.
        FileStream file(localFile, fmCreate);
        TorvRecordset parameters;
        parameters.SetInterfaceName("orvsystem.files.readfile");
        TorvClientRecordset reply;
        reply.SetRaiseErrors(true);
        reply.SetAsync(false);
        reply.SetName(server + ":orvsystem.files.readfile");
        int64_t received = 0;
        while (received < size && !stopped) {
            if (OnStopQuery)
                OnStopQuery(*this, stopped);
            parameters.ClearRows();
            parameters.Append();
            parameters.SetFieldByName("FILENAME", serverFile);
            parameters.SetFieldByName("POSITION", static_cast<int32_t>(received));
            parameters.SetFieldByName("NBYTES", kChunk);
            parameters.SetFieldByName("COMPRESS", true);
            parameters.Post();
            reply.Execute(&parameters);
            reply.First();
            // An empty reply counts as zero bytes; fewer than one byte before the size is reached
            // is reported as a missing file.
            const int32_t n = reply.Eof() ? 0 : VarToInt(reply.GetFieldByName("NBYTES"));
            if (n < 1)
                throw Exception(notFound);
            const std::string bytes = DecodeFileChunk(n, VarToBool(reply.GetFieldByName("COMPRESS")),
                                                      VarToInt64(reply.GetFieldByName("COMPBYTES")),
                                                      reply.GetFieldImage(reply.FieldIndex("BUFFER")));
            file.WriteBuffer(bytes.data(), n);
            received += n;
            // Percent of the size so far, rounded: 200000 of 300000 bytes gives lround(66.67) =
            // 67.
            if (OnProgress)
                OnProgress(
                    *this, progressText,
                    static_cast<int32_t>(std::lround(static_cast<double>(received) * 100 / static_cast<double>(size))));
            if (n != kChunk)
                break;
        }
        // An empty file never enters the loop, so progress is reported once, at 100.
        if (size == 0 && OnProgress)
            OnProgress(*this, progressText, 100);
    }
    if (stopped)
        std::remove(localFile.c_str());
}

} // namespace orv
