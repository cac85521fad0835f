// Fields defined by expressions inside record sets: computed values follow the row they are read
// on, aggregate fields are stored like plain ones and filled from their definitions.
#include "holm/server/common/expression/orvCalcEngine.h"
#include "holm/server/common/recordset/orvRecordset.h"
#include "tests/holm/server/common/recordset/RecordsetTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orv;
using orvtest::FieldSpec;
using orvtest::MakeDefs;
using orvtest::MakeSet;

namespace {

// VALOR and DESCONTO with two decimals, then the computed field C.
std::unique_ptr<TorvRecordset> WithComputed(const char* expression, char type = 'N', int16_t size = 10,
                                            int8_t decimals = 0)
{
    // C is field 2, after two numeric fields with two decimals; it takes the given type, size and
    // decimals with the expression as its definition.
    return MakeSet({{"VALOR", 'N', 10, 2}, {"DESCONTO", 'N', 10, 2}, {"C", type, size, decimals, "", expression}});
}

// Expressions that fail, an unknown field, a self reference, division by zero with either operator
// or a wrong argument count, give null in the row instead of raising.
TEST(CalcFields, ComputedValuesOnAppendAndAfterMoving)
{
    struct Case {
        const char* expression;
        char type;
        Variant valor, desconto;
        Variant expected;
    };
    const Variant none;
    const Case cases[] = {
        {"null_to_z(DESCONTO) * 2", 'N', Variant(1.0), none, Variant(0)},
        {"null_to_z(DESCONTO) * 2", 'N', Variant(1.0), Variant(2.5), Variant(5)},
        {"if(VALOR > 100, 'A', 'B')", 'A', none, none, Variant("B")},
        {"if(VALOR > 100, 'A', 'B')", 'A', Variant(150.0), none, Variant("A")},
        {"VALOR + DESCONTO", 'N', Variant(1.0), none, none}, // null field: null result
        {"VALOR + NAO_EXISTE", 'N', Variant(1.0), none, none},
        {"C + 1", 'N', Variant(1.0), none, none}, // refers to itself
        {"VALOR \\ 0", 'N', Variant(7.0), none, none},
        {"VALOR / 0", 'N', Variant(7.0), none, none},
        {"if(VALOR, 1)", 'N', Variant(7.0), none, none},
        {"'R$ ' + VALOR", 'A', Variant(7.5), none, Variant("R$ 7,5")},
    };
    // The comma in "R$ 7,5" comes from these settings.
    FormatSettingsScope brazilian(FormatSettings::Brazilian());
    for (const Case& c : cases) {
        auto set = WithComputed(c.expression, c.type);
        set->Append();
        // An empty table value means the field is left unset, so it stays null in the row.
        if (!c.valor.IsEmpty())
            set->SetFieldByName("VALOR", c.valor);
        if (!c.desconto.IsEmpty())
            set->SetFieldByName("DESCONTO", c.desconto);
        // Read before Post, while the row is still being appended.
        EXPECT_EQ(set->GetFieldByName("C"), c.expected) << c.expression << " while appending";
        set->Post();
        set->Append();
        set->SetFieldByName("VALOR", Variant(-1.0)); // a second row, to move away and back
        set->Post();
        set->First();
        EXPECT_EQ(set->GetFieldByName("C"), c.expected) << c.expression << " after moving";
        // A null result also shows as a null field, and any other result as a set one.
        EXPECT_EQ(set->GetFieldIsNull(2), c.expected.IsEmpty()) << c.expression;
    }
}

TEST(CalcFields, ValuesFollowEveryChangeOfTheRow)
{
    auto set = WithComputed("VALOR * 2 + null_to_z(DESCONTO)");
    set->Append();
    EXPECT_EQ(set->GetFieldByName("C"), Variant()); // VALOR still null
    set->SetFieldByName("VALOR", Variant(10.0));
    // 10 * 2 + 0 = 20; after VALOR becomes 30 and DESCONTO 1, the next read must give 30 * 2 + 1 =
    // 61.
    EXPECT_EQ(set->GetFieldByName("C"), Variant(20));
    set->SetFieldByName("VALOR", Variant(30.0)); // a value read before must not stay
    set->SetFieldByName("DESCONTO", Variant(1.0));
    EXPECT_EQ(set->GetFieldByName("C"), Variant(61));
    set->Post();
    set->Append(); // a new row starts without the last row's value
    EXPECT_EQ(set->GetFieldByName("C"), Variant());
    set->SetFieldByName("VALOR", Variant(1.0));
    set->Post();

    set->First();
    EXPECT_EQ(set->GetFieldByName("C"), Variant(61));
    EXPECT_FALSE(set->Modified()) << "reading a computed field is no edit";
    set->Next();
    // The second row has VALOR 1 and no DESCONTO: 1 * 2 + 0 = 2.
    EXPECT_EQ(set->GetFieldByName("C"), Variant(2));
    set->Prior();
    set->SetFieldByName("DESCONTO", Variant());
    // UpdateRow stores the edit in the first row: 30 * 2 + 0 = 60, and moving to the last row and
    // back shows the value stayed.
    set->UpdateRow();
    EXPECT_EQ(set->GetFieldByName("C"), Variant(60));
    set->Last();
    set->First();
    EXPECT_EQ(set->GetFieldByName("C"), Variant(60));
    EXPECT_EQ(set->RecordCount(), 2);
}

TEST(CalcFields, AnImageStoredDirectlyChangesTheRowLikeAValue)
{
    // A text field's image is the value's bytes; storing either way must refresh computed fields
    // and leave the same image.
    auto set = MakeSet({{"NOME", 'A', 10, 0}, {"C", 'A', 20, 0, "", "'<' + NOME + '>'"}});
    set->Append();
    set->SetFieldImage(0, "abc");
    EXPECT_EQ(set->GetFieldByName("C"), Variant("<abc>"));
    set->SetFieldImage(0, "xyz");
    EXPECT_EQ(set->GetFieldByName("C"), Variant("<xyz>")) << "a value read before must not stay";
    const std::string image = set->GetFieldImage(0);
    set->SetFieldByName("NOME", Variant("xyz"));
    EXPECT_EQ(set->GetFieldImage(0), image);
    set->SetFieldImage(0, "");
    // Storing an empty image makes the field null.
    EXPECT_TRUE(set->GetFieldIsNull(0));
}

TEST(CalcFields, FieldsReadingEachOtherEndInNullNotInRecursion)
{
    // A and B read each other, so neither can be computed from the other.
    std::vector<FieldSpec> fields{{"V", 'N', 10, 0}, {"A", 'N', 10, 0, "", "B + 1"}, {"B", 'N', 10, 0, "", "A + 1"}};
    // A chain longer than the evaluation nesting allows: F0 = F1 + 1, ..., F299 = V.
    std::vector<std::string> names, expressions;
    for (int i = 0; i < 300; ++i) {
        names.push_back("F" + std::to_string(i));
        expressions.push_back(i < 299 ? "F" + std::to_string(i + 1) + " + 1" : "V");
    }
    for (int i = 0; i < 300; ++i)
        fields.push_back({names[i].c_str(), 'N', 10, 0, "", expressions[i].c_str()});
    auto set = MakeSet(fields);
    set->Append();
    set->SetFieldByName("V", Variant(1));
    // The mutual reference ends in null rather than in endless recursion.
    EXPECT_EQ(set->GetFieldByName("A"), Variant());
    EXPECT_EQ(set->GetFieldByName("B"), Variant());
    // Fk is V + (299 - k): F250 = 1 + 49 = 50, close enough to F299 to stay within the nesting
    // cap.
    EXPECT_EQ(set->GetFieldByName("F250"), Variant(50));
    set->SetFieldByName("V", Variant(2));
    EXPECT_EQ(set->GetFieldByName("F0"), Variant()); // too deep: null, no stack exhaustion
    // Changing V refreshes the chain: F280 = 2 + 19 = 21.
    EXPECT_EQ(set->GetFieldByName("F280"), Variant(21));
}

// A parse error or a malformed aggregate rejects the whole definition set with EExprError and
// leaves the record set with no fields, so VALOR cannot be found; the same set then accepts valid
// definitions.
TEST(CalcFields, AnExpressionThatDoesNotParseRejectsTheDefinitions)
{
    auto set = std::make_unique<TorvRecordset>();
    for (const char* expression : {"VALOR +", "RANK(VALOR)", "RANK(VALOR, 5)"}) {
        EXPECT_THROW(
            set->UseDefinitions(MakeDefs("LIB.GRP.INTF", {{"VALOR", 'N', 10, 2}, {"C", 'N', 10, 0, "", expression}})),
            EExprError)
            << expression;
        EXPECT_EQ(set->FieldCount(), 0) << expression;
        EXPECT_THROW(set->GetFieldByName("VALOR"), EorvRecordsetError);
    }
    set->UseDefinitions(MakeDefs("LIB.GRP.INTF", {{"VALOR", 'N', 10, 2}, {"C", 'N', 10, 0, "", "VALOR * 2"}}));
    set->Append();
    set->SetFieldByName("VALOR", Variant(2.0));
    EXPECT_EQ(set->GetFieldByName("C"), Variant(4));
}

// The pass that fills aggregate fields lives outside the framework; this one follows the
// definitions: rows arrive sorted, the aggregate restarts when the partition keys change.
void FillAggregates(TorvRecordset& set)
{
    for (int32_t field = 0; field < set.FieldCount(); ++field) {
        TOLAPDef def;
        if (!ParseOLAPDef(set.FieldDef(field).expression, def))
            continue;
        auto aggregate = def.aggregateClass();
        // A start value no joined key text can equal, since joined keys are empty or end in '\0',
        // so the first row always resets the aggregate.
        std::string partition = "\x01";
        for (set.First(); !set.Eof(); set.Next()) {
            std::string keys;
            for (const std::string& key : def.partitionKeys)
                keys += VarToStr(set.GetFieldByName(key)) + '\0';
            // A change of partition restarts the aggregate; rows within one partition carry it on.
            if (keys != partition)
                aggregate->Reset();
            partition = keys;
            aggregate->Accumulate(set.GetFieldByName(def.fieldName));
            // The result goes into the current row and UpdateRow keeps it before Next moves on.
            set.SetFieldByIndex(field, aggregate->Result());
            set.UpdateRow();
        }
    }
}

TEST(CalcFields, RanksAndRunningSumsAreStoredWithTheRows)
{
    auto set = MakeSet({{"COD_BANCO", 'A', 3},
                        {"VALOR", 'N', 10, 2},
                        {"POS", 'N', 10, 0, "", "RANK(VALOR, [COD_BANCO])"},
                        {"ACUM", 'N', 10, 2, "", "RSUM(VALOR, [VALOR], [COD_BANCO])"}});
    struct Row {
        const char* bank;
        Variant valor;
        Variant rank, sum;
    };
    // Bank 001: values 300, 300, 100 rank 1, 1, 2 with running sums 300, 600, 700; bank 002
    // restarts, a null value getting a null rank and a sum of 0, then 50 ranking 1 with sum 50.
    const Row rows[] = {
        {"001", Variant(300.0), Variant(1), Variant(300.0)}, {"001", Variant(300.0), Variant(1), Variant(600.0)},
        {"001", Variant(100.0), Variant(2), Variant(700.0)}, {"002", Variant(), Variant(), Variant(0.0)},
        {"002", Variant(50.0), Variant(1), Variant(50.0)},
    };
    for (const Row& r : rows) {
        set->Append();
        set->SetFieldByName("COD_BANCO", Variant(r.bank));
        set->SetFieldByName("VALOR", r.valor);
        set->Post();
    }
    set->First();
    EXPECT_EQ(set->GetFieldByName("POS"), Variant()) << "aggregates arrive filled; nothing computes them";

    FillAggregates(*set);
    int32_t i = 0;
    for (set->First(); !set->Eof(); set->Next(), ++i) {
        EXPECT_EQ(set->GetFieldByName("POS"), rows[i].rank) << "row " << i;
        EXPECT_EQ(set->GetFieldByName("ACUM"), rows[i].sum) << "row " << i;
    }
    // All five rows were checked.
    EXPECT_EQ(i, 5);
}

} // namespace
