// Package test support: a connection whose peer bytes are a string, with what is written
// recorded write by write and faults (short reads and writes, a lost connection at a byte,
// silence once the input is used up) as fields to set; and the bytes of replies as a server
// writes them.
#pragma once

#include "holm/server/common/conn/orvConn.h"
#include "holm/server/common/pack/orvpack.h"
#include "tests/holm/server/common/recordset/RecordsetTestUtil.h"
#include "holm/server/common/runtime/orvClock.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace orvtest {

using orv::Exception;
using orv::kAck;
using orv::TorvPackage;
using orv::TorvPackageWriter;
using orv::TorvRecordset;
using orv::TorvRequestHeader;
using orv::VarToStr;

class PackTestConn : public orv::TCustomConn {
public:
    std::string input;           // what the peer sends
    std::string written;         // everything written so far
    std::vector<int32_t> writes; // the size of every non-empty write
    int32_t readMax = 0;         // no read returns more (0: no limit)
    int32_t writeMax = 0;        // no write takes more
    int64_t lostReadAt = -1;     // reads from this input position report -2
    int64_t lostWriteAt = -1;    // writes from this output position report -2
    int reconnects = 0;
    int32_t timeoutMs = 0;
    size_t readPos = 0;
    int32_t readCalls = 0;

    int32_t Read(void* buffer, int32_t count) override
    {
        ++readCalls;
        if (lostReadAt >= 0 && static_cast<int64_t>(readPos) >= lostReadAt)
            return ConnectionLost;
        size_t n = std::min<size_t>(static_cast<size_t>(count), input.size() - readPos);
        if (readMax > 0)
            n = std::min<size_t>(n, static_cast<size_t>(readMax));
        if (lostReadAt >= 0)
            n = std::min<size_t>(n, static_cast<size_t>(lostReadAt) - readPos);
        if (n == 0) {
            // Silence: the time-out passes on the installed clock (in short steps, so tests stay
            // quick; at once on a fake clock).
            orv::CurrentClock().Sleep(std::clamp(timeoutMs, 1, 20));
            return 0;
        }
        std::memcpy(buffer, input.data() + readPos, n);
        readPos += n;
        return static_cast<int32_t>(n);
    }

    int32_t Write(const void* buffer, int32_t count) override
    {
        if (lostWriteAt >= 0 && static_cast<int64_t>(written.size()) >= lostWriteAt)
            return ConnectionLost;
        if (count == 0)
            return 0;
        int32_t n = writeMax > 0 ? std::min(count, writeMax) : count;
        written.append(static_cast<const char*>(buffer), static_cast<size_t>(n));
        writes.push_back(n);
        return n;
    }

    void Reconnect(int32_t) override { ++reconnects; }
    void SetTimeout(int32_t milliseconds) override { timeoutMs = milliseconds; }
};

inline const char kFixUpdates[] = "RALVENTO.PROCESSAMENTOS.FIXUPDATES";
inline const char kRows[] = "RALVENTO.TESTE.LINHAS";

inline std::string Int(int32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
    return s;
}

inline std::string Bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s.push_back(static_cast<char>(b));
    return s;
}

inline std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no error)";
}

inline NamedRecordset::Catalog Catalog() { return {{kRows, {{"NOME", 'A', 20}, {"VALOR", 'N', 9}}}}; }

// A header as 132 bytes, laid out by hand.
inline std::string HeaderBytes(int32_t id, const std::string& name, int32_t version, int kind, int mode, int32_t step,
                               int32_t sum, int compression)
{
    std::string h(132, '\0');
    h.replace(0, 4, Int(id));
    h[4] = static_cast<char>(name.size());
    h.replace(5, name.size(), name);
    h.replace(108, 4, Int(version));
    h[116] = static_cast<char>(kind);
    h[117] = static_cast<char>(mode);
    h.replace(120, 4, Int(step));
    h.replace(124, 4, Int(sum));
    h[128] = static_cast<char>(compression);
    return h;
}

inline TorvRequestHeader Header(const std::string& name, uint8_t kind = 0)
{
    TorvRequestHeader h;
    h.id = 0x01020304;
    h.SetCommandName(name);
    h.definitionVersion = 7;
    h.replyKind = kind;
    return h;
}

inline void AddRow(TorvRecordset& set, const std::string& name, int32_t value)
{
    set.Append();
    set.SetFieldByName("NOME", name);
    set.SetFieldByName("VALOR", value);
    set.Post();
}

inline std::vector<std::string> Names(TorvRecordset& set)
{
    std::vector<std::string> names;
    for (set.First(); !set.Eof(); set.Next())
        names.push_back(VarToStr(set.GetFieldByName("NOME")));
    return names;
}

// The bytes a server writes for a reply of the given blocks (each header with its record set or
// error text), ending in 1004.
struct ReplyBlock {
    TorvRequestHeader header;
    std::vector<std::string> rows;
    std::string error;
};
inline std::string ReplyBytes(const std::vector<ReplyBlock>& blocks)
{
    PackTestConn conn;
    conn.input = kAck;
    TorvPackage package(conn);
    TorvPackageWriter writer(package);
    package.SendSignature();
    for (const ReplyBlock& b : blocks) {
        writer.WriteHeader(b.header, "");
        if (b.header.replyKind == 2) {
            writer.WriteString(b.error);
        } else if (b.header.replyKind != 3) {
            NamedRecordset set(Catalog());
            set.SetInterfaceName(kRows);
            for (size_t i = 0; i < b.rows.size(); ++i)
                AddRow(set, b.rows[i], static_cast<int32_t>(i));
            writer.WriteCommandAsRecordset(&set, false, false);
        }
        writer.EndHeader();
    }
    package.SendEndOfData();
    return conn.written;
}

// The client's side of one command: the request, keep-alives answered, the reply read into result
// and confirmed. The failure's text, or "(no error)".
struct ClientRun {
    TorvRequestHeader header;
    std::string error;  // a kind-2 reply's text
    int keepAlives = 0; // "ORVF" answered
};
// A request's signature, header and parameters, without its end of data.
inline void WriteRequest(TorvPackage& package, const TorvRequestHeader& header, TorvRecordset* params)
{
    TorvPackageWriter writer(package);
    package.SendSignature();
    writer.WriteHeader(header, "");
    if (params)
        writer.WriteCommandAsRecordset(params, false, false);
    writer.EndHeader();
}

inline std::string RunClient(TorvPackage& package, TorvRequestHeader header, TorvRecordset* params,
                             TorvRecordset* result, ClientRun& run)
{
    return ErrorOf([&] {
        WriteRequest(package, header, params);
        package.SendEndOfData();
        int32_t signature;
        while ((signature = package.ReceiveSignature(2000)) == orv::sig_keepalive) {
            package.SendKeepAlive();
            ++run.keepAlives;
        }
        if (signature != orv::sig_request)
            throw orv::ENoConnectionError("signature " + std::to_string(signature));
        orv::TorvPackageReader reader(package);
        run.header = header;
        reader.ReadReply(run.header, run.error, result);
        package.SendAck();
    });
}

} // namespace orvtest
