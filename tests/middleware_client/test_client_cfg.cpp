// Client settings: the registry layer, the ini layer over it, and the values the runtime sees.
#include "middleware_client/orvClientCfg.h"

#include "holm/server/common/runtime/orvClasses.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#endif

using orv::ClientSettings;
using orv::IniSettings;

namespace {

// One row of the merge table: the registry and ini layers given as ini text, and the five values
// the merge must produce from them.
struct MergeCase {
    const char* name;
    // The registry layer is built by IniSettings from this text too, so a row can fake a registry
    // key without touching the real one.
    const char* registry; // as an ini text; nullptr = no registry key
    const char* ini;      // nullptr = no orvclient.ini
    bool debug;
    const char* forceAddress;
    bool requestCompression;
    int32_t timeout;
    int32_t userTimeout;
};

// Each row is traced against the fixed defaults 600000 for TIMEOUT and 1800000 for USERTIMEOUT. In
// IniOverridesOnlyWhatItHas, the registry's TIMEOUT=1234 loses to the ini's 5000, while DEBUG,
// FORCEADDRESS and REQUESTCOMPRESSION come from the registry. USERTIMEOUT is in neither layer, so
// it stays 1800000. In TimeoutNotAboveZeroMeansTheDefault, the registry's 0 and the ini's -5 (read
// through a lowercase section and key) both fall back to 600000. The hex row expects "$10" to read
// as 16 and "0x20" as 32.
const MergeCase mergeCases[] = {
    {"NothingGivesTheDefaults", nullptr, nullptr, false, "", false, 600000, 1800000},
    {"IniOverridesOnlyWhatItHas", "[CLIENT]\nDEBUG=1\nFORCEADDRESS=a;b\nTIMEOUT=1234\nREQUESTCOMPRESSION=1\n",
     "[CLIENT]\nTIMEOUT=5000\n", true, "a;b", true, 5000, 1800000},
    {"AnyNonZeroNumberIsTrue", "[CLIENT]\nDEBUG=2\nREQUESTCOMPRESSION=-1\n", nullptr, true, "", true, 600000, 1800000},
    {"IniZeroTurnsARegistryFlagOff", "[CLIENT]\nDEBUG=1\n", "[CLIENT]\nDEBUG=0\n", false, "", false, 600000, 1800000},
    {"UserTimeoutZeroMeansTheDefault", "[CLIENT]\nUSERTIMEOUT=0\n", nullptr, false, "", false, 600000, 1800000},
    {"UserTimeoutIsKept", nullptr, "[CLIENT]\nUSERTIMEOUT=42\n", false, "", false, 600000, 42},
    {"TimeoutNotAboveZeroMeansTheDefault", "[CLIENT]\nTIMEOUT=0\n", "[client]\ntimeout=-5\n", false, "", false, 600000,
     1800000},
    {"TextWhereANumberBelongsKeepsTheLayerBelow", "[CLIENT]\nTIMEOUT=1234\n", "[CLIENT]\nTIMEOUT=soon\nDEBUG=\n", false,
     "", false, 1234, 1800000},
    {"EmptyIniAddressClearsTheRegistryOne", "[CLIENT]\nFORCEADDRESS=10.0.0.1\n", "[CLIENT]\nFORCEADDRESS=\n", false, "",
     false, 600000, 1800000},
    {"HexNumbersAsTheSystemReadsThem", nullptr, "[CLIENT]\nTIMEOUT=$10\nUSERTIMEOUT=0x20\n", false, "", false, 16, 32},
};

// Makes gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class ClientCfgMerge : public ::testing::TestWithParam<MergeCase> {};

} // namespace

TEST_P(ClientCfgMerge, LayersOverTheDefaults)
{
    const MergeCase& c = GetParam();
    // A layer whose text is nullptr stays empty, so MergeClientSettings receives a null pointer
    // for it rather than an empty layer.
    std::unique_ptr<IniSettings> registry, ini;
    if (c.registry)
        registry = std::make_unique<IniSettings>(c.registry);
    if (c.ini)
        ini = std::make_unique<IniSettings>(c.ini);
    // The registry is passed as the lower layer and the ini as the upper one; each value comes
    // from the highest layer that has a usable entry, else from the default.
    ClientSettings s = orv::MergeClientSettings(registry.get(), ini.get());
    EXPECT_EQ(s.debug, c.debug);
    EXPECT_EQ(s.forceAddress, c.forceAddress);
    EXPECT_EQ(s.requestCompression, c.requestCompression);
    EXPECT_EQ(s.timeout, c.timeout);
    EXPECT_EQ(s.userTimeout, c.userTimeout);
}

// Each case is named after MergeCase::name, so these names must stay plain identifiers for gtest.
INSTANTIATE_TEST_SUITE_P(Wire, ClientCfgMerge, ::testing::ValuesIn(mergeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The text packs every parsing rule into one input: CRLF line ends, a ';' comment, a section name
// that is padded and mixed-case, padded keys and values, a quoted value holding ';', a repeated
// key, a line without '=', and keys under [OTHER] and [CLIENT2] that must be ignored.
TEST(ClientCfgIni, ReadsOnlySectionClientAsTheSystemWritesIt)
{
    IniSettings ini("; comment\r\n[OTHER]\r\nTIMEOUT=1\r\n[ Client ]\r\n  Timeout = 77 \r\nforceaddress=\"x; y\"\r\n"
                    "TIMEOUT=88\r\nnoequals\r\n[CLIENT2]\r\nDEBUG=1\r\n");
    EXPECT_EQ(ini.ReadText("TIMEOUT"), "77") << "the first occurrence counts";
    EXPECT_EQ(ini.ReadText("FORCEADDRESS"), "x; y");
    // DEBUG exists only under [CLIENT2], which must not count as [CLIENT].
    EXPECT_EQ(ini.ReadText("DEBUG"), std::nullopt);
    EXPECT_EQ(ini.ReadNumber("TIMEOUT"), 77);
    // 99999999999 does not fit an int32_t, so ReadNumber reports no value instead of wrapping.
    EXPECT_EQ(IniSettings("[CLIENT]\nTIMEOUT=99999999999\n").ReadNumber("TIMEOUT"), std::nullopt);
}

TEST(ClientCfgIni, FileBesideTheProgramIsOptional)
{
    namespace fs = std::filesystem;
    // The random seed and the low 16 bits of a stack address are put into the folder name so that
    // separate runs don't share a folder.
    fs::path folder =
        fs::temp_directory_path() / ("orvcfg-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                     "-" + std::to_string(reinterpret_cast<uintptr_t>(&folder) & 0xFFFF));
    fs::create_directories(folder);
    // With no orvclient.ini in the folder, OpenIniSettings gives nullptr rather than an empty
    // layer.
    EXPECT_EQ(orv::OpenIniSettings(folder.string()), nullptr);
    orv::WriteFileBytes((folder / "orvclient.ini").string(), "[CLIENT]\nTIMEOUT=5000\n");
    auto ini = orv::OpenIniSettings(folder.string());
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(ini->ReadNumber("TIMEOUT"), 5000);
    fs::remove_all(folder);
}

// TorvClientCfg holds process-wide values. With nothing configured it must report the defaults,
// and Set replaces the whole ClientSettings at once.
TEST(ClientCfg, ProgramSeesTheDefaultsWithNothingConfiguredAndTestsCanReplaceThem)
{
    EXPECT_EQ(orv::TorvClientCfg::Timeout(), 600000);
    EXPECT_EQ(orv::TorvClientCfg::UserTimeout(), 1800000);
    EXPECT_EQ(orv::TorvClientCfg::ForceAddress(), "");
    ClientSettings changed;
    changed.forceAddress = "127.0.0.1:1";
    orv::TorvClientCfg::Set(changed);
    EXPECT_EQ(orv::TorvClientCfg::ForceAddress(), "127.0.0.1:1");
    // Puts back a default-constructed ClientSettings so that later tests in the process start from
    // the defaults again.
    orv::TorvClientCfg::Set(ClientSettings{});
}

#ifdef _WIN32

namespace {

// A key of its own under HKCU\SOFTWARE\KESTRAL, removed again, so the real one stays untouched.
class ScratchKey {
public:
    // The process id keeps concurrent test processes on separate keys. RegCreateKeyExA also
    // creates the parent key on the way to CLIENT.
    ScratchKey() : path_("SOFTWARE\\KESTRAL\\HOLMTEST" + std::to_string(GetCurrentProcessId()))
    {
        RegCreateKeyExA(HKEY_CURRENT_USER, (path_ + "\\CLIENT").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &client_, nullptr);
    }
    ~ScratchKey()
    {
        // The handle is closed first. RegDeleteKeyA refuses a key that still has subkeys, so
        // CLIENT has to go before its parent.
        RegCloseKey(client_);
        RegDeleteKeyA(HKEY_CURRENT_USER, (path_ + "\\CLIENT").c_str());
        RegDeleteKeyA(HKEY_CURRENT_USER, path_.c_str());
    }
    void Dword(const char* name, DWORD value)
    {
        // Stores a REG_DWORD, which is 4 bytes, to cover the binary form of a numeric setting.
        RegSetValueExA(client_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    void Text(const char* name, const std::string& value)
    {
        // The REG_SZ size counts the terminating null, hence the +1.
        RegSetValueExA(client_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    HKEY client_ = nullptr;
};

} // namespace

// With no argument, OpenRegistrySettings opens the default key under HKEY_CURRENT_USER and creates
// it when it is absent.
TEST(ClientCfgRegistry, OpeningCreatesTheKey)
{
    auto registry = orv::OpenRegistrySettings();
    ASSERT_NE(registry, nullptr);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\KESTRAL\\HOLM", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Numbers are accepted both as a DWORD and as decimal text. The text "yes" leaves
// REQUESTCOMPRESSION at false, and a USERTIMEOUT of 0 gives 1800000. The ini layered over it then
// replaces only TIMEOUT.
TEST(ClientCfgRegistry, NumbersAsDwordOrTextAndTheIniOverIt)
{
    ScratchKey scratch;
    scratch.Dword("TIMEOUT", 1234);
    scratch.Text("DEBUG", "2");
    scratch.Text("REQUESTCOMPRESSION", "yes"); // not a number: the default
    scratch.Text("FORCEADDRESS", "127.0.0.1:7001;127.0.0.1:7002");
    scratch.Dword("USERTIMEOUT", 0);
    auto registry = orv::OpenRegistrySettings(scratch.Path());
    ClientSettings s = orv::MergeClientSettings(registry.get(), nullptr);
    EXPECT_EQ(s.timeout, 1234);
    EXPECT_TRUE(s.debug);
    EXPECT_FALSE(s.requestCompression);
    EXPECT_EQ(s.forceAddress, "127.0.0.1:7001;127.0.0.1:7002");
    EXPECT_EQ(s.userTimeout, 1800000);

    IniSettings ini("[CLIENT]\nTIMEOUT=5000\n");
    s = orv::MergeClientSettings(registry.get(), &ini);
    EXPECT_EQ(s.timeout, 5000);
    EXPECT_EQ(s.forceAddress, "127.0.0.1:7001;127.0.0.1:7002");
}

#endif
