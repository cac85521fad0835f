#include "dictionary_support.h"
#include "holm/server/common/runtime/orvClock.h"
#include "holm/server/common/dictionary/orvDictionary.h"
#include "holm/server/common/dictionary/orvSync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace orv;
using namespace orv::test;

namespace {

std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "no error";
}

// A field list's library, full name, definition version, definition kind and list kind.
std::string Identity(const TORVCustomSymbolDefs& d)
{
    return d.libraryName + " " + d.fullName + " v" + std::to_string(d.definitionVersion) + " k" +
           std::to_string(d.definitionKind) + " " + std::to_string(d.kind);
}

std::vector<DictWriterInterface> Interfaces(int n, const char* prefix = "I")
{
    std::vector<DictWriterInterface> out;
    for (int k = 0; k < n; ++k) {
        static std::vector<std::string> names;
        names.push_back(prefix + std::to_string(k));
        out.push_back(SampleInterface("CAD", names.back().c_str()));
    }
    return out;
}

class DictionaryCache : public ::testing::Test {
protected:
    void SetUp() override { TORVInterfaces::Instance().SetPlatform(platform); }
    void TearDown() override { TORVInterfaces::Instance().SetPlatform(SystemDictionaryPlatform()); }
    TORVInterfaces& Cache() { return TORVInterfaces::Instance(); }

    MemoryPlatform platform;
};

} // namespace

TEST_F(DictionaryCache, LookupIgnoresCaseAndCopiesOutTheLists)
{
    DictWriterInterface banco = SampleInterface("TXT_BANCO", "TXT_BANCO");
    banco.output[0].def.referenceName = "CAD.CLIENTE";
    platform.Put("RALVENTO", Dictionary(24, {SampleInterface(), banco}));

    TORVSymbolDefs out("ralvento.txt_banco.txt_banco", 1);
    EXPECT_EQ(Identity(out), "RALVENTO RALVENTO.TXT_BANCO.TXT_BANCO v7 k2 1");
    ASSERT_EQ(out.Count(), 2);
    EXPECT_EQ(out.Field(0).referenceName, "RALVENTO.CAD.CLIENTE");
    EXPECT_EQ(out.Field(0).copied, 1);
    EXPECT_FALSE(out.modified);
    TORVSymbolDefs in("RALVENTO.CAD.CLIENTE", 0);
    EXPECT_EQ(in.Count(), 3);
    EXPECT_EQ(in.Field(0).group, &in.Group(0));
    TORVSymbolDefs none("RALVENTO.CAD.CLIENTE", 2);
    EXPECT_EQ(none.Count(), 0);

    // Copies outlive their dictionary.
    Cache().Clear();
    EXPECT_EQ(out.Field(1).name, "DATA");
    // Everything was read under the lock, released afterwards.
    EXPECT_EQ(platform.locks, 0);
    EXPECT_GE(platform.maxLocks, 1);
}

TEST_F(DictionaryCache, MissingInterfaceReportsTheCallersName)
{
    platform.Put("RALVENTO", Dictionary(24, {SampleInterface()}));
    EXPECT_EQ(ErrorOf([] { TORVSymbolDefs d("RALVENTO.Cad.Nada", 1); }), "Interface não encontrada:Cad.Nada");
    EXPECT_EQ(ErrorOf([] { TORVSymbolDefs d("RALVENTO", 1); }), "Interface não encontrada:.");
    EXPECT_EQ(Cache().ItemCount(), 1);
}

TEST_F(DictionaryCache, ResourceBeatsTheFile)
{
    platform.Put("RALVENTO", Dictionary(24, {SampleInterface("CAD", "ARQUIVO")}));
    platform.resources["RALVENTO"] = Dictionary(24, {SampleInterface("CAD", "RECURSO")});
    EXPECT_EQ(TORVSymbolDefs("RALVENTO.CAD.RECURSO", 1).Count(), 2);
    EXPECT_EQ(ErrorOf([] { TORVSymbolDefs d("RALVENTO.CAD.ARQUIVO", 1); }), "Interface não encontrada:CAD.ARQUIVO");
    EXPECT_TRUE(Cache().Item(0).FromResource());
    EXPECT_EQ(platform.opens, 0);
}

TEST_F(DictionaryCache, SixthLibraryEvictsTheSmallestAndFailuresAreNotKept)
{
    for (int k = 1; k <= 6; ++k)
        platform.Put("LIB" + std::to_string(k), Dictionary(24, Interfaces(k == 1 ? 2 : k == 2 ? 1 : k)));
    for (int k = 1; k <= 5; ++k)
        TORVSymbolDefs("LIB" + std::to_string(k) + ".CAD.I0", 1);
    ASSERT_EQ(Cache().ItemCount(), 5);
    TORVSymbolDefs("LIB6.CAD.I0", 1);
    ASSERT_EQ(Cache().ItemCount(), 5);
    std::vector<std::string> names;
    for (int k = 0; k < 5; ++k)
        names.push_back(Cache().Item(k).BaseName());
    EXPECT_EQ(names, (std::vector<std::string>{"LIB1", "LIB6", "LIB3", "LIB4", "LIB5"}));

    // Asked again, the evicted library reads its directory anew (a new open of its file).
    const int opens = platform.opens;
    TORVSymbolDefs("LIB2.CAD.I0", 1);
    EXPECT_GT(platform.opens, opens);
    EXPECT_EQ(Cache().LastItem()->BaseName(), "LIB2");

    // A corrupt library is not kept, and the cache stays as it was.
    platform.Put("BAD", "HLM24 garbage");
    names.clear();
    for (int k = 0; k < 5; ++k)
        names.push_back(Cache().Item(k).BaseName());
    EXPECT_EQ(ErrorOf([] { TORVSymbolDefs("BAD.CAD.I0", 1); }), kDictCorrupt);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(Cache().Item(k).BaseName(), names[k]);
}

TEST_F(DictionaryCache, MissingFileFailsAfterTheWaitingLadder)
{
    FakeClock clock;
    ClockScope scope(clock);
    EXPECT_EQ(ErrorOf([] { TORVSymbolDefs("NENHUMA.CAD.I0", 1); }), "Não foi possível abrir NENHUMA");
    // 10 s waiting for the file to appear, then a try a second until 30 s from the start.
    EXPECT_GE(clock.SleptMs(), 30000);
    EXPECT_LE(clock.SleptMs(), 32000);
    EXPECT_EQ(Cache().ItemCount(), 0);
}

TEST_F(DictionaryCache, ReplacedFileIsReadAnewBeforeOffsetsAreUsed)
{
    platform.Put("LIB", Dictionary(24, {SampleInterface("CAD", "A"), SampleInterface("CAD", "B")}));
    EXPECT_EQ(TORVSymbolDefs("LIB.CAD.B", 1).Count(), 2);

    // Between header and lists: a new file with other offsets (and a larger record first).
    DictWriterInterface big = SampleInterface("CAD", "A");
    big.longText = std::string(5000, 'x');
    {
        std::lock_guard guard(Cache().Mutex());
        TORVInterface& b = Cache().GetInterface("LIB.CAD.A");
        platform.Put("LIB", Dictionary(24, {SampleInterface("CAD", "B"), big}));
        EXPECT_EQ(b.OutputDefs().Count(), 2);
    }
    // The next lookup sees the new directory.
    DictWriterInterface c = SampleInterface("CAD", "C");
    c.output.pop_back();
    platform.Put("LIB", Dictionary(13, {c}));
    EXPECT_EQ(TORVSymbolDefs("LIB.CAD.C", 1).Count(), 1);
    EXPECT_EQ(Cache().Item(0).Version(), 13);

    // A file that vanished leaves the definitions already read usable, without waiting for it.
    platform.files.clear();
    EXPECT_EQ(TORVSymbolDefs("LIB.CAD.C", 1).Count(), 1);
}

TEST_F(DictionaryCache, FileChangedReloadsOnlyWhenTheDateMoved)
{
    platform.Put("LIB", Dictionary(24, {SampleInterface("CAD", "A")}));
    TORVSymbolDefs("LIB.CAD.A", 1);
    int reloads = 0;
    Cache().OnReload = [&](TORVInterfaceItem&) { ++reloads; };
    TORVInterfaceItem& item = Cache().Item(0);
    item.FileChanged(); // another file of the folder changed
    EXPECT_EQ(reloads, 0);
    platform.Put("LIB", Dictionary(24, {SampleInterface("CAD", "A"), SampleInterface("CAD", "B")}));
    item.FileChanged();
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(item.InterfaceCount(), 2);
    Cache().OnReload = nullptr;
}

namespace {

// Each registered entry: name as stored, hidden flag and record offset, in the listing's order.
std::vector<std::string> Listed(TORVInterfaceItem& item)
{
    std::vector<std::string> out;
    for (TORVInterface* i : item.Interfaces()) {
        out.push_back(i->Name() + " " + std::to_string(i->Hidden()) + " @" + std::to_string(i->RecordOffset()));
        EXPECT_FALSE(i->HeaderLoaded()) << i->Name();
    }
    return out;
}

// The same from the directory as the file holds it, in the listing's order.
std::vector<std::string> Directory(const std::string& bytes, const std::vector<std::string>& order)
{
    MemoryStream file(bytes);
    const DictDirectory dir = ReadDictDirectory(file);
    std::vector<std::string> out;
    for (const std::string& name : order)
        for (const DictEntry& e : dir.entries)
            if (e.name == name)
                out.push_back(e.name + " " + std::to_string(e.hidden) + " @" + std::to_string(e.offset));
    return out;
}

} // namespace

TEST_F(DictionaryCache, DirectoryEntriesAreListedByName)
{
    DictWriterInterface hidden = SampleInterface("CAD", "OCULTA");
    hidden.hiddenEntry = 1;
    const std::vector<DictWriterInterface> interfaces = {SampleInterface("cad", "cliente"), hidden,
                                                         SampleInterface("ARQ", "Z")};
    const struct {
        int32_t version;
        std::vector<std::string> order; // upper-case name order; hidden entries of v17+ left out
    } cases[] = {
        {16, {"ARQ.Z", "cad.cliente", "CAD.OCULTA"}},
        {17, {"ARQ.Z", "cad.cliente"}},
        {24, {"ARQ.Z", "cad.cliente"}},
        {8, {"ARQ.Z", "cad.cliente", "CAD.OCULTA"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Cache().Clear();
        const std::string bytes = Dictionary(c.version, interfaces);
        platform.Put("LIB", bytes);
        TORVInterfaceItem& item = Cache().InternalGetItem("LIB");
        const std::vector<std::string> listed = Listed(item);
        EXPECT_EQ(listed, Directory(bytes, c.order));
        EXPECT_EQ(listed.size(), c.order.size());
        EXPECT_EQ(item.InterfaceCount(), static_cast<int32_t>(c.order.size()));
    }

    // A replaced file is listed from its new directory; an empty one lists nothing.
    const std::string replaced = Dictionary(24, {SampleInterface("NOVO", "A")});
    platform.Put("LIB", replaced);
    EXPECT_EQ(Listed(Cache().Item(0)), Directory(replaced, {"NOVO.A"}));
    platform.Put("LIB", "");
    EXPECT_EQ(Listed(Cache().Item(0)), std::vector<std::string>{});
}

TEST_F(DictionaryCache, LinkedDefinitionsTakeTheInterfacesNames)
{
    platform.Put("RALVENTO", Dictionary(24, {SampleInterface()}));
    std::lock_guard guard(Cache().Mutex());
    TORVInterface& iface = Cache().GetInterface("ralvento.cad.cliente");
    TORVSymbolDefs linked(iface, 1);
    EXPECT_EQ(linked.Interface(), &iface);
    EXPECT_EQ(Identity(linked), "RALVENTO RALVENTO.CAD.CLIENTE v7 k2 1");
    EXPECT_EQ(linked.Count(), 0);

    // A copy takes the names from the interface, not from the list's stored values, and is not
    // linked; so are definitions made by name.
    linked.fullName = "OUTRA.COISA.QUALQUER";
    linked.definitionVersion = 99;
    TORVSymbolDefs copy;
    copy.Assign(linked);
    EXPECT_EQ(Identity(copy), "RALVENTO RALVENTO.CAD.CLIENTE v7 k2 1");
    EXPECT_EQ(copy.Interface(), nullptr);
    EXPECT_EQ(iface.OutputDefs().Interface(), &iface);
    EXPECT_EQ(TORVSymbolDefs("RALVENTO.CAD.CLIENTE", 1).Interface(), nullptr);
}

TEST_F(DictionaryCache, RenameReKeysTheInterfaceInItsDictionary)
{
    platform.Put("LIB", Dictionary(24, {SampleInterface("CAD", "A"), SampleInterface("CAD", "B")}));
    std::lock_guard guard(Cache().Mutex());
    TORVInterface& a = Cache().GetInterface("LIB.CAD.A");
    a.Rename("NOVO.NOME");
    EXPECT_EQ(&Cache().GetInterface("lib.novo.nome"), &a);
    EXPECT_EQ(ErrorOf([&] { Cache().GetInterface("LIB.CAD.A"); }), "Interface não encontrada:CAD.A");
    const TORVSymbolDefs renamed("LIB.NOVO.NOME", 1);
    EXPECT_EQ(renamed.fullName, "LIB.NOVO.NOME");
    EXPECT_EQ(renamed.Count(), 2); // its record in the file is still the one it was read from

    // A change of case keeps the entry; a name another interface has raises and changes nothing.
    a.Rename("novo.nome");
    EXPECT_EQ(&Cache().GetInterface("LIB.NOVO.NOME"), &a);
    EXPECT_EQ(ErrorOf([&] { a.Rename("cad.b"); }), "Duplicated item: cad.b");
    EXPECT_EQ(a.Name(), "novo.nome");
    EXPECT_EQ(&Cache().GetInterface("LIB.CAD.B").Owner(), &Cache().Item(0));
    EXPECT_EQ(Cache().Item(0).InterfaceCount(), 2);
}

TEST_F(DictionaryCache, AddedFieldsHoldTheInterfaceInMemory)
{
    platform.Put("LIB", Dictionary(24, {SampleInterface("CAD", "A"), SampleInterface("CAD", "B")}));
    std::lock_guard guard(Cache().Mutex());
    TORVInterface& a = Cache().GetInterface("LIB.CAD.A");
    EXPECT_FALSE(a.HeldInMemory());
    EXPECT_FALSE(a.Modified());
    // The list reader adds every field it reads through them.
    EXPECT_EQ(a.OutputDefs().Count(), 2);
    EXPECT_TRUE(a.HeldInMemory());
    EXPECT_TRUE(a.Modified());
    EXPECT_EQ(a.Header().outputCount, 2);
    EXPECT_FALSE(a.OutputDefs().modified);

    TORVSymbolDef& extra = a.AddOutputField();
    extra.name = "EXTRA";
    extra.type = 'N';
    EXPECT_EQ(extra.owner, &a.OutputDefs());
    EXPECT_EQ(extra.kind, 1);
    EXPECT_EQ(a.Header().outputCount, 3);
    TORVSymbolDef& in = a.AddInputField(std::make_unique<TORVSymbolDef>(nullptr, 0));
    in.name = "ENTRADA";
    EXPECT_EQ(in.owner, &a.InputDefs());
    EXPECT_EQ(a.InputDefs().Count(), 4);
    EXPECT_EQ(a.Header().outputCount, 3);

    // An interface given a field before its lists were read keeps only what it was given.
    TORVInterface& b = Cache().GetInterface("LIB.CAD.B");
    b.AddOutputField().name = "SO";
    ASSERT_EQ(b.OutputDefs().Count(), 1);
    EXPECT_EQ(b.OutputDefs().Field(0).name, "SO");
    EXPECT_EQ(b.InputDefs().Count(), 0);

    // Held in memory, the lists are never read from the file again, even when it is gone.
    platform.files.clear();
    const TORVSymbolDefs copy("LIB.CAD.A", 1);
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.IndexOf("extra"), 2);
}

TEST(SystemDictionary, RalventoHasBothInterfaces)
{
#ifndef ORV_RALVENTO_DICTIONARY
    GTEST_SKIP() << "no generated dictionary in this build";
#else
    MemoryPlatform platform;
    platform.Put("RALVENTO", ReadFileBytes(ORV_RALVENTO_DICTIONARY));
    TORVInterfaces cache(platform);
    std::lock_guard guard(cache.Mutex());
    const struct {
        const char* name;
        std::vector<std::string> fields;
    } expected[] = {
        {"RALVENTO.TXT_BANCO.TXT_BANCO", {"TIPO_REGISTRO", "COD_BANCO", "NOME_BANCO", "CEP_INI", "CEP_FIM"}},
        {"RALVENTO.PROCESSAMENTOS.FIXUPDATES", {"COD_BANCO", "START_CEP", "END_CEP", "CLEAR"}},
    };
    for (const auto& e : expected) {
        TORVInterface& i = cache.GetInterface(e.name);
        for (TORVCustomSymbolDefs* list : {&i.InputDefs(), &i.OutputDefs()}) {
            std::vector<std::string> names;
            for (int32_t k = 0; k < list->Count(); ++k)
                names.push_back(list->Field(k).name);
            EXPECT_EQ(names, e.fields) << e.name;
            EXPECT_EQ(list->fullName, e.name);
        }
    }
    const TORVCustomSymbolDefs& fix = cache.GetInterface("RALVENTO.PROCESSAMENTOS.FIXUPDATES").OutputDefs();
    EXPECT_EQ(fix.Field(fix.IndexOf("CLEAR")).type, 'B');
    EXPECT_EQ(fix.Field(fix.IndexOf("START_CEP")).size, 8);
#endif
}

TEST(FileWatcher, ChangesReachTheMainThreadOnlyWhenItServesThem)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("orv_watch_test" + std::to_string(std::random_device{}()) + ".orv"))
            .string();
    WriteFileBytes(path, "one");
    const auto mainThread = std::this_thread::get_id();
    std::atomic<int> changes{0};
    TFileWatcher watcher(path, [&] {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        ++changes;
    });
    // The watcher takes the file's first stamp on its own thread, at a time of its own: rewrite
    // (a new size each time) until a change comes through. None comes while nobody serves.
    for (int round = 0; changes == 0 && round < 100; ++round) {
        WriteFileBytes(path, std::string(static_cast<size_t>(round) + 4, 'x'));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(changes, 0); // noticed or not, it waits for the main thread
        WaitServingSync([&] { return changes > 0; }, 300);
    }
    ASSERT_GT(changes, 0);

    const int served = changes;
    WriteFileBytes(path, "third, longer");
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // most often noticed by now
    // The watcher may be waiting for the main thread: Stop serves it, so the thread ends instead
    // of being left blocked once Stop's wait is over.
    watcher.Stop();
    EXPECT_FALSE(CheckSynchronize()) << "a notice still waits for the main thread";
    EXPECT_EQ(changes, served); // the notice still waiting when Stop began was dropped
    std::filesystem::remove(path);
}

TEST(FileWatcher, SynchronizedFailuresReachTheWorker)
{
    InitMainThreadSync();
    std::string caught;
    std::thread worker([&] {
        try {
            Synchronize([] { throw Exception("boom"); });
        } catch (const Exception& e) {
            caught = e.Message();
        }
    });
    EXPECT_TRUE(WaitServingSync([&] { return !caught.empty(); }, 5000));
    worker.join();
    EXPECT_EQ(caught, "boom");
}
