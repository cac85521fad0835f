/*
 * Tests the options stream format: the scrambled string encoding, the exact bytes written for
 * default options, a randomised write and read of every field, and how reading treats short or bad
 * data. A string is written as a 4-byte little-endian count followed by its bytes XORed with 0xA7,
 * which Count and Xored rebuild on their own to check against. Reads go through ByteReader, whose
 * Ok tells whether the data ran short and Left how many bytes remain.
 */
#include "crash_report/options/OptionsStream.h"
#include "crash_report/options/ScrambledString.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

using namespace scryer;

namespace {

// Upper-case hex pairs joined by single spaces, no trailing space; "Ab" gives "41 62". The 4-byte
// buffer holds two digits, the space and the terminator.
std::string Hex(std::string_view bytes)
{
    std::string out;
    char two[4];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02X ", c);
        out += two;
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

std::string Scrambled(std::string_view text)
{
    std::string out;
    ByteWriter writer(out);
    WriteScrambledString(writer, text);
    return out;
}

std::string Xored(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(c ^ 0xA7);
    return out;
}

// Little-endian 32-bit count: Count(2) is 02 00 00 00.
std::string Count(uint32_t n)
{
    return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                       static_cast<char>(n >> 24)};
}

} // namespace

TEST(ScrambledString, TrailingLineBreakAndXor)
{
    // stored is what the write keeps: CR LF at the very end is dropped only when it is the text's
    // first CR LF, so "x\r\n" keeps "x" while "a\r\nb\r\n" stays whole.
    struct Row {
        std::string text;
        std::string stored; // before XOR
    } rows[] = {
        {"\r\n", ""},       {"x\r\n", "x"},
        {"\r\nx", "\r\nx"}, {"a\r\nb\r\n", "a\r\nb\r\n"}, // its first CR LF is not at the end
        {"\n", "\n"},       {"", ""},
        {"Abc", "Abc"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Scrambled(row.text), Count(static_cast<uint32_t>(row.stored.size())) + Xored(row.stored))
            << Hex(row.text);
        std::string bytes = Scrambled(row.text);
        ByteReader reader(bytes);
        EXPECT_EQ(ReadScrambledString(reader), row.stored);
        EXPECT_TRUE(reader.Ok());
        EXPECT_EQ(reader.Left(), 0u);
    }
    // Worked example: count 2, then 'A' 0x41 ^ 0xA7 = 0xE6 and 'b' 0x62 ^ 0xA7 = 0xC5.
    EXPECT_EQ(Hex(Scrambled("Ab")), "02 00 00 00 E6 C5");
}

TEST(ScrambledString, CountsAreBoundedByTheBytes)
{
    // A count of 0xFFFFFFFF reads as an empty string, uses only the count and leaves the reader Ok
    // with the 4 bytes "rest"; a count above the bytes left, 0x7FFFFFFF before 3 bytes or 2 before
    // none, fails the reader.
    std::string negative = Count(0xFFFFFFFF) + "rest";
    ByteReader r1(negative);
    EXPECT_EQ(ReadScrambledString(r1), "");
    EXPECT_TRUE(r1.Ok());
    EXPECT_EQ(r1.Left(), 4u);
    std::string huge = Count(0x7FFFFFFF) + "abc";
    ByteReader r2(huge);
    EXPECT_EQ(ReadScrambledString(r2), "");
    EXPECT_FALSE(r2.Ok());
    std::string cut = Count(2);
    ByteReader r3(cut);
    ReadScrambledString(r3);
    EXPECT_FALSE(r3.Ok());
}

TEST(OptionsStream, GoldenBytesOfTheDefaults)
{
    TScryerModuleOptions options;
    std::string bytes;
    options.WriteToStream(bytes);
    // The first 11 bytes of the default stream, ahead of the scrambled sender.
    std::string head = Hex(std::string_view(bytes).substr(0, 11));
    EXPECT_EQ(head, "00 01 30 00 01 00 00 3C 00 00 00");
    size_t at = 11;
    std::string sender = Scrambled(kDefaultSmtpSender);
    EXPECT_EQ(bytes.substr(at, sender.size()), sender);
    at += sender.size();
    // SmtpServer .. HtmlTemplate's count.
    const char* middle =
        "00 00 00 00 19 00 00 00 00 00 00 00 00 00 02 20 00 00 00 03 00 00 00 00 00 00 00 00 00 00 00 00 "
        "FF FF FF FF FF FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
        "51 00 8F 01 00 00 00 00 00 00 00 00 2B 01 00 00";
    // Each byte takes "XX " in the hex text, less the final space, so (length + 1) / 3 is the byte
    // count.
    size_t middleSize = (std::string(middle).size() + 1) / 3;
    EXPECT_EQ(Hex(std::string_view(bytes).substr(at, middleSize)), middle);
    at += middleSize;
    // Compared without its count, since the middle block already ended with it: 2B 01 00 00 is
    // 299.
    EXPECT_EQ(bytes.substr(at, 299), Xored(kDefaultHtmlTemplate));
    at += 299;
    // StackOptions .. the filter count and an empty MailBodyText.
    const char* tail = "0F 58 00 1E 02 0A 00 00 00 01 00 00 00 01 02 00 00 00 00 00 00 00 00 00 00 00 00 90 1F "
                       "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                       "00 00 00 00 00 00 00 00";
    size_t tailSize = (std::string(tail).size() + 1) / 3;
    EXPECT_EQ(Hex(std::string_view(bytes).substr(at, tailSize)), tail);
    at += tailSize;
    // The texts follow in index order, each scrambled, and the stream ends with the scrambled
    // language name.
    for (int i = 0; i < kTextCount; ++i) {
        std::string text = Scrambled(DefaultTexts[i]);
        ASSERT_EQ(bytes.substr(at, text.size()), text) << i;
        at += text.size();
    }
    EXPECT_EQ(bytes.substr(at), Scrambled("English"));
}

namespace {

std::string RandomText(std::mt19937& random)
{
    // The alphabet holds CR, LF, a control byte, a high byte and a space, so the XOR and the
    // trailing CR LF rule both get exercised.
    static const char kChars[] = "ab%\r\n\x01\xE9Z ";
    std::string text(random() % 12, ' ');
    for (char& c : text)
        c = kChars[random() % (sizeof kChars - 1)];
    // find returns the first CR LF; when that sits at the end, the write would drop it, so the
    // last LF becomes 'x' to keep the round trip exact.
    if (text.size() > 1 && text.find("\r\n") == text.size() - 2)
        text.back() = 'x'; // a lone trailing CR LF does not survive the write, by design
    return text;
}

template <typename T> void Randomize(std::mt19937& random, T& value) { value = static_cast<T>(random()); }
void Randomize(std::mt19937& random, std::string& value) { value = RandomText(random); }
void Randomize(std::mt19937& random, ShownFieldSet& value)
{
    // Two draws make 64 bits, masked to kAllShownFields.
    value.bits = ((uint64_t(random()) << 32) | random()) & kAllShownFields;
}
template <OptionBit E> void Randomize(std::mt19937& random, OptionSet<E>& value)
{
    value = OptionSet<E>::FromBits(static_cast<typename OptionSet<E>::Stored>(random()));
}

} // namespace

TEST(OptionsStream, RandomisedRoundTripOfEveryStreamedField)
{
    // Fixed seed, so every run draws the same 50 rounds and a failing round repeats.
    std::mt19937 random(6014);
    for (int round = 0; round < 50; ++round) {
        OptionsStreamContent content;
        ScryerOptionValues& v = content.values;
// The macro expands once for each field listed in SCRYER_OPTION_FIELDS, so a newly listed field is
// randomised without editing this test.
#define SCRYER_RANDOM_FIELD(type, name, value, setter) Randomize(random, v.name);
        SCRYER_OPTION_FIELDS(SCRYER_RANDOM_FIELD)
#undef SCRYER_RANDOM_FIELD
        for (std::string& text : v.Texts)
            text = RandomText(random);
        // Zero to three filters per round, each with every field random.
        for (unsigned n = random() % 4; n > 0; --n) {
            TScryerExceptionFilter f;
            Randomize(random, f.Active);
            f.ExceptionClass = RandomText(random);
            f.MessageText = RandomText(random);
            Randomize(random, f.KindCondition);
            Randomize(random, f.DialogChoice);
            Randomize(random, f.HandlingChoice);
            Randomize(random, f.Action);
            content.filters.push_back(f);
        }
        std::string bytes;
        ByteWriter writer(bytes);
        WriteOptionsStream(writer, content);
        OptionsStreamContent back;
        ByteReader reader(bytes);
        ASSERT_TRUE(ReadOptionsStream(reader, kLibraryVersion, back));
        // The read must consume every byte the write produced.
        EXPECT_EQ(reader.Left(), 0u);
        ASSERT_TRUE(back.values == v) << round;
        ASSERT_TRUE(back.filters == content.filters) << round;
    }
}

// A stored 0 for the reports kept reads back as the setter would have stored it.
TEST(OptionsStream, ErrorsToKeepZeroReadsBackAsOne)
{
    OptionsStreamContent content;
    // A stored 0 reads back as 1, while 1, -1 and 7 come back unchanged.
    for (int32_t stored : {0, 1, -1, 7}) {
        content.values.ErrorsToKeep = stored;
        std::string bytes;
        ByteWriter writer(bytes);
        WriteOptionsStream(writer, content);
        TScryerModuleOptions options;
        ASSERT_TRUE(options.ReadFromStream(bytes, kLibraryVersion));
        EXPECT_EQ(options.ErrorsToKeep(), stored == 0 ? 1 : stored) << stored;
    }
}

TEST(OptionsStream, AReadFailureLeavesTheOptionsUntouched)
{
    TScryerModuleOptions source;
    source.SetSmtpServer("mail.example");
    source.Filters().Add(TScryerExceptionFilter{1, "EAbort", "", 0, 0, 2, 0});
    std::string bytes;
    source.WriteToStream(bytes);

    TScryerModuleOptions target;
    target.SetLogFolder("keep");
    target.Filters().Add(TScryerExceptionFilter{1, "EKeep", "", 0, 0, 2, 0});
    // Cuts at 0, 5, half and one byte short of the full stream must all fail.
    for (size_t cut : {size_t(0), size_t(5), bytes.size() / 2, bytes.size() - 1}) {
        EXPECT_FALSE(target.ReadFromStream(std::string_view(bytes).substr(0, cut), kLibraryVersion)) << cut;
        // After each failed read the earlier folder and the single filter remain and SmtpServer
        // stays empty; only the full stream replaces them.
        EXPECT_EQ(target.LogFolder(), "keep");
        EXPECT_EQ(target.SmtpServer(), "");
        ASSERT_EQ(target.Filters().Count(), 1);
        EXPECT_EQ(target.Filters().Item(0).ExceptionClass, "EKeep");
    }
    EXPECT_TRUE(target.ReadFromStream(bytes, kLibraryVersion));
    EXPECT_EQ(target.SmtpServer(), "mail.example");
    EXPECT_EQ(target.Filters().Item(0).ExceptionClass, "EAbort");
}

TEST(OptionsStream, FilterCountsMustFitTheBytes)
{
    std::vector<TScryerExceptionFilter> filters;
    for (uint32_t count : {0xFFFFFFFFu, 0x7FFFFFFFu, 3u}) {
        // Twenty zero bytes follow each count, too few for three filters and far too few for the
        // huge counts, so each read must fail.
        std::string bytes = Count(count) + std::string(20, '\0');
        ByteReader reader(bytes);
        EXPECT_FALSE(ReadFilterList(reader, true, filters)) << count;
    }
    std::string one;
    ByteWriter writer(one);
    // One filter written and read back must compare equal in every field.
    WriteFilterList(writer, {TScryerExceptionFilter{0, "E", "m", 1, 4, 1, 2}});
    ByteReader reader(one);
    ASSERT_TRUE(ReadFilterList(reader, true, filters));
    EXPECT_TRUE(filters.at(0) == (TScryerExceptionFilter{0, "E", "m", 1, 4, 1, 2}));
}
