// File download against the in-memory server serving a folder through the ORVSYSTEM commands.
#include "middleware_client/orvFiles.h"

#include "holm/server/common/runtime/orvClasses.h"
#include "middleware_client/orvClientTexts.h"
#include "outside/orvsystem/orvSystemFiles.h"
#include "tests/middleware_client/FakeAppServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace orv;
using rttest::RaisedBy;
using rttest::Reply;
using rttest::Request;
using rttest::RuntimeScope;

namespace {

// Builds n bytes from a fixed seed, so each run serves the same data and the copy Serve returns
// matches the file on disk. Every seventh byte (index 0, 7, 14, ...) is 'a', and the rest come
// from bits 16 to 23 of a running multiply-and-add state, which leaves zlib some repetition to
// find.
std::string Pattern(size_t n)
{
    std::string bytes(n, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245 + 12345;
        bytes[i] = static_cast<char>(i % 7 == 0 ? 'a' : (x >> 16)); // compressible, not trivially
    }
    return bytes;
}

// A served folder of the test's own (tests may run side by side in one working folder).
std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

struct Download {
    // Declared before served because members initialise in declaration order, and the ServedFolder
    // is built from this path.
    std::string folder = std::filesystem::absolute("served-" + TestName()).string();
    ServedFolder served{folder};
    RuntimeScope scope;
    bool compress = true;
    std::function<void(TorvRecordset&)> tamper; // changes a readfile reply before it goes
    std::vector<int64_t> positions;
    std::vector<int32_t> percents;
    std::string progressText;
    TorvFiles files;

    Download()
    {
        std::filesystem::create_directories(folder);
        files.server = "SRV";
        files.OnProgress = [this](TorvFiles&, const std::string& text, int32_t percent) {
            progressText = text;
            percents.push_back(percent);
        };
        // The handler captures this, so a Download must stay where it was built. It answers
        // fileinfo from the folder and treats every other command as a chunk read. For those it
        // overrides COMPRESS with the test's flag and logs POSITION before the folder reads the
        // chunk, so positions lists every chunk asked for, even when tamper later spoils its
        // reply.
        scope.server.handler = [this](const Request& request) {
            Reply reply;
            TorvRecordset& parameters = *request.parameters;
            const std::string command = request.header.CommandName();
            if (command == "orvsystem.files.fileinfo") {
                reply.recordset = served.FileInfo(parameters);
            } else {
                parameters.SetFieldByName("COMPRESS", compress);
                positions.push_back(VarToInt64(parameters.GetFieldByName("POSITION")));
                reply.recordset = served.ReadFile(parameters);
                if (tamper)
                    tamper(*reply.recordset);
            }
            return reply;
        };
    }
    std::string Serve(const std::string& name, size_t size)
    {
        const std::string bytes = Pattern(size);
        WriteFileBytes(folder + "/" + name, bytes);
        return bytes;
    }
};

} // namespace

TEST(TorvFiles, ChunksWithProgressPlainAndCompressed)
{
    for (bool compress : {false, true}) {
        Download d;
        d.compress = compress;
        const std::string bytes = d.Serve("big.bin", 300000);
        d.files.ReadFile("big.bin", TestName() + ".bin");
        // Chunks are 128000 bytes, so 300000 needs positions 0, 128000 and 256000. Each percentage
        // is the received share rounded: 128000/300000 = 42.7 gives 43, 256000/300000 = 85.3 gives
        // 85, then 100.
        EXPECT_EQ(d.positions, (std::vector<int64_t>{0, 128000, 256000}));
        EXPECT_EQ(d.percents, (std::vector<int32_t>{43, 85, 100}));
        EXPECT_EQ(d.progressText, "Recebendo big.bin do servidor SRV");
        EXPECT_TRUE(ReadFileBytes(TestName() + ".bin") == bytes) << compress;
    }
}

TEST(TorvFiles, EmptyFilesAndExactMultiplesEndAtTheSize)
{
    // An empty file asks for no chunk yet still reports 100 once. A size that is an exact multiple
    // of 128000 stops after its last chunk, with no request at the size itself: 256000 gives
    // positions 0 and 128000, then 50 and 100.
    struct Case {
        size_t size;
        std::vector<int64_t> positions;
        std::vector<int32_t> percents;
    } cases[] = {
        {0, {}, {100}},
        {256000, {0, 128000}, {50, 100}},
        {128000, {0}, {100}},
        {1, {0}, {100}},
    };
    for (const Case& c : cases) {
        Download d;
        const std::string bytes = d.Serve("f.bin", c.size);
        d.files.ReadFile("f.bin", TestName() + ".bin");
        EXPECT_EQ(d.positions, c.positions) << c.size;
        EXPECT_EQ(d.percents, c.percents) << c.size;
        EXPECT_TRUE(ReadFileBytes(TestName() + ".bin") == bytes) << c.size;
    }
}

TEST(TorvFiles, StopLetsTheChunkRunThenDeletesTheFile)
{
    Download d;
    d.Serve("big.bin", 300000);
    int asked = 0;
    // The stop query answers yes on its second call. The expected positions show that the chunk at
    // 128000 is still requested, and afterwards the target file is gone.
    d.files.OnStopQuery = [&](TorvFiles&, bool& stop) { stop = ++asked == 2; };
    d.files.ReadFile("big.bin", TestName() + ".bin");
    EXPECT_EQ(d.positions, (std::vector<int64_t>{0, 128000}));
    EXPECT_FALSE(std::filesystem::exists(TestName() + ".bin"));
}

TEST(TorvFiles, MissingFilesAndNamesOutsideTheFolder)
{
    // A relative path leaving the folder and absolute Unix or Windows paths get the same not-found
    // text as a missing file, and no chunk is ever requested.
    for (const char* name : {"nothing.bin", "../served/x.bin", "/etc/passwd", "C:\\x"}) {
        Download d;
        EXPECT_EQ(RaisedBy([&] { d.files.ReadFile(name, TestName() + ".bin"); }),
                  std::string("Arquivo ") + name + " não encontrado no servidor SRV");
        EXPECT_TRUE(d.positions.empty());
    }
}

TEST(TorvFiles, ChunksTheServerDescribesWronglyFailCleanly)
{
    struct Case {
        const char* name;
        bool compress;
        std::function<void(TorvRecordset&)> tamper;
        std::string raised;
    } cases[] = {
        {"no bytes", true, [](TorvRecordset& r) { r.SetFieldByName("NBYTES", 0); },
         "Arquivo f.bin não encontrado no servidor SRV"},
        {"more than asked", false, [](TorvRecordset& r) { r.SetFieldByName("NBYTES", 200000); },
         texts::InconsistentPackage},
        {"more than the buffer", false, [](TorvRecordset& r) { r.SetFieldByName("NBYTES", 1000); },
         texts::InconsistentPackage},
        {"compressed size beyond the buffer", true, [](TorvRecordset& r) { r.SetFieldByName("COMPBYTES", 1000000); },
         texts::InconsistentPackage},
        {"inflates to another size", true, [](TorvRecordset& r) { r.SetFieldByName("NBYTES", 499); },
         texts::InconsistentPackage},
        {"not zlib", true, [](TorvRecordset& r) { r.SetFieldImage(r.FieldIndex("BUFFER"), std::string(40, 'x')); },
         texts::InconsistentPackage},
    };
    for (const Case& c : cases) {
        Download d;
        // Each case serves 500 bytes, which is a single chunk at position 0. So NBYTES 1000
        // exceeds the data sent, and 499 differs from what the data inflates to. An NBYTES of 0
        // reads as a missing file rather than as a bad package.
        d.Serve("f.bin", 500);
        d.compress = c.compress;
        // Edits the reply's single row in place: First moves onto it, and UpdateRow writes the
        // change back before the reply leaves the handler.
        d.tamper = [&](TorvRecordset& r) {
            r.First();
            c.tamper(r);
            r.UpdateRow();
        };
        EXPECT_EQ(RaisedBy([&] { d.files.ReadFile("f.bin", TestName() + ".bin"); }), c.raised) << c.name;
    }
}
