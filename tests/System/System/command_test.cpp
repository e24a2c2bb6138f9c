/*
 * Checks a macro command, a list of command pointers run in order. Each stub command appends its
 * letter to one shared trace, so the text shows which commands ran and in what order. The fixture
 * empties the trace before a test, and a test that compares several runs empties it between them.
 */
#include "command.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string gTrace;

struct Named : Kel::cCommand
{
    explicit Named(char c) : name(c) {}
    void execute() override { gTrace += name; }
    char name;
};

struct MacroFixture : ::testing::Test
{
    void SetUp() override { gTrace.clear(); }
    // Fixture members, not heap objects: the macros only point at them and must not delete them.
    Named x{'X'}, y{'Y'}, z{'Z'}, a{'A'}, b{'B'};
};

TEST_F(MacroFixture, RemoveTakesEveryOccurrence)
{
    Kel::cMacroCommand macro;
    macro.add(&a);
    macro.add(&a);
    macro.add(&b);
    macro.remove(&a);
    EXPECT_EQ(macro.numSubCommands(), 1);
    macro.execute();
    EXPECT_EQ(gTrace, "B");

    Kel::cMacroCommand onlyB;
    onlyB.add(&b);
    onlyB.remove(&b);
    EXPECT_EQ(onlyB.numSubCommands(), 0);

    Kel::cMacroCommand byIndex;
    byIndex.add(&a);
    byIndex.add(&b);
    byIndex.add(&a);
    // Index 2 names the command to remove, not just the one entry: a goes from index 0 as well and
    // only b is left.
    byIndex.remove(2);
    EXPECT_EQ(byIndex.numSubCommands(), 1);
    byIndex.remove(static_cast<Kel::cCommand*>(nullptr));
    byIndex.remove(5);
    byIndex.remove(-1);
    EXPECT_EQ(byIndex.numSubCommands(), 1);
}

TEST_F(MacroFixture, ExecuteRanges)
{
    // The 3 is not a number of entries: after three adds the count is 3, not 6.
    Kel::cMacroCommand macro(3);
    macro.add(&x);
    macro.add(&y);
    macro.add(&z);

    const struct { const char* name; int from; const char* trace; } cases[] = {
        {"from first", 0, "XYZ"}, {"from middle", 1, "YZ"}, {"at count", 3, ""},
        {"beyond", 9, ""},        {"negative", -1, ""},
    };
    for (const auto& c : cases) {
        gTrace.clear();
        macro.executeFrom(c.from);
        EXPECT_EQ(gTrace, c.trace) << c.name;
    }

    gTrace.clear();
    // With 0 as second argument the command stays in the list; with 1 it is removed after it has
    // run.
    macro.executeSingle(1, 0);
    EXPECT_EQ(gTrace, "Y");
    EXPECT_EQ(macro.numSubCommands(), 3);

    gTrace.clear();
    macro.executeSingle(1, 1);
    EXPECT_EQ(gTrace, "Y");
    gTrace.clear();
    macro.execute();
    EXPECT_EQ(gTrace, "XZ");

    gTrace.clear();
    // Two commands are left by now, so index 2 is one past the end and nothing runs.
    macro.executeSingle(2, 1);
    macro.executeSingle(-1, 1);
    EXPECT_EQ(gTrace, "");
    EXPECT_EQ(Kel::cMacroCommand(-5).numSubCommands(), 0);
}

TEST_F(MacroFixture, CopiesShareThePointers)
{
    Kel::cMacroCommand macro;
    macro.add(&x);
    Kel::cMacroCommand copy(macro);
    copy.add(&y);
    Kel::cMacroCommand assigned;
    assigned = copy;
    macro.execute();
    copy.execute();
    assigned.execute();
    // X from the first, then XY from the copy and from the assigned one: adding to the copy did
    // not reach the original.
    EXPECT_EQ(gTrace, "XXYXY");
    copy.removeAll();
    EXPECT_EQ(copy.numSubCommands(), 0);
    EXPECT_EQ(assigned.numSubCommands(), 2);
}

} // namespace
