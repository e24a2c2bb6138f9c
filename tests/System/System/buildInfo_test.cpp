/*
 * Checks how date and time texts in the form of __DATE__ and __TIME__ become calendar fields, a
 * day number and the build part of a version. A null text stands for the library's own build, and
 * short or odd text still gives defined values. The day number links the tests: it is computed
 * from a date alone, and the version stores it in 16 bits. The last test is apart from these and
 * covers breakpoints, which refuse to be set, and their bit helper.
 */
#include "buildInfo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Kel::BuildDate;
using Kel::BuildNumber;
using Kel::BuildVersion;

TEST(BuildNumber, Days)
{
    // Day 0 is Dec 4 2004 and earlier dates are negative. Aug 21 2008 is 1095 days to Dec 4 2007
    // plus 261 more, so 1356.
    const struct { const char* date; int32_t number; } cases[] = {
        {"Aug 21 2008", 1356},
        {"Dec  4 2004", 0},
        {"Jan  1 2004", -338},
        {"Feb 29 2008", 1182},
        {"Mar  1 2008", 1183},
        {"aUG 21 2008", 1356},        // month letters without regard to case
        {"Xyz 21 2008", 1478},        // counts as December: "Dec 21 2008"
        {"Dec 21 2008", 1478},
        {"Jan  1 1900", -38323},
        {"", -731964},                // December, day 0, year 0: nothing read beyond the text
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildNumber::computeBuildNumber(c.date), c.number) << c.date;
    // The leap day takes a number of its own, so the two dates are one apart.
    EXPECT_EQ(BuildNumber::computeBuildNumber("Mar  1 2008"), BuildNumber::computeBuildNumber("Feb 29 2008") + 1);
    EXPECT_EQ(BuildNumber::computeBuildNumber(nullptr), BuildNumber::computeBuildNumber(BuildDate().date));
    EXPECT_EQ(BuildNumber::getBuildNumber(), BuildNumber::computeBuildNumber(nullptr));
    EXPECT_EQ(BuildNumber::gBuildNumber, BuildNumber::getBuildNumber());
}

TEST(BuildDate, Fields)
{
    // Fields sit at fixed columns, as in "14:17:42". In "1:2:3" the minutes' column holds a ':'
    // and the seconds' column is past the end, so both are 0.
    const struct { const char* date; const char* time; unsigned day, month, year, hour, minute, second; } cases[] = {
        {"Aug 21 2008", "14:17:42", 21, 8, 2008, 14, 17, 42},
        {"Dec  4 2004", "00:00:09", 4, 12, 2004, 0, 0, 9},
        {"jan  1 2004", "1:2:3", 1, 1, 2004, 1, 0, 0},
        {"Qqq 10 2010", "23:59:59", 10, 12, 2010, 23, 59, 59},
        // Too short for the later fields: they are 0, nothing is read beyond.
        {"Aug", "14", 0, 8, 0, 14, 0, 0},
        {"Aug 21", "14:17", 21, 8, 0, 14, 17, 0},
        {"", "", 0, 12, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const BuildDate d(c.date, c.time);
        EXPECT_STREQ(d.date, c.date) << c.date;
        EXPECT_STREQ(d.time, c.time) << c.date;
        EXPECT_EQ(d.day, c.day) << c.date;
        EXPECT_EQ(d.month, c.month) << c.date;
        EXPECT_EQ(d.year, c.year) << c.date;
        EXPECT_EQ(d.hour, c.hour) << c.date;
        EXPECT_EQ(d.minute, c.minute) << c.date;
        EXPECT_EQ(d.second, c.second) << c.date;
    }
}

TEST(BuildDate, CopiesStayTerminated)
{
    // Longer than the stored copy, which keeps 31 characters and a terminator. The year lies
    // within them and is still read.
    const char longText[] = "Aug 21 2008 and a great deal of text after it";
    BuildDate d(longText, longText);
    EXPECT_EQ(std::strlen(d.date), 31u);
    EXPECT_EQ(std::strncmp(d.date, longText, 31), 0);
    EXPECT_EQ(std::strlen(d.time), 31u);
    EXPECT_EQ(d.year, 2008);

    const BuildDate own;
    const BuildDate ownByNull(nullptr, nullptr);
    EXPECT_STREQ(own.date, __DATE__);  // built in the same build as the library
    EXPECT_STREQ(own.date, ownByNull.date);
    // Only the length of the time is checked: the library and this test need not be compiled in
    // the same second.
    EXPECT_EQ(std::strlen(own.time), 8u);
    BuildDate assigned("Jan  1 2004", "01:02:03");
    assigned = own;
    EXPECT_STREQ(assigned.date, own.date);
    EXPECT_EQ(assigned.month, own.month);
}

TEST(BuildVersion, Build)
{
    const BuildVersion none;
    EXPECT_EQ(none.major + none.minor + none.patch + none.build, 0);
    const BuildVersion dated(1, 2, 3, "Aug 21 2008");
    EXPECT_EQ(dated.major, 1);
    EXPECT_EQ(dated.minor, 2);
    EXPECT_EQ(dated.patch, 3);
    EXPECT_EQ(dated.build, 1356);
    const BuildVersion own(1, 2, 3, nullptr);
    // The build part is unsigned and 16 bits wide, so the day number is cast the same way before
    // comparing. A date before day 0 wraps: -338 is stored as 65198.
    EXPECT_EQ(own.build, uint16_t(BuildNumber::gBuildNumber));
    BuildVersion early(0, 0, 1, "Jan  1 2004");
    EXPECT_EQ(early.build, uint16_t(-338));
    early.set(4, 5, 6, "Dec  4 2004");
    EXPECT_EQ(early.build, 0);
    EXPECT_EQ(early.patch, 6);
}

// Makes setBits and the slot reachable from the test.
struct BitsProbe : Kel::Breakpoint
{
    using Kel::Breakpoint::setBits;
    int32_t slot() const { return mSlot; }
};

TEST(Breakpoint, NeverSetAndBitsStayInRange)
{
    int watched = 0;
    Kel::Breakpoint none;
    Kel::Breakpoint withArguments(&watched, 4, Kel::Breakpoint::CONDITION_WRITE);
    // Setting fails even for valid arguments, and clearing a breakpoint that was never set must do
    // no harm.
    EXPECT_FALSE(none.set(&watched, 4, Kel::Breakpoint::CONDITION_READ_WRITE));
    none.clear();
    EXPECT_FALSE(Kel::Breakpoint::singleStep());
    EXPECT_EQ(BitsProbe().slot(), -1);

    // The field's old bits are cleared before the new ones go in: shift 4, count 2 masks 0x30, so
    // 0xFFFFFFFF becomes 0xFFFFFFCF and then 0xFFFFFFDF. A count running past bit 31 is cut there,
    // and a shift outside 0 to 31 leaves the word alone.
    const struct { uint32_t word; int shift, count; uint32_t bits; uint32_t expected; } cases[] = {
        {0xFFFFFFFF, 4, 2, 0x1, 0xFFFFFFDF},
        {0x00000000, 16, 4, 0xA, 0x000A0000},
        {0x12345678, 0, 32, 0xCAFEBABE, 0xCAFEBABE},
        {0x12345678, 0, 40, 0x0, 0x00000000},
        {0x12345678, 8, 32, 0x1, 0x00000178},
        {0x12345678, 32, 4, 0x1, 0x12345678},
        {0x12345678, -1, 4, 0x1, 0x12345678},
        {0x12345678, 4, 0, 0x1, 0x12345678 | 0x10},
    };
    for (const auto& c : cases) {
        uint32_t word = c.word;
        BitsProbe::setBits(word, c.shift, c.count, c.bits);
        EXPECT_EQ(word, c.expected) << "shift " << c.shift << " count " << c.count;
    }
}

} // namespace
