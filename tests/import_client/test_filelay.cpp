/*
 * Drives TFileReader, which loads a text layout and reads fixed-width data from a stream. The
 * layout is a settings line, then one line per record type with its identifier, class, group,
 * fields and filler texts. During a read the reader reports each group start, next type, field
 * value and record end to a callback that may answer to stop. The fixture pins number and date
 * settings and installs a fixed clock. Trace renders the events of one read as a compact string,
 * and ErrorOf returns the message raised instead.
 */
#include "import_client/filelay.h"

#include "holm/server/common/runtime/orvClock.h"

#include <gtest/gtest.h>

#include <functional>

namespace orv {
namespace {

// Under Wine the module's settings come from the locale: every test states its own.
class FileLayTest : public ::testing::Test {
protected:
    // Members initialise in declaration order, so clock_ exists before clockScope_ is built from
    // it.
    FormatSettingsScope scope_{FormatSettings::Brazilian()};
    FakeClock clock_{EncodeDate(2026, 12, 12)};
    ClockScope clockScope_{clock_};

    using StopRule = std::function<uint8_t(uint8_t event)>;

    // The events as text: "0:<id>", "<field>=<value>", "2:<id>", "9", "6:<id>".
    static std::string Trace(std::string_view layout, std::string_view data, StopRule stop = {})
    {
        std::string trace;
        // Each call builds a new reader, so no layout or stream position carries over between
        // cases.
        TFileReader reader([&](TFileReader&, uint8_t event, int32_t extra, std::string_view id, std::string_view field,
                               std::string_view value, uint8_t& answer) {
            // None of these layouts produces an event with a nonzero extra value.
            EXPECT_EQ(extra, 0);
            if (!trace.empty())
                trace += ' ';
            if (event == flFieldValue)
                trace += std::string(field) + "=" + std::string(value);
            else if (event == flLastRecordEnd)
                trace += "9" + std::string(id);
            else
                trace += std::to_string(event) + ":" + std::string(id);
            // The answer is written only when a stop rule is given; otherwise the value the reader
            // passed in stands.
            if (stop)
                answer = stop(event);
        });
        reader.LoadLayout(layout);
        MemoryStream stream(data);
        reader.ReadData(stream);
        return trace;
    }

    static std::string ErrorOf(std::string_view layout, std::string_view data)
    {
        try {
            Trace(layout, data);
        } catch (const Exception& e) {
            return e.Message();
        }
        // Reached when both loading and reading succeed, so an error test cannot pass silently.
        return "(no error)";
    }
};

// Header, detail and trailer, all identified by their first byte. The trailer line is left open
// for more items.
std::string Layout(std::string_view terminator, std::string_view trailerSize = "3")
{
    // The default trailer size 3 is its identifier byte plus the two-digit QT; the closing comma
    // lets callers append more trailer items.
    return "CSV=0," + std::string(terminator) +
           "\r\n"
           "LINEID=H;SIZE=1,CLASS=0,TEXT=H,FIELD=BANK;SIZE=3;FORMAT=A\r\n"
           "LINEID=D;SIZE=1,CLASS=1,TEXT=D,FIELD=CEP;SIZE=2;FORMAT=A\r\n"
           "LINEID=T;SIZE=1,CLASS=2,LINESIZE=" +
           std::string(trailerSize) + ",TEXT=T,FIELD=QT;SIZE=2;FORMAT=N,";
}

TEST_F(FileLayTest, OneRecordEndPerDetailLine)
{
    const std::string layout = Layout("LINETERMINATOR=CRLF");
    struct Case {
        const char* name;
        std::string data;
        const char* trace;
    };
    const std::string three = "H237\r\nD01\r\nD02\r\nD03\r\nT03\r\n";
    // The header's group runs on into the details (6:D), so the detail group's own start, 0:D,
    // comes after them and finds nothing left. Each detail line yields one record end, 9 or 2:D.
    const char* threeTrace = "0:H BANK=237 6:D CEP=01 9 CEP=02 2:D CEP=03 9 0:D 0:T QT=03";
    // End-of-file marks, trailing blank lines and a missing final line end all leave the trace
    // unchanged, and with no data each group still reports its start.
    const Case cases[] = {
        {"three details", three, threeTrace},
        {"end-of-file mark", three + "\x1A", threeTrace},
        {"blank lines after the trailer", three + "\r\n\r\n", threeTrace},
        {"one detail", "H237\r\nD01\r\nT01\r\n", "0:H BANK=237 6:D CEP=01 9 0:D 0:T QT=01"},
        {"no final line end", "H237\r\nD01\r\nT01", "0:H BANK=237 6:D CEP=01 9 0:D 0:T QT=01"},
        {"header only", "H237\r\n", "0:H BANK=237 0:D 0:T"},
        {"header and trailer", "H237\r\nT00\r\n", "0:H BANK=237 0:D 0:T QT=00"},
        {"empty", "", "0:H 0:D 0:T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Trace(layout, c.data), c.trace);
    }
}

TEST_F(FileLayTest, LineTerminators)
{
    struct Case {
        const char* setting;
        const char* end;
    };
    // An empty setting means no terminator: the fixed widths alone split H237D01D02T02 into lines.
    // Setting names are matched in any case.
    const Case cases[] = {{"", ""},
                          {"LINETERMINATOR=crlf", "\r\n"},
                          {"LINETERMINATOR=LF", "\n"},
                          {"LINETERMINATOR=Cr", "\r"},
                          {"LINETERMINATOR=LFCR", "\n\r"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const std::string e = c.end;
        EXPECT_EQ(Trace(Layout(c.setting), "H237" + e + "D01" + e + "D02" + e + "T02" + e),
                  "0:H BANK=237 6:D CEP=01 9 CEP=02 9 0:D 0:T QT=02");
    }
    // An unknown terminator fails even when there is no data to read.
    EXPECT_EQ(ErrorOf(Layout("LINETERMINATOR=XX"), ""), "Terminador não suportado");
}

TEST_F(FileLayTest, TrailerReserveKeepsTheTrailerOutOfTheDetails)
{
    // The trailer starts like a detail; only the reserve (LINESIZE 20 + CR LF) tells them apart.
    const std::string layout = Layout("LINETERMINATOR=CRLF", "20") + "TEXT=#32;SIZE=17\r\n\r\n";
    TFileReader reader;
    reader.LoadLayout(layout);
    EXPECT_EQ(reader.TrailerReserve(), 22); // the blank last line adds nothing
    // The last 22 bytes are held for the trailer, so the line that starts with D is read as the
    // trailer: its bytes 01 become QT, and the details stop after D01.
    EXPECT_EQ(Trace(layout, "H237\r\nD01\r\nD0123456789ABCDEFGHI\r\n"), "0:H BANK=237 6:D CEP=01 9 0:D 0:T QT=01");
}

TEST_F(FileLayTest, ATrailerWithoutFieldsStillHoldsItsBytes)
{
    // Without its reserve the details would read the trailer line as one more row.
    const std::string head = "LINETERMINATOR=CRLF\r\n"
                             "LINEID=H;SIZE=1,CLASS=0,TEXT=H,FIELD=BANK;SIZE=3;FORMAT=A\r\n"
                             "LINEID=D;SIZE=1,CLASS=1,TEXT=D,FIELD=CEP;SIZE=2;FORMAT=A\r\n";
    struct Case {
        const char* trailer;
        int64_t reserve;
    };
    const Case cases[] = {
        {"LINEID=T;SIZE=1,CLASS=2,LINESIZE=3", 5},
        {"CLASS=2,LINESIZE=3", 5},
        {"LINEID=T;SIZE=1,CLASS=2,LINESIZE=3\r\n\r\n", 5}, // a blank line after it adds nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trailer);
        const std::string layout = head + c.trailer;
        TFileReader reader;
        reader.LoadLayout(layout);
        // Five bytes, LINESIZE 3 plus CR LF, whether or not the type has a LINEID.
        EXPECT_EQ(reader.TrailerReserve(), c.reserve);
        // The trace stops at 0:D: T02 is kept out of the details and produces no event of its own.
        EXPECT_EQ(Trace(layout, "H237\r\nD01\r\nD02\r\nT02\r\n"), "0:H BANK=237 6:D CEP=01 9 CEP=02 9 0:D");
    }
}

TEST_F(FileLayTest, ALastLineMayLoseItsTrailingFiller)
{
    // Lines of 10 bytes: identifier, a field and blanks.
    const std::string layout = "LINETERMINATOR=CRLF\r\n"
                               "LINEID=H;SIZE=1,CLASS=0,TEXT=H,FIELD=BANK;SIZE=3;FORMAT=A,TEXT=#32;SIZE=6\r\n"
                               "LINEID=D;SIZE=1,CLASS=1,TEXT=D,FIELD=CEP;SIZE=2;FORMAT=A,TEXT=#32;SIZE=7\r\n"
                               "LINEID=T;SIZE=1,CLASS=2,LINESIZE=10,TEXT=T,FIELD=QT;SIZE=2;FORMAT=N,TEXT=#32;SIZE=7";
    const std::string details = "H237      \r\nD01       \r\nD02       \r\n";
    const char* trace = "0:H BANK=237 6:D CEP=01 9 CEP=02 9 0:D 0:T QT=02";
    // Filler may be cut to any length, with or without the line end; only the fields' bytes must
    // be present.
    for (const char* last : {"T02       \r\n", "T02       ", "T02   ", "T02\r\n", "T02"}) {
        SCOPED_TRACE(last);
        EXPECT_EQ(Trace(layout, details + last), trace);
    }
    // Without a trailer the last detail line may be cut the same way.
    const std::string noTrailer = layout.substr(0, layout.rfind("\r\n"));
    EXPECT_EQ(Trace(noTrailer, "H237      \r\nD01       \r\nD02"), "0:H BANK=237 6:D CEP=01 9 CEP=02 9 0:D");
    // A field cut short still fails, also one after a cut filler.
    EXPECT_EQ(ErrorOf(layout, details + "T0"), "Erro na linha 1, coluna 2:\r\nFim de arquivo inesperado");
    EXPECT_EQ(ErrorOf(noTrailer + ",FIELD=X;SIZE=1;FORMAT=A", "H237      \r\nD01  "),
              "Erro na linha 2, coluna 11:\r\nFim de arquivo inesperado");
}

TEST_F(FileLayTest, PositionCarriesOverAndGroupsReadMultiLineRecords)
{
    const std::string positioned = "LINETERMINATOR=LF\n"
                                   "LINEID=H;SIZE=1,POSITION=2,FIELD=A;SIZE=4;FORMAT=A\n"
                                   "LINEID=D;SIZE=1,CLASS=1,FIELD=A;SIZE=4;FORMAT=A\n";
    TFileReader reader;
    reader.LoadLayout(positioned);
    ASSERT_EQ(reader.RecordTypes().size(), 2u);
    // The detail line gives no POSITION but inherits 2 from the line above.
    EXPECT_EQ(reader.RecordTypes()[1].POSITION, 2);
    // POSITION is where the identifier is looked for (the H in xxH1), while field A still reads
    // from the line start.
    EXPECT_EQ(Trace(positioned, "xxH1\nxxD2\nxxD3\n"), "0:H A=xxH1 6:D A=xxD2 9 A=xxD3 9 0:D");

    // Two types of group 1 read one after the other make one record; the next starts again
    // at the group's first type.
    const std::string grouped = "LINETERMINATOR=LF\n"
                                "LINEID=A;SIZE=0,GROUP=1,CLASS=3,FIELD=F1;SIZE=2;FORMAT=A\n"
                                "GROUP=1,FIELD=F2;SIZE=2;FORMAT=A\n";
    // SIZE=0 matches any line; the second type inherits SIZE=0 and CLASS=3 but not the LINEID,
    // hence the empty ids in the trace.
    EXPECT_EQ(Trace(grouped, "a1\nb1\na2\nb2\n"), "0:A F1=a1 6: F2=b1 2: F1=a2 6: F2=b2 2:");

    // One type without identifier: every line is a record.
    EXPECT_EQ(Trace("LINETERMINATOR=LF\nCLASS=1,FIELD=V;SIZE=1;FORMAT=A", "a\nb\nc\n"), "0: V=a 2: V=b 2: V=c 9");
}

TEST_F(FileLayTest, WideFieldsAndFarIdentifiersCrossTheReadWindow)
{
    // Fields as wide as a layout allows, and the identifier at the far end of the line: every
    // look-ahead reaches past the window the line was read through.
    const std::string layout =
        "LINETERMINATOR=LF\n"
        "LINEID=D;SIZE=1,POSITION=65536,CLASS=1,FIELD=A;SIZE=65536;FORMAT=A,FIELD=ID;SIZE=1;FORMAT=A\n";
    // 65536 is the largest SIZE and POSITION the layout accepts, so the identifier is the byte
    // right after the 65536-byte field.
    std::string data;
    std::string expected = "0:D";
    for (char c : {'a', 'b', 'c'}) {
        data += std::string(65536, c) + "D\n";
        // The first two lines end with 2:D and the last with 9.
        expected += " A=" + std::string(65536, c) + " ID=D " + (c == 'c' ? "9" : "2:D");
    }
    EXPECT_EQ(Trace(layout, data), expected);
}

TEST_F(FileLayTest, StopAnswers)
{
    const std::string layout = Layout("LINETERMINATOR=CRLF");
    const std::string data = "H237\r\nD01\r\nD02\r\nT02\r\n";
    // Stop before the first detail ends the header's group; the detail group reads the details.
    EXPECT_EQ(Trace(layout, data, [](uint8_t e) { return e == flNextType ? 1 : 0; }),
              "0:H BANK=237 6:D 0:D CEP=01 2:D CEP=02 9 0:T QT=02");
    // Stop on a group start: that group reads nothing.
    EXPECT_EQ(Trace(layout, data, [](uint8_t e) { return e == flGroupStart ? 1 : 0; }), "0:H 0:D 0:T");
    try {
        Trace(layout, data, [](uint8_t e) { return e == flFieldValue ? 1 : 0; });
        FAIL();
    } catch (const EFileLayError& e) {
        EXPECT_EQ(e.Message(), "Erro na linha 1, coluna 2:\r\nData error");
    }
}

TEST_F(FileLayTest, Conversions)
{
    struct Case {
        const char* settings;
        const char* field; // FIELD group of the one record type
        const char* data;
        const char* result;
    };
    const Case cases[] = {
        {"DATEFORMAT=DDMMYY", "SIZE=6;FORMAT=D", "311299", "31/12/2099"},
        {"DATEFORMAT=ddmmyy", "SIZE=6;FORMAT=D", "010126", "01/01/2026"},
        {"DATEFORMAT='DD/MM/YYYY'", "SIZE=10;FORMAT=D", "25/12/1999", "25/12/1999"},
        {"DATEFORMAT='YYYY-MM-DD'", "SIZE=10;FORMAT=D", "2024-02-29", "29/02/2024"},
        {"DATEFORMAT=DDMMYY", "SIZE=6;FORMAT=D", "000000", ""},
        {"DATEFORMAT=DDMMYY", "SIZE=6;FORMAT=D", "      ", ""},
        {"DATEFORMAT=DDMMYY", "SIZE=6;FORMAT=D", "310299", "Erro codificando data: \"310299\". Índice do campo=0"},
        {"DATEFORMAT=DDMMYY", "SIZE=6;FORMAT=D", "31AB99", "Erro codificando data: \"31AB99\". Índice do campo=0"},
        {"DATEFORMAT=DDMMYYYY", "SIZE=6;FORMAT=D", "311299", "Valor do tipo data inconsistente"},
        {"DATEFORMAT=DDXXYY", "SIZE=6;FORMAT=D", "311299", "Formato de data desconhecido (DDXXYY)"},
        {"", "SIZE=8.2;FORMAT=N", "00012345", "000123,45"},
        {"DECIMALSEPARATOR='.'", "SIZE=8.2;FORMAT=N", "00012.45", "00012,45"},
        {"", "SIZE=8.2;FORMAT=N", "        ", "0"},
        {"", "SIZE=8.2;FORMAT=N", " 1234567", "12345,67"},
        {"", "SIZE=5;FORMAT=N", " 123 ", "123"},
        {"BOOLFORMAT='S|N'", "SIZE=1;FORMAT=B", "N", "0"},
        {"BOOLFORMAT='S|N'", "SIZE=1;FORMAT=B", "S", "1"},
        {"BOOLFORMAT='S|N'", "SIZE=1;FORMAT=B", "X", "1"},
        {"", "SIZE=4;FORMAT=n", "  12", "  12"}, // other letters keep the bytes
        {"", "SIZE=3;FORMAT=A", "a b", "a b"},
    };
    // Worked examples from the table: SIZE=8.2 puts the separator before the last two digits, so
    // 00012345 becomes 000123,45 with its zeros kept. Blanks give 0 for numbers and an empty date,
    // and any value other than the false text gives 1 for a boolean.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.data);
        const std::string layout = std::string(c.settings) + "\nCLASS=1,FIELD=F;" + c.field;
        try {
            // The layout's first line holds only the settings, and its one record type has no
            // identifier.
            EXPECT_EQ(Trace(layout, c.data), std::string("0: F=") + c.result + " 9");
        } catch (const EFileLayError& e) {
            EXPECT_EQ(e.Message(), std::string("Erro na linha 1, coluna 1:\r\n") + c.result);
        }
    }
    // The header's separator becomes the system's.
    FormatSettingsScope dot('.', ',');
    EXPECT_EQ(Trace("DECIMALSEPARATOR=','\nCLASS=1,FIELD=F;SIZE=8.2;FORMAT=N", "00012,45"), "0: F=00012.45 9");
}

TEST_F(FileLayTest, DataErrorsNameLineAndColumn)
{
    const std::string dated = "DATEFORMAT=DDMMYY,LINETERMINATOR=LF\n"
                              "CLASS=1,FIELD=A;SIZE=2;FORMAT=A,TEXT=#32;SIZE=3,FIELD=D;SIZE=6;FORMAT=D\n";
    // D follows A (2 bytes) and filler (3), so it starts at column 6; the field index 2 counts the
    // filler as an item.
    EXPECT_EQ(ErrorOf(dated, "xx   010126\nxx   020226\nxx   310299\n"),
              "Erro na linha 3, coluna 6:\r\nErro codificando data: \"310299\". Índice do campo=2");
    EXPECT_EQ(ErrorOf(dated, "xx   0101"), "Erro na linha 1, coluna 6:\r\nFim de arquivo inesperado");
    // A line whose identifier matches no type fails with a message that carries no line and
    // column.
    EXPECT_EQ(ErrorOf(Layout("LINETERMINATOR=CRLF"), "H237\r\nD01\r\nQ02\r\nT02\r\n"), "Detail Q not found");
    // A type that reads no byte would match again and again.
    EXPECT_EQ(ErrorOf("\nLINEID=A;SIZE=1,CLASS=1,FIELD=X;SIZE=1;FORMAT=A\nLINEID='';SIZE=0", "AB"),
              "Erro na linha 2, coluna 1:\r\nO tipo de registro \"\" não lê nenhum byte");

    // A failure of the callback gets the same prefix.
    TFileReader reader(
        [](TFileReader&, uint8_t event, int32_t, std::string_view, std::string_view field, std::string_view, uint8_t&) {
            if (event == flFieldValue && field == "D")
                throw Exception("Não existe um campo chamado \"D\"");
        });
    // The callback's own exception reaches the caller as EFileLayError, prefixed with the position
    // of the field being reported.
    reader.LoadLayout(dated);
    MemoryStream data("xx   010126\n");
    try {
        reader.ReadData(data);
        FAIL();
    } catch (const EFileLayError& e) {
        EXPECT_EQ(e.Message(), "Erro na linha 1, coluna 6:\r\nNão existe um campo chamado \"D\"");
    }
}

TEST_F(FileLayTest, LayoutErrors)
{
    // The expected text for SIZE=abc is taken from StrToInt itself rather than written out.
    std::string notInteger;
    try {
        StrToInt("abc");
    } catch (const EConvertError& e) {
        notInteger = e.Message();
    }
    struct Case {
        const char* layout;
        std::string error;
    };
    // Lookup and syntax errors come bare, while range errors name the layout line and the column
    // where the value starts, e.g. column 14 after FIELD=A;SIZE=. Decimals are bounded by the
    // field's size, so 2.3 fails against a bound of 2.
    const Case cases[] = {
        {"BOOLFORMAT='SN'", "Formato de boleano (BOOLFORMAT) incorreto"},
        {"BOOLFORMAT=S|N", "Syntax error in command line"},
        {"DATEFORMAT=DDMMYY;X=1", "Parameter not found"},
        {"\nFIELD=A;SIZE=1;FORMAT=NN", "Formato desconhecido"},
        {"\nFIELD=A;FORMAT=N", "Parameter not found"},
        {"\nFIELD=A;SIZE=abc;FORMAT=N", notInteger},
        {"\nFIELD=A;SIZE=-5;FORMAT=A", "Erro no layout, linha 2, coluna 14:\r\nValor fora dos limites (0 a 65536): -5"},
        {"\nFIELD=A;SIZE=2000000000;FORMAT=A",
         "Erro no layout, linha 2, coluna 14:\r\nValor fora dos limites (0 a 65536): 2000000000"},
        {"\nFIELD=A;SIZE=2.3;FORMAT=N", "Erro no layout, linha 2, coluna 14:\r\nValor fora dos limites (0 a 2): 3"},
        {"\n\nPOSITION=-1", "Erro no layout, linha 3, coluna 10:\r\nValor fora dos limites (0 a 65536): -1"},
        {"\nLINESIZE=70000", "Erro no layout, linha 2, coluna 10:\r\nValor fora dos limites (0 a 65536): 70000"},
        {"\nTEXT=#300;SIZE=2", "Erro no layout, linha 2, coluna 6:\r\nValor fora dos limites (0 a 255): 300"},
        {"\nCLASS=256", "Erro no layout, linha 2, coluna 7:\r\nValor fora dos limites (0 a 255): 256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        TFileReader reader;
        try {
            reader.LoadLayout(c.layout);
            ADD_FAILURE();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
    }
}

TEST_F(FileLayTest, LayoutItemsAndSettings)
{
    TFileReader reader;
    reader.LoadLayout("CSV=1,DATEFORMAT=DDMMYYYY,DECIMALSEPARATOR=',',BOOLFORMAT='Sim|Não',OTHER=1\r\n"
                      "LINEID=AB;POSITION=9,POSITION=3,LINESIZE=50,GROUP=x,FIELD=V;SIZE=12.2;FORMAT=N;OBSERV='valor',"
                      "TEXT=#32;SIZE=3,TEXT='--'\r\n"
                      "GROUP=4,CLASS=2\r\n");
    // Settings come back as text; the unknown OTHER=1 raises no error, and LineTerminator stays
    // empty when not given.
    EXPECT_EQ(reader.Csv(), "1");
    EXPECT_EQ(reader.DateFormat(), "DDMMYYYY");
    EXPECT_EQ(reader.DecimalSeparator(), ",");
    EXPECT_EQ(reader.TrueText(), "Sim");
    EXPECT_EQ(reader.FalseText(), "Não");
    EXPECT_EQ(reader.LineTerminator(), "");
    ASSERT_EQ(reader.RecordTypes().size(), 2u);
    const TFileLayRecordType& t = reader.RecordTypes()[0];
    EXPECT_EQ(t.LINEID, "AB");
    // With no SIZE given, the identifier's size is the length of AB.
    EXPECT_EQ(t.SIZE, 2);
    // Of POSITION=9 and the later POSITION=3, the type keeps 3.
    EXPECT_EQ(t.POSITION, 3);
    EXPECT_EQ(t.LINESIZE, 50);
    // A GROUP value that is not a number becomes -1.
    EXPECT_EQ(t.GROUP, -1);
    ASSERT_EQ(t.items.size(), 3u);
    EXPECT_EQ(t.items[0].name, "V");
    EXPECT_EQ(t.items[0].SIZE, 12);
    EXPECT_EQ(t.items[0].decimals, 2);
    EXPECT_EQ(t.items[0].FORMAT, 'N');
    EXPECT_EQ(t.items[0].OBSERV, "valor");
    EXPECT_TRUE(t.items[0].isField);
    // A filler's name is its text: #32 with SIZE=3 gives three blanks, and '--' takes its size 2
    // from its length.
    EXPECT_EQ(t.items[1].name, "   ");
    EXPECT_FALSE(t.items[1].isField);
    EXPECT_EQ(t.items[2].name, "--");
    EXPECT_EQ(t.items[2].SIZE, 2);
    // The next line keeps POSITION, SIZE and CLASS, not LINEID, LINESIZE or GROUP.
    const TFileLayRecordType& u = reader.RecordTypes()[1];
    EXPECT_EQ(u.LINEID, "");
    EXPECT_EQ(u.SIZE, 2);
    EXPECT_EQ(u.POSITION, 3);
    EXPECT_EQ(u.LINESIZE, 0);
    EXPECT_EQ(u.GROUP, 4);
    EXPECT_EQ(u.CLASS, 2);
    EXPECT_EQ(reader.TrailerReserve(), 0); // no LINEID, no LINESIZE: no line of the data
}

TEST_F(FileLayTest, ReadsFromTheStreamPositionAndNamesAMissingLayout)
{
    // Reading starts at the stream's current position, so the four bytes before H237 are never
    // seen.
    MemoryStream data("skipH237\r\nD01\r\nT01\r\n\x1A");
    data.SetPosition(4);
    std::string trace;
    TFileReader reader([&](TFileReader&, uint8_t event, int32_t, std::string_view, std::string_view field,
                           std::string_view value, uint8_t&) {
        if (event == flFieldValue)
            trace += std::string(field) + "=" + std::string(value) + " ";
    });
    MemoryStream layout(Layout("LINETERMINATOR=CRLF"));
    reader.Read("HEADER.fla", layout, data);
    EXPECT_EQ(trace, "BANK=237 CEP=01 QT=01 ");
    EXPECT_EQ(reader.LayoutFileName(), "HEADER.fla");
    // The read consumes the stream to its end, the end-of-file mark included.
    EXPECT_EQ(data.Position(), data.Size());

    try {
        // This overload takes only a layout path; the file is not there, so reading it fails with
        // the path in the message.
        reader.Read("no-such-folder/HEADER.fla", data);
        FAIL();
    } catch (const EFileLayError& e) {
        EXPECT_EQ(e.Message().rfind("Erro de leitura do layout \"no-such-folder/HEADER.fla\": ", 0), 0u) << e.Message();
    }
}

} // namespace
} // namespace orv
