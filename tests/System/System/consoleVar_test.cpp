/*
 * Checks settings that enter a process-wide registry under their name when they are made and leave
 * it when they are destroyed. The registry reads and writes them as text, and its typed getters
 * work on that text, not on the stored value. Copies stay outside it. Because the registry
 * outlives each test, the settings are locals, and the test on names relies on the earlier ones
 * being gone.
 */
#include "consoleVar.h"

#include <gtest/gtest.h>

#include <clocale>
#include <iterator>
#include <memory>
#include <string>

namespace {

using Kel::Configurable;
using Kel::ConsoleVar;
using Kel::String;

std::string text(const char* name)
{
    // A marker: it comes back unchanged when the name is not registered, which tells that case
    // from an empty value.
    String out = "unchanged";
    ConsoleVar::Instance().getConfigurable(name, out);
    return out.c_str();
}

TEST(ConsoleVar, IntegerSettingByText)
{
    Configurable<int> width("width", 640);
    auto& vars = ConsoleVar::Instance();
    EXPECT_EQ(&vars, ConsoleVar::InstancePtr());
    EXPECT_TRUE(vars.isRegistered("width"));
    EXPECT_EQ(vars.getAsInt("width"), 640);
    EXPECT_TRUE(vars.setConfigurable("width", "1024"));
    EXPECT_EQ(width.value, 1024);
    EXPECT_EQ(text("width"), "1024");
    EXPECT_FALSE(vars.setConfigurable("height", "1024"));
    // The failed write must not have created an entry.
    EXPECT_FALSE(vars.isRegistered("height"));
    EXPECT_EQ(vars.getAsInt("height"), 0);
    EXPECT_EQ(vars.getAsFloat("height"), 0.0f);
    EXPECT_FALSE(vars.getAsBool("height"));
    EXPECT_EQ(text("height"), "unchanged");
}

TEST(ConsoleVar, TextFormsOfEachType)
{
    Configurable<bool> flag("flag", true);
    Configurable<int> number("number", -5);
    Configurable<float> real("real", 0.5f);
    // The number getters read the setting's text as far as it fits: 1e-10 gives the integer 1, as
    // reading stops at the e, and 123456789 is first shortened to 1.23457e+08, so it gives 1 too.
    // The bool getter wants the text "1" exactly, so 12 and 1e-10 are false. A bool setting parses
    // its input as a number: 2 and -1 are true, "yes" is 0.
    const struct { const char* name; const char* set; const char* readBack; float asFloat; int asInt; bool asBool; } cases[] = {
        {"flag", "0", "0", 0, 0, false},
        {"flag", "2", "1", 1, 1, true},
        {"flag", "-1", "1", 1, 1, true},
        {"flag", "yes", "0", 0, 0, false},
        {"number", "12abc", "12", 12, 12, false},
        {"number", "-7", "-7", -7, -7, false},
        {"number", "1", "1", 1, 1, true},
        {"number", "", "0", 0, 0, false},
        {"real", "0.5", "0.5", 0.5f, 0, false},
        {"real", "1e-10", "1e-10", 1e-10f, 1, false},
        {"real", "123456789", "1.23457e+08", 1.23457e+08f, 1, false},
        {"real", "2.75", "2.75", 2.75f, 2, false},
        {"real", "x", "0", 0, 0, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(ConsoleVar::Instance().setConfigurable(c.name, c.set)) << c.name << " " << c.set;
        EXPECT_EQ(text(c.name), c.readBack) << c.name << " " << c.set;
        EXPECT_FLOAT_EQ(ConsoleVar::Instance().getAsFloat(c.name), c.asFloat) << c.name << " " << c.set;
        EXPECT_EQ(ConsoleVar::Instance().getAsInt(c.name), c.asInt) << c.name << " " << c.set;
        EXPECT_EQ(ConsoleVar::Instance().getAsBool(c.name), c.asBool) << c.name << " " << c.set;
    }
    EXPECT_TRUE(flag.value == false || flag.value == true);
}

TEST(ConsoleVar, TextDoesNotFollowTheProcessLocale)
{
    Configurable<float> real("localeProof", 0.25f);
    const char* before = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // Null means the locale is not installed and nothing was changed, so skipping needs no
    // restoring.
    if (!before)
        GTEST_SKIP() << "no German locale here";
    // German writes a decimal comma: locale-bound code would give "0,25" here and read "1.5" below
    // as 1.
    EXPECT_EQ(text("localeProof"), "0.25");
    ConsoleVar::Instance().setConfigurable("localeProof", "1.5");
    // Back to the plain locale before the check, so later tests in this process are not affected.
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(real.value, 1.5f);
}

TEST(ConsoleVar, FirstOfTwoNamesakesStays)
{
    // Both objects exist, but the name leads to the first, with its value and flags; the second
    // can be reached only directly.
    Configurable<int> first("namesake", 1, 0x10);
    Configurable<int> second("namesake", 2, 0x20);
    uint32_t flags = 0;
    String out;
    EXPECT_TRUE(ConsoleVar::Instance().getConfigurable("namesake", out, &flags));
    EXPECT_EQ(out, "1");
    EXPECT_EQ(flags, 0x10u);
    ConsoleVar::Instance().setConfigurable("namesake", "3");
    EXPECT_EQ(first.value, 3);
    EXPECT_EQ(second.value, 2);
}

TEST(ConsoleVar, CopiesAreNotRegistered)
{
    Configurable<int> original("original", 4, 7);
    const size_t before = ConsoleVar::Instance().size();
    Configurable<int> copy(original);
    EXPECT_EQ(copy.value, 4);
    EXPECT_EQ(copy.flags, 7u);
    EXPECT_EQ(ConsoleVar::Instance().size(), before);
    ConsoleVar::Instance().setConfigurable("original", "9");
    EXPECT_EQ(copy.value, 4);
    copy = original;
    EXPECT_EQ(copy.value, 9);
    Configurable<int> other("other", 0);
    // Assignment brings over value and flags, while the target stays registered under its own
    // name.
    other = original;
    EXPECT_EQ(other.flags, 7u);
    EXPECT_TRUE(ConsoleVar::Instance().isRegistered("other"));
}

TEST(ConsoleVar, DestroyedSettingLeavesTheRegistry)
{
    auto setting = std::make_unique<Configurable<int>>("shortLived", 1);
    {
        // The copy has the same name, but its end must not take the original out of the registry.
        Configurable<int> copy(*setting);
    }
    EXPECT_TRUE(ConsoleVar::Instance().isRegistered("shortLived"));
    setting.reset();
    EXPECT_FALSE(ConsoleVar::Instance().isRegistered("shortLived"));
    EXPECT_FALSE(ConsoleVar::Instance().setConfigurable("shortLived", "2"));
    Configurable<int> again("shortLived", 5);
    EXPECT_EQ(ConsoleVar::Instance().getAsInt("shortLived"), 5);
}

TEST(ConsoleVar, NamesInByteOrder)
{
    Configurable<int> a("a", 0), b("B", 0), c("_", 0), d("aa", 0);
    auto& vars = ConsoleVar::Instance();
    // Capitals come before '_' and '_' before small letters: 0x42, 0x5F, 0x61. The last name
    // belongs to the global setting below, which is there throughout; another global setting in
    // this program would have to be added here.
    const char* const expected[] = {"B", "_", "a", "aa", "hostSetting"};
    ASSERT_EQ(vars.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(vars.getConsoleVar(i), expected[i]) << i;
    EXPECT_EQ(vars.getConsoleVar(std::size(expected)), "");
    // The largest index there is: it must be refused like the first one past the end, not wrap
    // round to an entry.
    EXPECT_EQ(vars.getConsoleVar(size_t(-1)), "");
}

} // namespace

// A setting that lives in the host's statics: it is made before main and must be
// destroyed after the tests without harm.
Kel::Configurable<float> gHostSetting("hostSetting", 2.0f);
