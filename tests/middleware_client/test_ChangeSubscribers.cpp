// A completed command tells the subscribers of its definition's library and group what changed:
// the change code follows the definition's kind, and a definition of kind 1 takes the key from
// its own first "+" field.
#include "middleware_client/ChangeSubscribers.h"

#include "middleware_client/orvClient.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orv;

namespace {

struct Heard {
    std::string name;
    std::string key;
    int32_t code;
};

// A client record set over definitions made here: NOME, then the "+" field ID, then VALOR.
std::unique_ptr<TorvClientRecordset> Completed(uint8_t definitionKind, const std::string& fullName = "LIB.GRP.INTF")
{
    auto defs = std::make_unique<TORVSymbolDefs>();
    defs->fullName = fullName;
    defs->kind = TORVCustomSymbolDefs::OutputKind;
    defs->definitionKind = definitionKind;
    const struct {
        const char* name;
        char type;
        int16_t size;
    } fields[] = {{"NOME", 'A', 20}, {"ID", '+', 0}, {"VALOR", 'N', 10}};
    for (const auto& f : fields) {
        TORVSymbolDef& d = defs->AddField(f.name);
        d.type = f.type;
        d.size = f.size;
    }
    defs->UpdateRowOffsets();
    auto rs = std::make_unique<TorvClientRecordset>();
    rs->UseDefinitions(std::move(defs));
    rs->AppendRowFromArray({"primeiro", 41, 7});
    rs->AppendRowFromArray({"segundo", 42, 8});
    rs->Last();
    return rs;
}

TorvRequestHeader Reply(uint8_t kind)
{
    TorvRequestHeader header;
    header.replyKind = kind;
    return header;
}

class Subscribers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ids.push_back(Subscribe("LIB.GRP", [this](const std::string& n, const Variant& k, int32_t c) {
            heard.push_back({n, VarToStr(k), c});
        }));
    }
    void TearDown() override
    {
        for (int32_t id : ids)
            Unsubscribe(id);
    }
    std::vector<int32_t> ids;
    std::vector<Heard> heard;
};

} // namespace

TEST(ChangeCodes, ByDefinitionKind)
{
    EXPECT_EQ(ChangeCodeOfKind(0), kNoChange);
    EXPECT_EQ(ChangeCodeOfKind(1), 1);
    EXPECT_EQ(ChangeCodeOfKind(2), 0);
    EXPECT_EQ(ChangeCodeOfKind(3), 2);
    EXPECT_EQ(ChangeCodeOfKind(9), kNoChange);
}

TEST_F(Subscribers, EachDefinitionKindTellsItsCodeOrNothing)
{
    const struct {
        uint8_t definitionKind;
        bool told;
        int32_t code;
    } cases[] = {{0, false, 0}, {1, true, 1}, {2, true, 0}, {3, true, 2}};
    for (const auto& c : cases) {
        heard.clear();
        auto rs = Completed(c.definitionKind);
        rs->DoComplete(Reply(1), "");
        ASSERT_EQ(heard.size(), c.told ? 1u : 0u) << int(c.definitionKind);
        if (c.told) {
            EXPECT_EQ(heard[0].name, "LIB.GRP");
            EXPECT_EQ(heard[0].code, c.code);
        }
    }
}

// Kind 1: the record set is refreshed and the key is its own "+" field, of the row it stands on.
TEST_F(Subscribers, KindOneTakesTheKeyFromItsOwnFirstAutoField)
{
    auto rs = Completed(1);
    rs->DoComplete(Reply(1), "");
    EXPECT_EQ(VarToStr(rs->KeyValue()), "42");
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].key, "42");
    rs->First();
    rs->DoComplete(Reply(1), "");
    EXPECT_EQ(heard.back().key, "41");

    // No row to take a key from: a null key, and the subscribers are told all the same.
    rs->ClearRows();
    const size_t before = heard.size();
    EXPECT_NO_THROW(rs->DoComplete(Reply(1), ""));
    EXPECT_TRUE(VarIsEmptyOrNull(rs->KeyValue()));
    EXPECT_EQ(heard.size(), before + 1);

    // Reply kind 3 (nothing) still tells; kind 2 (a server error) never does.
    heard.clear();
    rs->DoComplete(Reply(3), "");
    EXPECT_EQ(heard.size(), 1u);
    heard.clear();
    rs->SetRaiseErrors(false);
    rs->DoComplete(Reply(2), "falhou");
    EXPECT_TRUE(heard.empty());
}

// Only the subscribers of that library and group hear it; one that throws stops nobody.
TEST_F(Subscribers, OnlyTheGroupsSubscribersAndTheirFailuresAreSwallowed)
{
    int other = 0, after = 0;
    ids.push_back(Subscribe("LIB.OUTRO", [&](const std::string&, const Variant&, int32_t) { ++other; }));
    ids.push_back(Subscribe("LIB.GRP", [](const std::string&, const Variant&, int32_t) {
        throw std::runtime_error("assinante com defeito");
    }));
    ids.push_back(Subscribe("LIB.GRP", [&](const std::string&, const Variant&, int32_t) { ++after; }));
    auto rs = Completed(2);
    int afterExecute = 0;
    rs->AfterExecute = [&](TorvClientRecordset&) { ++afterExecute; };
    EXPECT_NO_THROW(rs->DoComplete(Reply(1), ""));
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(afterExecute, 1);

    for (size_t i = 1; i < ids.size(); ++i)
        Unsubscribe(ids[i]);
    ids.resize(1);
    EXPECT_EQ(SubscriberCount(), 1u);
}

TEST(SubscriberTable, ClearingLeavesNobodyToTell)
{
    int told = 0;
    Subscribe("LIB.GRP", [&](const std::string&, const Variant&, int32_t) { ++told; });
    ClearSubscribers();
    EXPECT_EQ(SubscriberCount(), 0u);
    NotifySubscribers("LIB.GRP", Variant(), 1);
    EXPECT_EQ(told, 0);
}
