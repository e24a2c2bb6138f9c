/*
 * Checks varType conversions, cVarTable storage and the messages cTableManager sends when a table
 * changes. Listeners are registered under the hear() or hearToo() callback, which append a line to
 * gHeard for each message, so a test compares both content and order of delivery. A change made
 * while listeners are being told waits until that pass is over, and many tests here turn on this
 * rule. The manager is one shared instance, so the fixture compares its string and table counts
 * before and after each test to catch leaks.
 */
#include "tableManager.h"
#include "varTable.h"
#include "varType.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Kel::cTableManager;
using Kel::cVarTable;
using Kel::IVarTable;
using Kel::sMsgNotify;
using Kel::varType;

// What the listeners heard, one line per message: "listener key=value".
std::vector<std::string> gHeard;

// Handed to the manager as the user pointer of a registration. The react function is optional and
// lets a test change tables from inside a message.
struct Listener
{
    const char* name;
    std::function<void(sMsgNotify&)> react;
};

std::string describe(const sMsgNotify& message)
{
    const auto* listener = static_cast<Listener*>(message.user);
    // Values without a text form, such as nil or a table, show as "?".
    return std::string(listener->name) + " " + message.keyText + "=" + message.value->toString("?").c_str();
}

void hear(sMsgNotify& message)
{
    // Recorded before reacting, so messages that the reaction causes at once come after the line
    // that caused them.
    gHeard.push_back(describe(message));
    auto* listener = static_cast<Listener*>(message.user);
    if (listener->react)
        listener->react(message);
}

// A second callback, so that one listener can be left out of its own change.
void hearToo(sMsgNotify& message)
{
    hear(message);
}

class VarTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gHeard.clear();
        // The shared manager may already hold strings and tables, so leaks are measured against
        // these counts and not against zero.
        mStrings = manager().getStringCount();
        mTables = cVarTable::m_TableCount;
    }
    void TearDown() override
    {
        for (Listener* listener : mListeners) {
            // Removed under both callbacks because listen() doesn't note which one was used. A
            // registration left behind would outlive the test's local Listener.
            manager().RemoveListener(hear, listener);
            manager().RemoveListener(hearToo, listener);
        }
        EXPECT_EQ(manager().getStringCount(), mStrings) << "text copies left";
        EXPECT_EQ(cVarTable::m_TableCount, mTables) << "tables left";
    }
    static cTableManager& manager() { return cTableManager::Instance(); }
    void listen(Listener& listener, IVarTable* filter = nullptr, Kel::VarTableCallback callback = hear)
    {
        mListeners.push_back(&listener);
        manager().AddListener(callback, &listener, filter);
    }

    std::vector<Listener*> mListeners;
    int32_t mStrings = 0;
    int32_t mTables = 0;
};

uint32_t nameHash(const char* text)
{
    // zlib inverts the CRC once at the end and the ~ takes that back. An empty text therefore
    // hashes to 0xFFFFFFFF, not 0.
    return ~uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
}

TEST(varType, Conversions)
{
    int data = 0;
    // The integer is a signed 32-bit value, so 0xFFFFFFFF reads as -1. Floats lose their fraction
    // towards zero and clamp at the ends of the range; texts yield their leading number, so
    // "12.5x" gives 12 and 12.5. The asFloat of the "nan" row is a filler that is not compared.
    const struct { const char* name; varType value; int asInt; float asFloat; const char* asText; const char* asString; } cases[] = {
        {"nil", varType(), 0, 0.0f, "", "fallback"},
        {"integer", varType(-42), -42, -42.0f, "", "-42"},
        {"unsigned", varType(0xFFFFFFFFu), -1, -1.0f, "", "-1"},
        {"float", varType(-2.75f), -2, -2.75f, "", "-2.75"},
        {"huge float", varType(1e20f), INT32_MAX, 1e20f, "", "1e+20"},
        {"negative huge float", varType(-1e20f), INT32_MIN, -1e20f, "", "-1e+20"},
        {"nan", varType(std::numeric_limits<float>::quiet_NaN()), 0, 0.0f, "", "nan"},
        {"text", varType("12.5x"), 12, 12.5f, "12.5x", "12.5x"},
        {"null text", varType(static_cast<const char*>(nullptr)), 0, 0.0f, "", ""},
        {"data", varType(static_cast<void*>(&data)), 0, 0.0f, "", "fallback"},
        {"table", varType(varType::nullTable()), 0, 0.0f, "", "fallback"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(c.value), c.asInt) << c.name;
        // The || chain binds before the ?:, so 7 is expected for nil, data and tables. A text
        // counts as convertible even when null, which gives 0 and not the fallback.
        EXPECT_EQ(c.value.toI32(7), c.value.isNil() || c.value.isDataPtr() || c.value.isTable() ? 7 : c.asInt) << c.name;
        // NaN is unequal to itself, so this row needs isnan() in place of a comparison.
        if (std::isnan(c.asFloat) || !std::strcmp(c.name, "nan"))
            EXPECT_TRUE(std::isnan(static_cast<float>(c.value))) << c.name;
        else
            EXPECT_EQ(static_cast<float>(c.value), c.asFloat) << c.name;
        EXPECT_STREQ(static_cast<const char*>(c.value), c.asText) << c.name;
        EXPECT_EQ(c.value.toString("fallback"), c.asString) << c.name;
        // Unlike toString(), toStPtr() doesn't format numbers: -42 gives the fallback here and
        // "-42" above.
        EXPECT_STREQ(c.value.toStPtr("none"), c.value.isString() ? c.asText : "none") << c.name;
        EXPECT_EQ(c.value.isString(), c.value.iscstrPtr()) << c.name;
    }
    EXPECT_EQ(varType(1.5f).toF32(9.0f), 1.5f);
    EXPECT_EQ(varType().toF32(9.0f), 9.0f);
    EXPECT_EQ(varType().toString(nullptr), "");
    EXPECT_EQ(static_cast<unsigned>(varType(-1)), 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<Kel::String>(varType(3)), "3");
    // Listed in the order of the EType values 0 to 5, which the loop relies on.
    const varType types[] = {varType(), varType(1), varType(1.0f), varType("a"), varType(static_cast<void*>(&data)),
                             varType(varType::nullTable())};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(types[i].type(), varType::EType(i));
}

TEST(varType, NullTableAbsorbsEverything)
{
    // A value that is no table yields the shared null table, so callers can chain calls on the
    // result without testing it first.
    IVarTable& table = varType(5).toTable();
    EXPECT_EQ(&table, &varType::nullTable());
    EXPECT_EQ(&static_cast<IVarTable&>(varType(static_cast<IVarTable*>(nullptr))), &table);
    table.AddRef();
    table.Release();
    // One release more than the references taken; the shared object must survive it, as the calls
    // below still use it.
    table.Release();
    table.Set("a", 1);
    table.SendCommand("c");
    table.PostCommand("c");
    // The null table returns nil even though a default of 9 is passed.
    EXPECT_TRUE(table.Get("a", 9).isNil());
    EXPECT_EQ(&table.CreateSubTable("s"), &table);
    table.GetManager().AddListener(hear, nullptr, nullptr);
    table.GetManager().RemoveListener(hear, nullptr);
}

TEST_F(VarTableTest, SetAndGet)
{
    // Create() hands the caller one reference, given back by the Release() at the end. Without
    // that the table count in TearDown() would be off by one.
    cVarTable* table = manager().Create("player");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(cVarTable::m_TableCount, mTables + 1);
    EXPECT_EQ(&table->GetManager(), static_cast<Kel::ITableManager*>(&manager()));
    table->Set("health", 100);
    const varType health = table->Get("health", varType());
    EXPECT_TRUE(health.isI32());
    EXPECT_EQ(health.toI32(), 100);
    EXPECT_EQ(table->Get("mana", 7).toI32(), 7);
    EXPECT_EQ(cVarTable::CalcKey("health"), nameHash("health"));
    EXPECT_EQ(cVarTable::CalcKey(nullptr), cVarTable::CalcKey(""));
    // Passing the hash of a name finds the entry stored under the name, so an integer key and a
    // text with that hash share one entry.
    EXPECT_EQ(table->Get(nameHash("health"), 0).toI32(), 100) << "keys are compared by their hash";

    // The integer 5 serves as the key itself while "5" is hashed first, so these are two entries.
    // 5 and 5u are the same key.
    table->Set(5, "integer five");
    table->Set("5", "text five");
    EXPECT_STREQ(table->Get(5, varType()).toStPtr(""), "integer five");
    EXPECT_STREQ(table->Get("5", varType()).toStPtr(""), "text five");
    EXPECT_EQ(table->Get(5u, varType()).toString(), "integer five");

    // Stored texts are the table's own copies.
    char text[] = "copied";
    table->Set("name", text);
    text[0] = 'X';
    EXPECT_STREQ(table->Get("name", varType()).toStPtr(""), "copied");
    table->Release();
}

TEST_F(VarTableTest, OnlyRealChangesAreTold)
{
    cVarTable* table = manager().Create("t");
    Listener all{"all", {}};
    listen(all);
    // Same characters at another address, to show that texts are compared by content and not by
    // pointer.
    char again[] = "abc";
    // The steps build on each other: each value is compared with the one the step before left
    // under the key. A change of type alone, 100 to 100.0f, counts as a change.
    const struct { const char* name; varType value; bool told; } steps[] = {
        {"new key", 100, true},
        {"same integer", 100, false},
        {"float of the same number", 100.0f, true},
        {"same float", 100.0f, false},
        {"negative zero differs", -0.0f, true},
        {"text", "abc", true},
        {"same text elsewhere", again, false},
        {"nil", varType(), true},
        {"nil again", varType(), false},
    };
    for (const auto& step : steps) {
        gHeard.clear();
        table->Set("key", step.value);
        EXPECT_EQ(gHeard.size(), step.told ? 1u : 0u) << step.name;
    }
    gHeard.clear();
    // A missing key already reads as nil, so storing nil there changes nothing that a listener
    // could see.
    table->Set("fresh", varType());
    EXPECT_TRUE(gHeard.empty()) << "nil on a new key";
    table->Release();
}

TEST_F(VarTableTest, FiltersAndOwnCallback)
{
    cVarTable* t = manager().Create("T");
    cVarTable* u = manager().Create("U");
    Listener onlyT{"onlyT", {}}, all{"all", {}}, setter{"setter", {}};
    listen(onlyT, t);
    listen(all);
    listen(setter, nullptr, hearToo);
    t->Set("x", 1);
    u->Set("y", 2);
    // The callback given to Set() is left out of the pass, so a component isn't told of its own
    // change: "setter" is registered with hearToo and misses z=3.
    t->Set("z", 3, hearToo);
    const std::vector<std::string> expected = {"onlyT x=1", "all x=1", "setter x=1", "all y=2", "setter y=2",
                                               "onlyT z=3", "all z=3"};
    EXPECT_EQ(gHeard, expected);

    gHeard.clear();
    // The pair of hear and "all" is registered already. Adding it again must not leave a copy
    // behind, as one removal has to silence it.
    manager().AddListener(hear, &all, nullptr);
    manager().RemoveListener(hear, &all);
    t->Set("x", 4);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"onlyT x=4", "setter x=4"}));
    t->Release();
    u->Release();
}

TEST_F(VarTableTest, ChangesDuringAPassArriveAfterIt)
{
    cVarTable* table = manager().Create("t");
    Listener first{"first", [&](sMsgNotify& message) {
                       if (!std::strcmp(message.keyText, "a")) {
                           table->Set("b", 2);
                           table->Set("c", 3);
                       }
                   }};
    Listener second{"second", {}};
    listen(first);
    listen(second);
    // Setting "b" and "c" inside the pass for "a" only queues them. Each pass reaches both
    // listeners before the next begins, and the queue keeps the order in which the changes were
    // made.
    table->Set("a", 1);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"first a=1", "second a=1", "first b=2", "second b=2", "first c=3",
                                                "second c=3"}));

    gHeard.clear();
    first.react = [&](sMsgNotify& message) {
        if (!std::strcmp(message.keyText, "a"))
            table->SendCommand("now");
    };
    table->Set("a", 5);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"first a=5", "first now=1", "second now=1", "second a=5"}));

    gHeard.clear();
    first.react = [&](sMsgNotify& message) {
        if (!std::strcmp(message.keyText, "a"))
            table->PostCommand("later");
    };
    table->Set("a", 6);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"first a=6", "second a=6", "first later=1", "second later=1"}));

    gHeard.clear();
    // An integer key has no text to report, which leaves the part before the = empty.
    table->PostCommand(7);
    EXPECT_EQ(gHeard, (std::vector<std::string>{"first =1", "second =1"})) << "outside a pass a post is at once";
    table->Release();
}

TEST_F(VarTableTest, QueuedChangeShowsTheValueAtDelivery)
{
    cVarTable* table = manager().Create("t");
    // The listener adds keys while a change is queued, so the entries move and
    // are sorted before the queued message is delivered.
    Listener mover{"mover", [&](sMsgNotify& message) {
                       if (!std::strcmp(message.keyText, "start")) {
                           table->Set("queued", "first");
                           for (int i = 0; i < 40; ++i)
                               table->Set(1000 + i, i);
                           table->Set("queued", "second");
                       }
                   }};
    listen(mover);
    table->Set("start", 1);
    ASSERT_GE(gHeard.size(), 3u);
    EXPECT_EQ(gHeard[0], "mover start=1");
    EXPECT_EQ(gHeard[1], "mover queued=second");
    EXPECT_EQ(gHeard.back(), "mover queued=second");
    // One message for "start", two for "queued" and 40 for the integer keys. Both "queued"
    // messages show "second", because the value is looked up at delivery and not stored with the
    // queued change.
    EXPECT_EQ(gHeard.size(), 43u);
    table->Release();
}

TEST_F(VarTableTest, ListenerThatClearsOrReleasesTheTable)
{
    cVarTable* table = manager().Create("t");
    Listener clearer{"clearer", [&](sMsgNotify&) { table->Clear(); }};
    Listener after{"after", {}};
    listen(clearer, table);
    listen(after, table);
    table->Set("text", "value");
    EXPECT_EQ(gHeard, (std::vector<std::string>{"clearer text=value"})) << "the entry is gone for the next listener";
    EXPECT_TRUE(table->Get("text", varType()).isNil());

    gHeard.clear();
    clearer.react = [&](sMsgNotify& message) {
        if (message.table == table) {
            // Gives back the last reference in the middle of a pass. "after" still hears the
            // value, so the table has to live until the pass ends; TearDown() then checks that it
            // is gone.
            table->Release();
            table = nullptr;
        }
    };
    table->Set("text", "again");
    EXPECT_EQ(gHeard, (std::vector<std::string>{"clearer text=again", "after text=again"}));
    EXPECT_EQ(table, nullptr);
}

TEST_F(VarTableTest, EveryKeyIsFoundAsTheTableGrows)
{
    cVarTable* table = manager().Create("big");
    std::vector<std::string> names;
    for (int i = 0; i < 61; ++i) {
        names.push_back("key" + std::to_string(i * 7919));
        table->Set(names.back().c_str(), i);
        table->Set(-i, i * 2);
        // Reads everything back after each insertion, so a failure names the exact size at which a
        // key got lost. The default of -1 can't be mistaken for a stored value, as those are 0 or
        // more.
        for (int j = 0; j <= i; ++j) {
            ASSERT_EQ(table->Get(names[size_t(j)].c_str(), -1).toI32(), j) << "after " << i << " keys";
            ASSERT_EQ(table->Get(-j, -1).toI32(), j * 2) << "after " << i << " keys";
        }
    }
    table->Release();
}

TEST_F(VarTableTest, SubTablesLiveInTheirParent)
{
    cVarTable* parent = manager().Create("parent");
    Listener all{"all", {}};
    listen(all);
    IVarTable& child = parent->CreateSubTable("child");
    EXPECT_EQ(gHeard.size(), 1u) << "storing the sub-table is a change";
    // Asking again for an existing sub-table returns the same object and adds none, so the count
    // below is parent and child alone.
    EXPECT_EQ(&parent->CreateSubTable("child"), &child);
    EXPECT_EQ(cVarTable::m_TableCount, mTables + 2);
    child.Set("inner", "deep");
    EXPECT_STREQ(parent->Get("child", varType()).toTable().Get("inner", varType()).toStPtr(""), "deep");
    IVarTable& numbered = parent->CreateSubTable(9);
    EXPECT_NE(&numbered, &child);

    // Replacing a sub-table releases it once the pass is over.
    parent->Set(9, 0);
    // Parent, child and the numbered table made three; the replaced one is gone by the time Set()
    // returns.
    EXPECT_EQ(cVarTable::m_TableCount, mTables + 2);
    // The parent holds the reference to its sub-table, so the child goes with it and must not be
    // released here.
    parent->Release();
    EXPECT_EQ(cVarTable::m_TableCount, mTables);
}

TEST_F(VarTableTest, ClearFreesAndTellsNoOne)
{
    cVarTable* table = manager().Create("t");
    table->Set("text", "some text");
    table->Set(3, 4.5f);
    table->CreateSubTable("sub").Set("s", "t");
    // Registered after the table is filled, so any message heard comes from Clear().
    Listener all{"all", {}};
    listen(all);
    table->Clear();
    EXPECT_TRUE(gHeard.empty());
    EXPECT_EQ(manager().getStringCount(), mStrings + 1) << "only the name is left";
    EXPECT_EQ(cVarTable::m_TableCount, mTables + 1);
    EXPECT_TRUE(table->Get("text", varType()).isNil());
    // A balanced pair leaves the table alive; the Release() at the end takes the last reference.
    table->AddRef();
    table->Release();
    EXPECT_EQ(cVarTable::m_TableCount, mTables + 1);
    table->Release();
}

TEST_F(VarTableTest, StringsOfTheManager)
{
    EXPECT_STREQ(manager().RegisterString(nullptr), "");
    // Null and empty texts share one string that isn't counted, so unregistering either below must
    // leave the count unchanged.
    EXPECT_EQ(manager().RegisterString(""), manager().RegisterString(nullptr));
    EXPECT_EQ(manager().getStringCount(), mStrings);
    const char* copy = manager().RegisterString("word");
    EXPECT_STREQ(copy, "word");
    EXPECT_EQ(manager().getStringCount(), mStrings + 1);
    manager().UnregisterString(copy);
    manager().UnregisterString(nullptr);
    manager().UnregisterString("");
    const varType text = manager().CopyValue("copy me");
    EXPECT_EQ(manager().getStringCount(), mStrings + 1);
    // CopyValue() made a text copy that belongs to the caller; if it weren't freed here,
    // TearDown() would report it.
    manager().FreeValue(text);
    // A number needs no copy and comes through as it is, so there is nothing to free.
    EXPECT_EQ(manager().CopyValue(5).toI32(), 5);
}

} // namespace
