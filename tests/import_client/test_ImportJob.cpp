/*
 * Tests ImportJob against files held in memory (and once on disk) and a single Recorder that acts
 * as its status sink, message pump and command runner, so each run leaves behind the statuses it
 * showed, the commands it sent and how often it pumped messages. Each test installs the RALVENTO
 * dictionary through an in-memory platform, Brazilian number formats, a fake clock and the sample
 * layout under kLayoutPath. Import stores the data under a name and calls Run. Results are checked
 * against the Recorder's vectors and against the count of streams that MemoryFiles still has open.
 */
#include "import_client/ImportJob.h"

#include "holm/server/common/runtime/orvClock.h"
#include "holm/server/common/dictionary/orvDictionary.h"
#include "import_client/BankFileGen.h"
#include "tests/holm/server/common/dictionary/dictionary_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

namespace orv {
namespace {

// The job is built with this path, so MemoryFiles must hold a layout under it; SetUp puts one
// there, and some cases replace or erase it.
const std::string kLayoutPath = "prog/HEADER.fla";

// One sent command as the Recorder records it: three values as text plus the clear flag; the
// defaulted == lets whole command lists be compared with EXPECT_EQ.
struct Command {
    std::string cod, ini, fim;
    bool clear;
    bool operator==(const Command&) const = default;
};

// Lets gtest print a Command in failure output, e.g. {237,01000000,05999999,1}.
std::ostream& operator<<(std::ostream& os, const Command& c)
{
    return os << "{" << c.cod << "," << c.ini << "," << c.fim << "," << c.clear << "}";
}

// One object plays all three roles, so a test sees statuses, pumps and commands in one place and
// in the order they happened.
class Recorder : public IStatusSink, public IMessagePump, public ICommandRunner {
public:
    void SetStatus(const std::string& text) override
    {
        statuses.push_back(text);
        // With a clock set, each status moves fake time on by msPerStatus, so time passes with the
        // rows read and drives the job's time-based pumping.
        if (clock)
            clock->Advance(msPerStatus);
    }
    void ReadingRow(int32_t row) override
    {
        ++rowsRead;
        // The row number goes through SetStatus, so it also lands in statuses and advances the
        // clock.
        SetStatus(ReadingRowText(row));
    }
    void ProcessMessages() override
    {
        ++pumps;
        // onPump lets a test act while the job yields, e.g. re-enter Run or request a stop.
        if (onPump)
            onPump();
    }
    void RunCommand(const std::string& command, const std::vector<std::string>& names,
                    const std::vector<Variant>& values) override
    {
        // Every call must carry the fixed command name, the four parameters in this order, and a
        // Bool for CLEAR.
        EXPECT_EQ(command, "RALVENTO.PROCESSAMENTOS.FIXUPDATES");
        EXPECT_EQ(names, (std::vector<std::string>{"COD_BANCO", "START_CEP", "END_CEP", "CLEAR"}));
        EXPECT_EQ(values.size(), 4u);
        EXPECT_EQ(values.at(3).Type(), VarType::Bool);
        // VarToStr turns the values into text, so CEP bounds compare as strings such as 00001000,
        // keeping their leading zeros.
        commands.push_back(
            {VarToStr(values.at(0)), VarToStr(values.at(1)), VarToStr(values.at(2)), values.at(3).BoolValue()});
        // onCommand runs after the command is recorded, so a throw on the second call still leaves
        // two commands counted.
        if (onCommand)
            onCommand();
    }

    std::vector<std::string> statuses;
    std::vector<Command> commands;
    int pumps = 0;
    int rowsRead = 0; // ReadingRow calls (their texts are in statuses too)
    FakeClock* clock = nullptr;
    int64_t msPerStatus = 0;
    std::function<void()> onPump;
    std::function<void()> onCommand;
};

// Files in memory; counts the streams still open.
class MemoryFiles : public IFileSystem {
public:
    // Ties each stream's lifetime to the counter: the constructor increments it and the destructor
    // decrements it, so open returns to 0 only once the job has destroyed every stream it opened.
    class Opened : public MemoryStream {
    public:
        Opened(std::string_view bytes, int& open) : MemoryStream(bytes), open_(open) { ++open_; }
        ~Opened() override { --open_; }

    private:
        int& open_;
    };

    bool FileExists(const std::string& name) override { return files.count(name) != 0; }
    std::unique_ptr<Stream> OpenRead(const std::string& name) override
    {
        auto f = files.find(name);
        // A missing name throws the same message and code 2 as a missing file on disk; the "no
        // layout" case expects this text.
        if (f == files.end())
            throw EOSError("O sistema não pode encontrar o arquivo especificado", 2);
        return std::make_unique<Opened>(f->second, open);
    }

    std::map<std::string, std::string> files;
    int open = 0;
};

std::string SampleLayout() { return ReadFileBytes(ORV_IMPORT_DATA "/HEADER.fla"); }

class ImportJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dictionaries_.Put("RALVENTO", ReadFileBytes(ORV_RALVENTO_DICTIONARY));
        // Only the RALVENTO dictionary is visible during a test; TearDown puts the system platform
        // back so later tests are unaffected.
        TORVInterfaces::Instance().SetPlatform(dictionaries_);
        files.files[kLayoutPath] = SampleLayout();
    }
    void TearDown() override { TORVInterfaces::Instance().SetPlatform(SystemDictionaryPlatform()); }

    bool Import(const std::string& data, const std::string& name = "banco.txt")
    {
        files.files[name] = data;
        return job.Run(name);
    }

    // These members are declared before job, so the formats and the clock are in force while the
    // job runs and outlive it.
    FormatSettingsScope scope_{FormatSettings::Brazilian()};
    FakeClock clock_;
    ClockScope clockScope_{clock_};
    test::MemoryPlatform dictionaries_;
    Recorder out;
    MemoryFiles files;
    // The Recorder is passed once for each of its three roles.
    ImportJob job{out, out, out, files, MakeRecordsetRows, kLayoutPath};
};

TEST_F(ImportJobTest, OneCommandPerDetailWithClearOnTheFirst)
{
    ASSERT_TRUE(Import(ReadFileBytes(ORV_IMPORT_DATA "/EXEMPLO.TXT")));
    const std::vector<Command> expected = {{"237", "01000000", "05999999", true},
                                           {"237", "06000000", "09999999", false},
                                           {"237", "20000000", "28999999", false},
                                           {"237", "30000000", "39999999", false},
                                           {"237", "80000000", "87999999", false}};
    // Five details give five commands; only the first carries the clear flag.
    EXPECT_EQ(out.commands, expected);
    // The first and the last detail end while the reader's stop flag is set: no status for them.
    EXPECT_EQ(out.statuses,
              (std::vector<std::string>{"Importando Registro nº. 1", "Importando Registro nº. 2",
                                        "Importando Registro nº. 3", "Operação concluída, 5 Registros importados",
                                        "Aplicando Registro: 0", "Aplicando Registro: 1", "Aplicando Registro: 2",
                                        "Aplicando Registro: 3", "Aplicando Registro: 4", "Operação concluída"}));
    // Three typed rows match the three "Importando" statuses above.
    EXPECT_EQ(out.rowsRead, 3) << "the rows read come typed, so the window need not read its texts";
    // Zero means both the layout stream and the data stream were destroyed after a successful run.
    EXPECT_EQ(files.open, 0);
}

TEST_F(ImportJobTest, SmallFilesSendExactlyTheirRows)
{
    struct Case {
        const char* name;
        BankFileOptions options;
        std::vector<Command> commands;
    };
    const Case cases[] = {
        {"three details",
         {"341", "X", 3},
         {{"341", "00000000", "00000999", true},
          {"341", "00001000", "00001999", false},
          {"341", "00002000", "00002999", false}}},
        {"one detail", {"001", "X", 1}, {{"001", "00000000", "00000999", true}}},
        {"header only", {"001", "X", 0, true, false}, {}},
        {"header and trailer", {"001", "X", 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        out.commands.clear();
        out.statuses.clear();
        ASSERT_TRUE(Import(BankFileText(c.options)));
        EXPECT_EQ(out.commands, c.commands);
        // The statuses end with this line, one "Aplicando" per command, then "Operação concluída".
        // So for 3 commands in n statuses it sits at n-5, which is n-2-3.
        const std::string done = "Operação concluída, " + std::to_string(c.commands.size()) + " Registros importados";
        ASSERT_GE(out.statuses.size(), 2u);
        EXPECT_EQ(out.statuses[out.statuses.size() - 2 - c.commands.size()], done);
        EXPECT_EQ(out.statuses.back(), "Operação concluída");
    }
    out.statuses.clear();
    // Empty data sends nothing and shows only the two closing statuses.
    ASSERT_TRUE(Import(""));
    EXPECT_TRUE(out.commands.empty());
    EXPECT_EQ(out.statuses,
              (std::vector<std::string>{"Operação concluída, 0 Registros importados", "Operação concluída"}));
}

TEST_F(ImportJobTest, TrailersWithoutFieldsOrFillerSendOnlyTheDetails)
{
    const std::string layout = SampleLayout();
    const size_t trailer = layout.find("LINEID=9");
    ASSERT_NE(trailer, std::string::npos);
    // Everything from the trailer definition onward is replaced by a trailer type with no fields.
    const std::string fieldless = layout.substr(0, trailer) + "LINEID=9;SIZE=1,CLASS=2,LINESIZE=60\r\n";
    const std::string data = BankFileText({"237", "X", 3});
    // Drops the final line and its CR LF, which are the last kBankLineSize+2 bytes.
    const std::string details = data.substr(0, data.size() - kBankLineSize - 2);
    const std::vector<Command> expected = {{"237", "00000000", "00000999", true},
                                           {"237", "00001000", "00001999", false},
                                           {"237", "00002000", "00002999", false}};
    struct Case {
        const char* name;
        const std::string& layout;
        std::string data;
    };
    const Case cases[] = {
        {"a trailer type without fields", fieldless, data},
        {"a trailer line without its blanks", layout, details + "9000003\r\n"},
        {"a trailer line without blanks or line end", layout, details + "9000003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.files[kLayoutPath] = c.layout;
        out.commands.clear();
        ASSERT_TRUE(Import(c.data));
        EXPECT_EQ(out.commands, expected);
    }
}

TEST_F(ImportJobTest, NoFileNoAction)
{
    files.files["banco.txt"] = BankFileText({"237", "X", 2});
    // Empty, blank and unknown names all make Run return false, and so does "prog", which is only
    // a prefix of the layout key; none of them shows a status, sends a command or pumps messages.
    for (const char* name : {"", "   ", "missing.txt", "prog"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(job.Run(name));
    }
    EXPECT_TRUE(out.statuses.empty());
    EXPECT_TRUE(out.commands.empty());
    EXPECT_EQ(out.pumps, 0);
    // Spaces, tab, CR and LF around the name are dropped before the file is looked up.
    EXPECT_TRUE(job.Run(" \tbanco.txt \r\n")); // the name is trimmed
    EXPECT_EQ(out.commands.size(), 2u);
}

TEST_F(ImportJobTest, CountsCarryThousandSeparators)
{
    ASSERT_TRUE(Import(BankFileText({"237", "X", 1234})));
    EXPECT_EQ(out.commands.size(), 1234u);
    // Each detail covers 1000 CEPs from zero, so detail 1234 covers 1233×1000 to 1233999, padded
    // to 8 digits.
    EXPECT_EQ(out.commands.back(), (Command{"237", "01233000", "01233999", false}));
    const auto& s = out.statuses;
    EXPECT_NE(std::find(s.begin(), s.end(), "Operação concluída, 1.234 Registros importados"), s.end());
    // The reading statuses stop at 1.232, as in the first test, where neither the first nor the
    // last detail gets one.
    EXPECT_NE(std::find(s.begin(), s.end(), "Importando Registro nº. 1.232"), s.end());
    // "Aplicando" numbers count from zero, so the last of 1234 rows reads 1.233.
    EXPECT_EQ(s[s.size() - 2], "Aplicando Registro: 1.233");
}

TEST(ImportCount, AsTheRunTimeFormatsIt)
{
    for (const FormatSettings& settings : {FormatSettings::Brazilian(), FormatSettings::Invariant()}) {
        FormatSettingsScope scope(settings);
        // FormatCount must match FormatFloat("#,##0") under both settings, including zero, the
        // Int32 maximum and a negative value.
        for (int64_t n : {0LL, 7LL, 999LL, 1000LL, 1234LL, 999999LL, 1000000LL, 2147483647LL, -1234567LL})
            EXPECT_EQ(FormatCount(n), FormatFloat("#,##0", static_cast<double>(n))) << n;
    }
}

TEST_F(ImportJobTest, FailuresFreeEverythingAndKeepTheMessage)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;
        size_t commands;
    };
    std::string layout = SampleLayout();
    const size_t at = layout.find("NOME_BANCO");
    ASSERT_NE(at, std::string::npos);
    // Renames NOME_BANCO (10 characters) to NOME, a field that TXT_BANCO lacks.
    const std::string unknownField = layout.replace(at, 10, "NOME");
    const Case cases[] = {
        {"a layout field TXT_BANCO lacks", [&] { files.files[kLayoutPath] = unknownField; },
         "Erro na linha 1, coluna 5:\r\nNão existe um campo chamado \"NOME\" em RALVENTO.TXT_BANCO.TXT_BANCO", 0},
        {"no layout", [&] { files.files.erase(kLayoutPath); },
         "Erro de leitura do layout \"prog/HEADER.fla\": O sistema não pode encontrar o arquivo especificado", 0},
        {"a remote error on the second row",
         [&] {
             out.onCommand = [&] {
                 // Throws while the second command is being sent, so two commands are recorded.
                 if (out.commands.size() == 2)
                     throw Exception("Falha remota (r)");
             };
         },
         "Falha remota (r)", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case restores the layout and clears the handler, so one case's setup does not carry
        // into the next.
        files.files[kLayoutPath] = SampleLayout();
        out.commands.clear();
        out.onCommand = nullptr;
        c.arrange();
        try {
            Import(BankFileText({"237", "X", 3}));
            // Reached only if Import returns instead of throwing.
            ADD_FAILURE();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(out.commands.size(), c.commands);
        // After every failure no stream is left open and the job is no longer busy, so it can run
        // again.
        EXPECT_EQ(files.open, 0);
        EXPECT_FALSE(job.Busy());
    }
}

TEST_F(ImportJobTest, OnDiskFoldersAreIgnoredAndFailuresCloseTheDataFile)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orv_import_test" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);
    const std::string data = (dir / "banco.txt").string();
    const std::string layoutPath = (dir / "HEADER.fla").string();
    WriteFileBytes(data, BankFileText({"237", "X", 2}));
    std::string layout = SampleLayout();
    WriteFileBytes(layoutPath, layout.replace(layout.find("CEP_FIM"), 7, "CEP_END"));
    LocalFileSystem disk;
    ImportJob onDisk(out, out, out, disk, MakeRecordsetRows, layoutPath);
    // Only the folder is tried, so nothing is read or shown.
    EXPECT_FALSE(onDisk.Run(dir.string())); // a folder is no file: nothing happens
    EXPECT_TRUE(out.statuses.empty());
    try {
        onDisk.Run(data);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(
            e.Message(),
            "Erro na linha 2, coluna 10:\r\nNão existe um campo chamado \"CEP_END\" em RALVENTO.TXT_BANCO.TXT_BANCO");
    }
    // Windows refuses to rename a file that is still open without delete sharing.
    const std::string renamed = (dir / "banco.old").string();
    EXPECT_EQ(std::rename(data.c_str(), renamed.c_str()), 0);
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(out.commands.empty());
}

TEST_F(ImportJobTest, MessagesAreServedByTimeAndMayStopTheImport)
{
    out.clock = &clock_;
    // The fake clock moves on 1 ms with each status.
    out.msPerStatus = 1; // one millisecond a read row
    bool reentered = true;
    // reentered starts true, so the check below passes only if a Run called from inside a pump
    // returned false.
    out.onPump = [&] { reentered = job.Run("banco.txt"); };
    ASSERT_TRUE(Import(BankFileText({"237", "X", 1000})));
    EXPECT_FALSE(reentered); // a second activation while reading does nothing
    // About one pump per 20 rows, none while sending.
    EXPECT_GE(out.pumps, 40);
    // 1000 rows at 1 ms each span about 1000 ms of fake time; these bounds follow from that.
    EXPECT_LE(out.pumps, 50);
    EXPECT_EQ(out.commands.size(), 1000u);

    // The window closes while reading: nothing is sent and everything is freed.
    out.commands.clear();
    out.statuses.clear();
    // A stop is requested at the first pump: Run still returns true, nothing is sent, and the last
    // status is a reading one.
    out.onPump = [&] { job.RequestStop(); };
    EXPECT_TRUE(Import(BankFileText({"237", "X", 1000})));
    EXPECT_TRUE(out.commands.empty());
    EXPECT_EQ(out.statuses.back().rfind("Importando Registro", 0), 0u);
    EXPECT_EQ(files.open, 0);
    EXPECT_FALSE(job.Busy());
}

} // namespace
} // namespace orv
