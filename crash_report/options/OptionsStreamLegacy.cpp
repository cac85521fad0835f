// Layouts 400 to 5999, read in their own field order and converted to today's meanings.
#include "crash_report/options/OptionsStream.h"

#include "crash_report/options/ScrambledString.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace scryer {

namespace {

bool Among(int index, std::initializer_list<int> list)
{
    return std::find(list.begin(), list.end(), index) != list.end();
}

bool InRange(int index, int first, int last) { return index >= first && index <= last; }

// One step of a ShownFields remap: insert `ones` set bits before the 1-based `position`, which
// shifts every later bit up.
struct Insertion {
    int position; // 1-based
    int ones;
};

// Steps run in table order, so each position counts within the row the earlier steps already
// widened.
constexpr Insertion kBefore500[] = {{5, 2}, {10, 1}, {13, 4}, {23, 4}, {31, 6}, {42, 7}};
constexpr Insertion kBefore6000[] = {{6, 1}, {10, 1}, {13, 4}, {23, 4}, {34, 3}, {41, 1}, {48, 1}};

} // namespace

uint64_t RemapLegacyShownFields(uint64_t bits, uint16_t version)
{
    // The bits become a text row of '0' and '1' with bit 0 first, so insertions can shift them
    // with string inserts.
    std::string row;
    for (int n = 0; n < kReportFieldCount; ++n)
        row.push_back(((bits >> n) & 1) ? '1' : '0');
    auto insert = [&row](const Insertion& at) {
        row.insert(static_cast<size_t>(at.position - 1), static_cast<size_t>(at.ones), '1');
    };
    // Only the first kReportFieldCount characters are read back, so old bits pushed past that end
    // are dropped. For example, {5, 2} moves old bit 4 to bit 6 and sets bits 4 and 5.
    if (version < 500)
        std::for_each(std::begin(kBefore500), std::end(kBefore500), insert);
    else
        std::for_each(std::begin(kBefore6000), std::end(kBefore6000), insert);
    uint64_t out = 0;
    for (int n = 0; n < kReportFieldCount; ++n)
        if (row[static_cast<size_t>(n)] == '1')
            out |= uint64_t(1) << n;
    return out;
}

// Checks run in order and any match means the layout lacks the text. For example, text 20 at
// version 419 gives false, and text 41 is absent from every layout below 6000.
bool LegacyLayoutHoldsText(int i, uint16_t version)
{
    const int v = version;
    if ((i == 20 && v < 420) || (i == 19 && v < 421))
        return false;
    if (v < 450 && (Among(i, {9, 10, 15, 16, 22, 23, 24, 41, 47, 48, 68, 81}) || i >= 110))
        return false;
    if (v < 500 &&
        (Among(i, {25, 42, 131, 144, 145}) || InRange(i, 72, 77) || InRange(i, 84, 91) || InRange(i, 98, 104)))
        return false;
    if (v < 6000 && i == 41)
        return false;
    if (v >= 500 && v < 6000 && (i == 17 || i == 18))
        return false;
    if (v < 6000 && (Among(i, {2, 21, 43, 83, 113}) || InRange(i, 11, 14) || InRange(i, 26, 36) || InRange(i, 51, 60) ||
                     InRange(i, 105, 109) || InRange(i, 117, 122) || InRange(i, 133, 140) || InRange(i, 146, 157)))
        return false;
    return true;
}

// Fields are read in the old layout's order and converted one by one, and any field a layout lacks
// keeps the value already in content.
bool ReadLegacyOptionsStream(ByteReader& r, uint16_t version, OptionsStreamContent& content)
{
    const int v = version;
    ScryerOptionValues& o = content.values;

    o.Reserved = r.U8();
    o.UseFilters = r.U8();
    o.ReportSections = ReportSectionSet::FromBits(r.U8());
    if (v < 500) {
        uint8_t dialog = r.U8();
        // Below 450 a zero byte means shown; from 450 a nonzero byte does. DialogStyle changes, to
        // 0, only when the dialog is hidden.
        bool shown = v < 450 ? dialog == 0 : dialog != 0;
        if (!shown)
            o.DialogStyle = 0;
    }
    o.AppendLastLogs = r.U8();
    if (v >= 450 && v < 500) {
        // Each of the three bits is set or cleared by its own byte, in this order.
        for (SendOption bit : {SendOption::WholeLog, SendOption::Screenshot, SendOption::ShowProgress})
            o.SendOptions = o.SendOptions.With(bit, r.U8() != 0);
    }
    if (v > 400) {
        o.WriteLog = r.U8();
        o.InitialTab = r.U8();
        // A stored tab of 3 is read as 5; every other value is kept.
        if (o.InitialTab == 3)
            o.InitialTab = 5;
    }
    if (v > 402 && v < 500)
        o.DialogOptions = o.DialogOptions.With(DialogOption::OwnLook, r.U8() != 0);
    std::string freezeMessage;
    if (v >= 420) {
        o.FreezeCheck = r.U8();
        o.FreezeLimitSeconds = r.I32();
        // Layouts 420 and 421 are divided by 1000, so 5000 becomes 5.
        if (v < 422)
            o.FreezeLimitSeconds /= 1000;
        // The message is held back until after the texts loop, which could otherwise overwrite the
        // Frozen text with a stored or kept value.
        freezeMessage = ReadScrambledString(r);
        if (v >= 450)
            o.SmtpSender = ReadScrambledString(r);
    }
    o.SmtpServer = ReadScrambledString(r);
    if (v >= 450)
        o.SmtpServerPort = r.U16();
    if (v > 420) {
        o.SmtpLogin = ReadScrambledString(r);
        o.SmtpLoginPassword = ReadScrambledString(r);
        o.TerminateAction = r.U8();
    }
    // Every layout has this byte. A zero clears TerminateAction, whether that value was read above
    // or kept from the current options.
    if (r.U8() == 0)
        o.TerminateAction = 0;
    o.ErrorsToKeep = r.I32();
    o.ErrorsBeforeTerminateButton = r.I32();
    o.MailRecipients = ReadScrambledString(r);
    o.MailSubjectText = ReadScrambledString(r);
    o.MailDelivery = r.U8();
    // Below 450 any nonzero delivery becomes 1 without an SMTP server and 2 with one.
    if (v < 450 && o.MailDelivery != 0)
        o.MailDelivery = o.SmtpServer.empty() ? 1 : 2;
    // The shown-field bits take 4 bytes below 500 and 5 bytes from then on, and their positions
    // are then moved to today's rows.
    o.ShownFields.bits = RemapLegacyShownFields(r.Bits(v < 500 ? 4 : 5), version);
    if (v < 450)
        r.U8();
    o.LogFolder = ReadScrambledString(r);
    if (v >= 500) {
        o.WebDelivery = r.U8();
        o.WebAddress = ReadScrambledString(r);
        o.WebLogin = ReadScrambledString(r);
        o.WebLoginPassword = ReadScrambledString(r);
        o.WebServerPort = r.U32();
        o.ExtraAttachments = ReadScrambledString(r);
        // ComputerInFileNames is always cleared for these layouts, whatever the stored bits say.
        o.SendOptions = SendOptionSet::FromBits(r.U16()).Without(SendOption::ComputerInFileNames);
        o.DialogOptions = DialogOptionSet::FromBits(r.U8());
        o.DialogAutoCloseSeconds = r.I32();
        o.SupportLink = ReadScrambledString(r);
        o.HtmlTemplate = ReadScrambledString(r);
        // Every layout from 500 to 5999 gets OlderLayoutMark set on top of its stored bits.
        o.StackOptions = StackOptionSet::FromBits(r.U8()).With(StackOption::OlderLayoutMark);
        o.HandlingOptions = HandlingOptionSet::FromBits(r.U8());
        o.AutoCrashAction = r.U8();
        o.AutoCrashCount = r.I32();
        o.AutoCrashWindowMinutes = r.I32();
    }
    // Legacy filter records hold only class and message, so they get the converted defaults.
    if (!ReadFilterList(r, false, content.filters))
        return false;
    o.MailBodyText = ReadScrambledString(r);
    for (int i = 0; i < kTextCount && r.Ok(); ++i) {
        // This extra string is skipped in every legacy layout before text 68 itself is checked.
        if (i == 68)
            ReadScrambledString(r); // a text this library no longer has
        // Texts the layout lacks keep their current values.
        if (LegacyLayoutHoldsText(i, version))
            o.Texts[static_cast<size_t>(i)] = ReadScrambledString(r);
    }
    if (!freezeMessage.empty())
        o.Texts[TextIndex(TextId::Frozen)] = freezeMessage;
    return r.Ok();
}

} // namespace scryer
