// Streams of the older layouts, made by a fixture writer that follows each layout's field order.
#include "crash_report/options/OptionsStream.h"
#include "crash_report/options/ScrambledString.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace scryer;

namespace {

// Fixture for one older layout. The version picks which fields Write emits; the other members are
// the values the tests vary, and some tests rely on their defaults, such as sendBits 1, 0, 1 and
// sendOptions 0x2FF.
struct Legacy {
    explicit Legacy(int layout) : version(layout) {}
    int version;
    uint8_t dialogByte = 0;
    uint8_t sendBits[3] = {1, 0, 1}; // 0x04, 0x10, 0x01
    uint8_t initialTab = 1;
    uint8_t dialogOption40 = 1;
    int32_t freezeLimit = 45;
    std::string freezeMessage;
    std::string smtpServer;
    uint8_t terminateAction = 1;
    uint8_t terminateByte = 1;
    uint8_t mailDelivery = 0;
    uint64_t shownFields = 0;
    uint16_t sendOptions = 0x2FF;
    uint8_t dialogOptions = 0x7F;
    std::vector<std::pair<std::string, std::string>> filters;
};

// Marks each stored text with its own index, e.g. index 25 becomes "T25", so a read can tell a
// stored text from its default.
std::string Text(int index) { return "T" + std::to_string(index); }

// Emits the stream in the given layout's field order and uses fixed values for the fields no test
// varies. Each version threshold below must match where the reader starts or stops expecting that
// field, or every later field is read out of place.
std::string Write(const Legacy& f)
{
    const int v = f.version;
    std::string s;
    ByteWriter w(s);
    auto str = [&w](const std::string& text) { WriteScrambledString(w, text); };
    w.U8(1);    // reserved
    w.U8(0);    // UseFilters
    w.U8(0x3F); // ReportSections
    // Only layouts before 500 carry the dialog byte; at 500 DialogStyle keeps its default of 2.
    if (v < 500)
        w.U8(f.dialogByte);
    w.U8(1); // AppendLastLogs
    // Only 450 to 499 store the send bits as three separate bytes; 500 stores the send options as
    // one U16 further down.
    if (v >= 450 && v < 500)
        for (uint8_t bit : f.sendBits)
            w.U8(bit);
    if (v > 400) {
        w.U8(0); // WriteLog
        w.U8(f.initialTab);
    }
    // Layouts 403 to 499 carry one extra dialog-option byte; FieldConversions expects its value 1
    // to lift DialogOptions from 0x18F to 0x1CF.
    if (v > 402 && v < 500)
        w.U8(f.dialogOption40);
    // The freeze settings appear from 420 and the sender address from 450.
    if (v >= 420) {
        w.U8(1); // FreezeCheck
        w.I32(f.freezeLimit);
        str(f.freezeMessage);
        if (v >= 450)
            str("sender@x");
    }
    str(f.smtpServer);
    if (v >= 450)
        w.U16(2525);
    if (v > 420) {
        str("login");
        str("secret");
        w.U8(f.terminateAction);
    }
    w.U8(f.terminateByte);
    w.I32(7); // ErrorsToKeep
    w.I32(4); // ErrorsBeforeTerminateButton
    str("to@x");
    str("subject");
    w.U8(f.mailDelivery);
    // Shown fields take four bytes before 500 and five from 500, low byte first, e.g. 0x8000000001
    // is written as 01 00 00 00 80.
    for (int i = 0; i < (v < 500 ? 4 : 5); ++i)
        w.U8(static_cast<uint8_t>(f.shownFields >> (8 * i)));
    // Layouts before 450 hold one more byte here, which the reader must consume and discard.
    if (v < 450)
        w.U8(0x5A); // dropped
    str("C:\\logs");
    // The 500 layout adds the web block and the flag fields written whole; FieldConversions traces
    // their values, e.g. sendOptions 0x2FF reads back as 0xFF.
    if (v >= 500) {
        w.U8(3);
        str("http://w");
        str("wl");
        str("wp");
        w.U32(81);
        str("extra");
        w.U16(f.sendOptions);
        w.U8(f.dialogOptions);
        w.I32(9);
        str("support");
        str("<h>");
        w.U8(0x03); // StackOptions
        w.U8(0x41); // HandlingOptions
        w.U8(1);
        w.I32(5);
        w.I32(2);
    }
    // The count goes before the pairs, so an empty list is a lone zero.
    w.I32(static_cast<int32_t>(f.filters.size()));
    for (auto& [className, message] : f.filters) {
        str(className);
        str(message);
    }
    str("body");
    // A string is written before index 68 in every layout and must be skipped. After it come only
    // the texts that LegacyLayoutHoldsText picks for this version, so the reader and that
    // predicate must agree on every index.
    for (int i = 0; i < kTextCount; ++i) {
        if (i == 68)
            str("obsolete");
        if (LegacyLayoutHoldsText(i, static_cast<uint16_t>(v)))
            str(Text(i));
    }
    return s;
}

// Writes the fixture and reads it into options. The test fails, naming the layout, if the read is
// rejected.
void Read(const Legacy& fixture, TScryerModuleOptions& options)
{
    std::string bytes = Write(fixture);
    ASSERT_TRUE(options.ReadFromStream(bytes, static_cast<uint16_t>(fixture.version))) << fixture.version;
    // Every byte is consumed: one short stream fails.
    TScryerModuleOptions shortOne;
    EXPECT_FALSE(shortOne.ReadFromStream(std::string_view(bytes).substr(0, bytes.size() - 1),
                                         static_cast<uint16_t>(fixture.version)));
}

// The layouts FieldConversions walks; other tests add in-between versions such as 421, 449, 499
// and 5999 to probe each threshold's edge.
constexpr int kLayouts[] = {400, 402, 420, 422, 450, 500};

} // namespace

TEST(OptionsStreamLegacy, DialogByteInvertedBelow450)
{
    // Below 450 a dialog byte of 1 gives style 0 and 0 gives 2. From 450 to 499 the mapping flips,
    // and at 500 no byte is written, so the default 2 stays.
    struct Row {
        int version;
        uint8_t byte;
        uint8_t style;
    } rows[] = {{400, 1, 0}, {400, 0, 2}, {420, 1, 0}, {420, 0, 2}, {450, 0, 0}, {450, 1, 2}, {499, 0, 0}, {500, 0, 2}};
    for (const Row& row : rows) {
        Legacy f{row.version};
        f.dialogByte = row.byte;
        TScryerModuleOptions o;
        Read(f, o);
        EXPECT_EQ(o.DialogStyle(), row.style) << row.version << " " << int(row.byte);
    }
}

TEST(OptionsStreamLegacy, FreezeLimitTabAndMessage)
{
    // Layouts 420 and 421 store the limit in milliseconds, cut to whole seconds (1500 gives 1);
    // from 422 it is already in seconds. Layouts 400 and 402 store none, which leaves 60 and
    // FreezeCheck 0.
    struct Row {
        int version;
        int32_t stored;
        int32_t seconds;
        uint8_t freezeCheck;
    } rows[] = {{400, 0, 60, 0},   {402, 0, 60, 0},  {420, 60000, 60, 1},
                {421, 1500, 1, 1}, {422, 60, 60, 1}, {500, 30, 30, 1}};
    for (const Row& row : rows) {
        Legacy f{row.version};
        f.freezeLimit = row.stored;
        f.freezeMessage = "Frozen %APP%";
        // A stored tab of 3 reads back as 5 in every layout after 400; layout 400 has no tab byte
        // and leaves 0. A stored 4 reads back unchanged, as the end of this test shows.
        f.initialTab = 3;
        TScryerModuleOptions o;
        Read(f, o);
        EXPECT_EQ(o.FreezeLimitSeconds(), row.seconds) << row.version;
        EXPECT_EQ(o.FreezeCheck(), row.freezeCheck) << row.version;
        EXPECT_EQ(o.InitialTab(), row.version > 400 ? 5 : 0) << row.version;
        // Layouts before 420 have no freeze message: text 156 keeps its default.
        EXPECT_EQ(o.RawText(156), row.version >= 420 ? "Frozen %APP%" : DefaultTexts[156]) << row.version;
    }
    Legacy empty{450};
    TScryerModuleOptions o;
    Read(empty, o);
    EXPECT_EQ(o.RawText(156), DefaultTexts[156]); // an empty message replaces nothing
    Legacy tab4{450};
    tab4.initialTab = 4;
    // Reads into the same object again; only the tab byte decides InitialTab.
    Read(tab4, o);
    EXPECT_EQ(o.InitialTab(), 4);
}

TEST(OptionsStreamLegacy, ShownFieldsRemapAgainstHandComputedBits)
{
    // Each row is checked twice: the free remap function and a full stream read must give the same
    // 48-bit set. At 400 all 32 stored bits set every shown bit.
    struct Row {
        int version;
        uint64_t stored;
        uint64_t shown;
    } rows[] = {
        {450, 0x00000000, 0xFE0FC3C0F230},   {450, 0x80000001, 0xFE0FC3C0F231}, // bit 31 moves past row 47
        {420, 0x0000000F, 0xFE0FC3C0F23F},   {400, 0xFFFFFFFF, 0xFFFFFFFFFFFF},   {500, 0x0000000000, 0x810E03C0F220},
        {500, 0x8000000001, 0x810E03C0F221}, {500, 0x00000000F0, 0x810E03C0F3F0}, {500, 0xFFFFFFFFFF, 0xFFFFFFFFFFFF},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RemapLegacyShownFields(row.stored, static_cast<uint16_t>(row.version)), row.shown) << row.version;
        Legacy f{row.version};
        f.shownFields = row.stored;
        TScryerModuleOptions o;
        Read(f, o);
        EXPECT_EQ(o.ShownFields().bits, row.shown) << row.version << " " << std::hex << row.stored;
    }
}

TEST(OptionsStreamLegacy, TextPresence)
{
    // Each row checks LegacyLayoutHoldsText, then checks that a read fills that text from the
    // stream or leaves its default. For example, text 17 is held up to 499 but not at 500, while
    // text 25 first appears at 500.
    struct Row {
        int version;
        int index;
        bool held;
    } rows[] = {
        {400, 0, true},   {400, 20, false},  {420, 20, true},  {420, 19, false},  {421, 19, true},   {449, 9, false},
        {450, 9, true},   {449, 110, false}, {450, 110, true}, {499, 25, false},  {500, 25, true},   {499, 17, true},
        {500, 17, false}, {5999, 18, false}, {500, 41, false}, {5999, 41, false}, {500, 156, false}, {500, 113, false},
        {500, 112, true}, {500, 67, true},   {500, 68, true},  {449, 68, false},  {500, 2, false},   {500, 3, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(LegacyLayoutHoldsText(row.index, static_cast<uint16_t>(row.version)), row.held)
            << row.version << " text " << row.index;
        Legacy f{row.version};
        TScryerModuleOptions o;
        Read(f, o);
        EXPECT_EQ(o.RawText(row.index), row.held ? Text(row.index) : DefaultTexts[row.index])
            << row.version << " text " << row.index;
    }
}

TEST(OptionsStreamLegacy, FieldConversions)
{
    // Every layout is read with the same varied fields. Where a layout lacks a field, the expected
    // value falls back to the default the Defaults test shows, e.g. SmtpServerPort 25 before 450.
    for (int version : kLayouts) {
        Legacy f{version};
        f.smtpServer = "smtp.x";
        f.mailDelivery = 3;
        f.filters = {{"EAbort", ""}, {"EOSError", "Disk trouble"}};
        TScryerModuleOptions o;
        Read(f, o);
        SCOPED_TRACE(version);
        EXPECT_EQ(o.Reserved(), 1);
        EXPECT_EQ(o.UseFilters(), 0);
        EXPECT_EQ(o.ReportSections().Bits(), 0x3F);
        EXPECT_EQ(o.AppendLastLogs(), 1);
        // Layout 400 has no WriteLog byte, so the default 1 stays.
        EXPECT_EQ(o.WriteLog(), version > 400 ? 0 : 1);
        EXPECT_EQ(o.SmtpServer(), "smtp.x");
        EXPECT_EQ(o.SmtpSender(), version >= 450 ? "sender@x" : kDefaultSmtpSender);
        EXPECT_EQ(o.SmtpServerPort(), version >= 450 ? 2525 : 25);
        EXPECT_EQ(o.SmtpLogin(), version > 420 ? "login" : "");
        // Above 420, an action byte of 1 gives 1; up to 420, the lone terminate byte of 1 gives 2.
        EXPECT_EQ(o.TerminateAction(), version > 420 ? 1 : 2);
        EXPECT_EQ(o.ErrorsToKeep(), 7);
        EXPECT_EQ(o.ErrorsBeforeTerminateButton(), 4);
        EXPECT_EQ(o.MailRecipients(), "to@x");
        EXPECT_EQ(o.MailSubjectText(), "subject");
        // Before 450, a non-zero delivery byte reads as 2 when an SMTP server is set;
        // TerminateByteAndMailClient covers the case without a server.
        EXPECT_EQ(o.MailDelivery(), version < 450 ? 2 : 3);
        EXPECT_EQ(o.LogFolder(), "C:\\logs");
        EXPECT_EQ(o.MailBodyText(), "body");
        EXPECT_EQ(o.TextsLanguage(), "English");
        // Stored bits 0x04/0x10/0x01 from three bytes in 450..499; 0x200 cleared from 500.
        uint16_t send = version >= 500 ? 0xFF : (version >= 450 ? 0x45 : 0x51);
        // Below 450 the default 0x51 stays. The three bytes 1, 0, 1 set 0x04 and 0x01 and clear
        // 0x10, so 0x51 becomes 0x45.
        EXPECT_EQ(o.SendOptions().Bits(), send);
        // The extra byte 1 adds 0x40 to the default 0x18F, giving 0x1CF; at 500 the stored 0x7F is
        // kept as it is.
        EXPECT_EQ(o.DialogOptions().Bits(), version >= 500 ? 0x7F : (version > 402 ? 0x1CF : 0x18F));
        EXPECT_EQ(o.StackOptions().Bits(), version >= 500 ? 0x13 : 0x0F);
        EXPECT_EQ(o.HandlingOptions().Bits(), version >= 500 ? 0x41 : 0x58);
        EXPECT_EQ(o.WebAddress(), version >= 500 ? "http://w" : "");
        EXPECT_EQ(o.WebServerPort(), version >= 500 ? 81u : 0u);
        EXPECT_EQ(o.AutoCrashCount(), version >= 500 ? 5 : 10);
        EXPECT_EQ(o.BuildOptions(), 1);
        EXPECT_EQ(o.ProxyServerPort(), 8080);
        ASSERT_EQ(o.Filters().Count(), 2);
        // Each stored pair becomes a filter record; an empty message and a non-empty one differ in
        // the fifth field, 0 against 2.
        EXPECT_TRUE(o.Filters().Item(0) == (TScryerExceptionFilter{1, "EAbort", "", 2, 0, 0, 0}));
        EXPECT_TRUE(o.Filters().Item(1) == (TScryerExceptionFilter{1, "EOSError", "Disk trouble", 2, 2, 0, 0}));
    }
}

TEST(OptionsStreamLegacy, TerminateByteAndMailClient)
{
    // At 450 a terminate byte of 0 gives action 0, even though the earlier action byte holds 1.
    Legacy f{450};
    f.terminateByte = 0;
    f.mailDelivery = 1;
    TScryerModuleOptions o;
    Read(f, o);
    EXPECT_EQ(o.TerminateAction(), 0);
    Legacy old{420};
    old.mailDelivery = 5; // any non-zero value: the mail client, as no SMTP server is set
    Read(old, o);
    EXPECT_EQ(o.MailDelivery(), 1);
}
