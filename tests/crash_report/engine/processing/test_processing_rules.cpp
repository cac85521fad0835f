// The processing's decisions over values: sending, showing, output kind, the exception ID, the
// waiting pump's message classes, the web error page, the focused control's text, the custom
// program's variables and the dropping of replaced modules.
#include "crash_report/delivery/CustomActionEnvironment.h"
#include "crash_report/engine/FocusedControl.h"
#include "crash_report/engine/ExceptionDispatch.h"
#include "crash_report/engine/ProcessException.h"
#include "crash_report/engine/ProcessingRules.h"
#include "crash_report/engine/ProcessingStages.h"
#include "crash_report/environment/ModulesListRefresh.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/ui/WebErrorPage.h"
#include "holm/server/common/runtime/orvSysErrors.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

using namespace scryer;

TEST(ProcessingRules, SendingWantedTruthTable)
{
    struct Case {
        uint8_t mail, web, style;
        bool duplicate, chosen, wanted;
    };
    const Case cases[] = {
        {0, 0, 0, false, true, false},                                // no delivery at all
        {1, 0, 0, false, false, true},                                // no dialog: nobody has to choose
        {0, 1, 0, false, false, true},  {1, 0, 0, true, true, false}, // a duplicate is never sent
        {1, 0, 2, false, false, false},                               // a dialog, and the user did not choose to send
        {1, 1, 2, false, true, true},   {0, 2, 3, false, true, true},
    };
    for (const Case& c : cases) {
        // The braces fill SendingState by position, so its members must stay in the order mail,
        // web, style, duplicate, chosen or every row tests something else.
        SendingState state{c.mail, c.web, c.style, c.duplicate, c.chosen};
        // The uint8_t fields are widened to int so a failing row prints them as numbers, not as
        // raw characters.
        EXPECT_EQ(SendingWanted(state), c.wanted)
            << int(c.mail) << int(c.web) << int(c.style) << c.duplicate << c.chosen;
    }
}

TEST(ProcessingRules, MustShowSomethingTruthTable)
{
    // Each set is built at compile time; `both` joins progress and screenshot with operator|,
    // while activeWindow carries only ActiveWindowOnly, which alone does not count as something to
    // show.
    constexpr SendOptionSet none, progress = SendOption::ShowProgress, screenshot = SendOption::Screenshot,
                                  both = progress | screenshot, activeWindow = SendOption::ActiveWindowOnly;
    struct Case {
        uint8_t outputKind;
        bool dialogs, sending;
        SendOptionSet sendOptions;
        uint8_t style;
        bool show;
    };
    // With output kind 0 and dialogs allowed, a dialog style shows something by itself; otherwise
    // only sending with progress or a screenshot does. A console (kind 1) shows even with no
    // dialogs and no sending, and kind 2 never shows.
    const Case cases[] = {
        {0, true, false, none, 1, true},                                           // a dialog style
        {0, true, false, both, 0, false},                                          // nothing sent, no dialog
        {0, true, true, progress, 0, true},                                        // sending with progress shown
        {0, true, true, screenshot, 0, true},                                      // sending with a screenshot
        {0, true, true, activeWindow, 0, false}, {0, false, true, both, 2, false}, // no dialogs possible
        {1, false, false, none, 2, true},                                          // a console shows its text
        {2, true, true, both, 2, false},                                           // a web program restores no window
    };
    // Bits() prints the option set as a number, since the set itself has no stream output here.
    for (const Case& c : cases)
        EXPECT_EQ(MustShowSomething(c.outputKind, c.dialogs, c.sending, c.sendOptions, c.style), c.show)
            << int(c.outputKind) << c.dialogs << c.sending << c.sendOptions.Bits() << int(c.style);
}

TEST(ProcessingRules, OutputKindTable)
{
    struct Case {
        uint8_t kind;
        bool web, console;
        uint8_t output;
    };
    // Kind 0 follows the flags: web gives 2, console gives 1, neither gives 0. Kind 1 gives 1 only
    // with console. Kind 2 always gives 2. Kinds 3 and 200 give 0 whatever the flags.
    const Case cases[] = {
        {0, false, false, 0}, {0, true, false, 2},  {0, false, true, 1}, {1, false, false, 0}, {1, false, true, 1},
        {1, true, false, 0},  {2, false, false, 2}, {2, false, true, 2}, {3, false, true, 0},  {200, true, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutputKind(c.kind, c.web, c.console), c.output) << int(c.kind) << c.web << c.console;
}

namespace {

// Each call returns a fresh copy, so the tests below can change one field and compare against the
// untouched sample. A frame is file, class, method and offset, and the second frame has an empty
// class.
ExceptionIdInputs SampleId()
{
    ExceptionIdInputs inputs;
    inputs.mainModuleFile = "C:\\Program Files\\Brisavel\\Brisavel.exe";
    inputs.mainModuleDescription = "Brisavel";
    inputs.exceptionModuleFile = "C:\\Program Files\\Brisavel\\Ralvento.dll";
    inputs.exceptionModuleDescription = "Server module";
    inputs.className = "EConvertError";
    inputs.frames = {{"Orders.cpp", "TOrders", "Post", 3}, {"Main.cpp", "", "Run", 12}};
    return inputs;
}

} // namespace

TEST(ProcessingRules, ExceptionIdSourceAndDigits)
{
    // The source keeps only each module's file name after its folders, follows it with " -
    // (description)", then the class name, then every frame's fields joined with no separator. The
    // empty class of the second frame adds nothing, giving "Main.cppRun12".
    EXPECT_EQ(ExceptionIdSource(SampleId()), "Brisavel.exe - (Brisavel)Ralvento.dll - (Server module)EConvertError"
                                             "Orders.cppTOrdersPost3Main.cppRun12");
    const std::string id = ExceptionId(SampleId());
    // The id is exactly four characters, each a digit or an upper-case hex letter.
    ASSERT_EQ(id.size(), 4u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(ExceptionId(SampleId()), id); // same frames, same id
}

TEST(ProcessingRules, ExceptionIdChangesWithWhatIdentifiesTheFault)
{
    const std::string id = ExceptionId(SampleId());
    ExceptionIdInputs moved = SampleId();
    moved.mainModuleFile = "D:\\Apps\\Brisavel.exe";
    // Windows and slash-separated paths both reduce to the bare file name, so the source, and with
    // it the id, stays the same.
    moved.exceptionModuleFile = "/opt/brisavel/Ralvento.dll";
    EXPECT_EQ(ExceptionId(moved), id) << "an install folder is no part of the fault";

    ExceptionIdInputs other = SampleId();
    other.mainModuleDescription = "Brisavel (test build)";
    EXPECT_NE(ExceptionId(other), id);
    other = SampleId();
    // Offset 3 becomes 4, so "Post3" turns into "Post4" and the id must differ.
    other.frames[0].offset = 4;
    EXPECT_NE(ExceptionId(other), id);
    other = SampleId();
    other.className = "EAccessViolation";
    EXPECT_NE(ExceptionId(other), id);
}

TEST(ProcessingRules, PumpClassificationByMessage)
{
    // Rows sit on both edges of each beeping range: 0xA0 and 0xAA dispatch around 0xA1 and 0xA9,
    // 0x103 and 0x107 split the key ranges, and 0x200 and 0x20A bracket 0x201 to 0x209. WM_QUIT is
    // the only message dropped.
    const std::map<uint32_t, PumpAction> cases = {
        {0x0012, PumpAction::Drop},     // WM_QUIT
        {0x000F, PumpAction::Dispatch}, // WM_PAINT
        {0x0113, PumpAction::Dispatch}, // WM_TIMER
        {0x00A0, PumpAction::Dispatch}, // WM_NCMOUSEMOVE
        {0x00A1, PumpAction::Beep},     {0x00A9, PumpAction::Beep}, {0x00AA, PumpAction::Dispatch},
        {0x0100, PumpAction::Beep},     {0x0102, PumpAction::Beep}, {0x0103, PumpAction::Dispatch},
        {0x0104, PumpAction::Beep},     {0x0106, PumpAction::Beep}, {0x0107, PumpAction::Dispatch},
        {0x0200, PumpAction::Dispatch}, // WM_MOUSEMOVE
        {0x0201, PumpAction::Beep},     {0x0209, PumpAction::Beep}, {0x020A, PumpAction::Dispatch},
        {0x0400, PumpAction::Dispatch}, // WM_USER
    };
    for (const auto& [message, action] : cases)
        EXPECT_EQ(ClassifyPumpMessage(message), action) << std::hex << message;
}

namespace {
// Collects every page handed to the installed web output stage; each case clears it first.
std::vector<std::string> g_writtenPages;
// Returns true so that WebErrorOutput's own result can succeed once the page is written.
bool RecordPage(const std::string& page)
{
    g_writtenPages.push_back(page);
    return true;
}
} // namespace

TEST(ProcessingRules, WebErrorOutputWritesTheEscapedPageWithOneButton)
{
    // An upper-cased copy of the button is used to show that a template already holding it in any
    // letter case gets no second button appended.
    const std::string button = kHtmlOkButton;
    std::string upperButton = button;
    for (char& c : upperButton)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const struct {
        std::string htmlTemplate;
        size_t buttons;
        bool defaultTitle;
    } cases[] = {
        {"", 1, true},                                     // the default template
        {"<title>T</title><p><%html_tag%></p>", 1, false}, // its own title, the tag in any case
        {"<p><%HTML_TAG%></p>" + upperButton, 0, true},    // the template holds the button already
    };
    ProcessingStages stages;
    stages.writeWebErrorOutput = RecordPage;
    // The stages are process-wide state and stay installed until the reset after the loop.
    SetProcessingStages(stages);
    for (const auto& c : cases) {
        g_writtenPages.clear();
        TScryerModuleOptions options;
        options.SetHtmlTemplate(c.htmlTemplate);
        // The message carries every character that must be escaped: <, >, single quote, & and
        // double quote.
        ASSERT_TRUE(WebErrorOutput("Bad id <script>alert('x')</script> & \"more\"", options));
        ASSERT_EQ(g_writtenPages.size(), 1u);
        const std::string& page = g_writtenPages[0];
        EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
        EXPECT_NE(page.find("Bad id &lt;script&gt;alert(&#039;x&#039;)&lt;/script&gt; &amp; &quot;more&quot;"),
                  std::string::npos)
            << page;
        // The default title must open the page (position 0) unless the template brings its own
        // title; a template without one still gets the default.
        EXPECT_EQ(page.find("<title>Error occurred</title>") == 0, c.defaultTitle) << page;
        const size_t button = page.find(kHtmlOkButton);
        EXPECT_EQ(button == std::string::npos ? 0u : 1u, c.buttons) << page;
        if (c.buttons) {
            // When the button is appended, it must be the last bytes of the page.
            EXPECT_EQ(button, page.size() - std::strlen(kHtmlOkButton)) << "the button ends the page";
        }
        EXPECT_NE(page.find("<!-- ScryerLog ID: "), std::string::npos);
    }
    // Empty stages are put back so later tests write nowhere. With no output stage installed,
    // WebErrorOutput reports failure.
    SetProcessingStages({});
    TScryerModuleOptions options;
    EXPECT_FALSE(WebErrorOutput("no output installed", options));
}

TEST(ProcessingRules, FocusedControlTextTable)
{
    struct Case {
        const char* cls;
        bool unicode, multiLine, password;
        const char* text;
        const char* shown;
    };
    // A password edit shows one '*' per character, so "secret" becomes six stars. A multi-line
    // edit or memo shows nothing. A Unicode window shows nothing. Non-edit classes such as Button
    // and Static show their text whatever the style flags say.
    const Case cases[] = {
        {"Button", false, false, false, "OK", "OK"},
        {"Edit", false, false, false, "alice", "alice"},
        {"Edit", false, false, true, "secret", "******"},
        {"TMaskEdit", false, false, true, "abc", "***"},
        {"Edit", false, true, false, "line 1\r\nline 2", ""}, // multi-line: anything the user typed
        {"TMemo", false, true, false, "notes", ""},
        {"TMemo", false, false, false, "one line", "one line"},
        {"Static", false, true, true, "caption", "caption"}, // styles mean nothing outside edits
        {"Edit", true, false, false, "wide", ""},            // a Unicode window
    };
    for (const Case& c : cases)
        EXPECT_EQ(FocusedTextOf(c.cls, c.unicode, c.multiLine, c.password, c.text), c.shown) << c.cls << " " << c.text;
}

TEST(ProcessingRules, CustomActionVariablesInOrderAndCut)
{
    CustomActionValues values;
    values.mainModuleName = "Brisavel.exe";
    values.exceptionModuleName = "Ralvento.dll";
    values.message = "Disk full";
    // The 40000-character report is built to exceed kEnvironmentValueLimit, and the check below
    // expects it cut to exactly that size.
    values.report = std::string(40000, 'r');
    const auto variables = CustomActionVariables(values);
    const char* names[] = {"_MainModuleName",   "_MainModuleDesc",   "_MainModuleVer",
                           "_ExceptModuleName", "_ExceptModuleDesc", "_ExceptModuleVer",
                           "_ExceptMsg",        "_BugReport",        "_LineBreak"};
    ASSERT_EQ(variables.size(), 9u);
    // The nine names come back in this fixed order, whether or not their values were set.
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(variables[i].first, names[i]);
    EXPECT_EQ(variables[0].second, "Brisavel.exe");
    EXPECT_EQ(variables[6].second, "Disk full");
    EXPECT_EQ(variables[7].second.size(), kEnvironmentValueLimit) << "the system refuses longer values";
    // _LineBreak always carries CR LF, for use inside the custom program's text.
    EXPECT_EQ(variables[8].second, "\r\n");
}

TEST(ProcessingRules, DropChangedModulesKeepsOnlyUnchangedFiles)
{
    TScryerModulesList modules;
    const char* files[] = {"a.dll", "b.dll", "c.dll", "d.dll"};
    for (const char* file : files) {
        auto module = std::make_unique<TScryerModuleInfo>();
        module->fileName = file;
        // Every record gets date 100, so a module counts as changed exactly when the lookup below
        // returns a different date.
        module->fileDate = 100;
        modules.Add(std::move(module));
    }
    TScryerModulesList retired;
    // The pointer is taken before the call; it must still address the same record afterwards,
    // because dropped records are moved into retired, not destroyed.
    const TScryerModuleInfo* b = modules.Items(1);
    DropChangedModules(
        modules, [](const std::string& path) { return path == "b.dll" || path == "d.dll" ? 101.0 : 100.0; }, &retired);
    ASSERT_EQ(modules.Count(), 2u);
    EXPECT_EQ(modules.Items(0)->fileName, "a.dll");
    EXPECT_EQ(modules.Items(1)->fileName, "c.dll");
    // A report still shown names frames with the dropped records: they live on, retired.
    ASSERT_EQ(retired.Count(), 2u);
    // d.dll is retired first, so b's record is the second entry.
    EXPECT_EQ(retired.Items(1), b);
}

TEST(ProcessingRules, AnExceptionMarkedByABoundarysReportReadsWithTheMarkUntilThrownAnew)
{
    const orv::EConvertError first("'x' is not a valid integer");
    EXPECT_EQ(ExceptionObjectMessage(&first), "'x' is not a valid integer");
    // The mark is process-wide state keyed by the exception object's address; ForgetSafeCallMark
    // removes it again.
    MarkSafeCallException(&first);
    MarkSafeCallException(&first); // once is enough
    EXPECT_EQ(ExceptionObjectMessage(&first), "[SafeCall Exception]: 'x' is not a valid integer");
    ForgetSafeCallMark(&first);
    EXPECT_EQ(ExceptionObjectMessage(&first), "'x' is not a valid integer");
    // Sixteen marks are kept, the oldest goes first.
    std::vector<std::unique_ptr<orv::Exception>> others;
    // Seventeen marks overflow the sixteen kept, so the mark on others[0] is pushed out and its
    // message reads unmarked.
    for (int i = 0; i < 17; ++i) {
        others.push_back(std::make_unique<orv::Exception>("failure " + std::to_string(i)));
        MarkSafeCallException(others.back().get());
    }
    EXPECT_EQ(ExceptionObjectMessage(others[0].get()), "failure 0");
    EXPECT_EQ(ExceptionObjectMessage(others[16].get()), "[SafeCall Exception]: failure 16");
    const orv::Exception already("[SafeCall Exception]: from another module");
    // A message that already starts with the marker is not prefixed a second time.
    MarkSafeCallException(&already);
    EXPECT_EQ(ExceptionObjectMessage(&already), "[SafeCall Exception]: from another module") << "never twice";
    // Every mark is cleared so later tests do not find stale entries for these addresses.
    for (const auto& other : others)
        ForgetSafeCallMark(other.get());
    ForgetSafeCallMark(&already);
}
