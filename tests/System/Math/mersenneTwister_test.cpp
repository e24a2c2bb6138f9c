// The generator against std::mt19937, its state image and its ranges.
#include "mersenneTwister.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

using Kel::cMersenneTwister;

namespace {

// A std::mt19937 holding the given 624 words, about to regenerate them.
std::mt19937 peerWithWords(const uint32_t* words)
{
    // The text form is the 624 words followed by the read position libstdc++ keeps; position 624
    // marks the block as used up, so the peer's first draw regenerates from these words instead of
    // tempering them as they are.
    std::stringstream text;
    for (int i = 0; i < 624; ++i)
        text << words[i] << ' ';
    text << 624;
    std::mt19937 peer;
    text >> peer;
    return peer;
}

uint32_t undoXorRight(uint32_t y, int shift)
{
    // Solves y = x ^ (x >> shift) by repeated substitution. The top shift bits of y are already
    // those of x, and each pass settles shift more below them: with shift 11, 11 bits are right at
    // the start, 22 after one pass and all 32 after two. Passes beyond that change nothing, so 32
    // covers any shift from 1 up.
    uint32_t x = y;
    for (int i = 0; i < 32; ++i)
        x = y ^ (x >> shift);
    return x;
}

uint32_t undoXorLeft(uint32_t y, int shift, uint32_t mask)
{
    // The mirror of undoXorRight: the low shift bits are right at the start and correctness
    // spreads upwards. With shift 7 the settled bits go 7, 14, 21, 28, 32, so four passes are
    // enough.
    uint32_t x = y;
    for (int i = 0; i < 32; ++i)
        x = y ^ ((x << shift) & mask);
    return x;
}

uint32_t untemper(uint32_t y)
{
    // Tempering shifts by 11, 7, 15 and 18 in that order, so the steps are undone from the last to
    // the first; another order would not give back the state word.
    y = undoXorRight(y, 18);
    y = undoXorLeft(y, 15, 0xEFC60000u);
    y = undoXorLeft(y, 7, 0x9D2C5680u);
    return undoXorRight(y, 11);
}

std::vector<char> image(const cMersenneTwister& g)
{
    // The buffer starts zeroed and its whole length is compared by the callers, so two equal
    // images mean equal saved state, counters included.
    std::vector<char> bytes(size_t(cMersenneTwister::MemorySaveSize()));
    g.MemorySave(bytes.data());
    return bytes;
}

void putWord(std::vector<char>& bytes, size_t at, uint32_t v)
{
    // Low byte first, the order in which the image stores its counters: 625 is 0x271 and becomes
    // 71 02 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(uint8_t(v >> (8 * i)));
}

TEST(MersenneTwister, DefaultSeedGivesTheKnownValues)
{
    cMersenneTwister g;
    // Literal values check the seeding as well. The comparisons with std::mt19937 copy their words
    // from the generator under test, so they would not notice a wrong seeding.
    const uint32_t expected[] = {3510405877u, 4290933890u, 2191955339u, 564929546u, 152112058u};
    for (uint32_t value : expected)
        EXPECT_EQ(g.Random(), value);
}

TEST(MersenneTwister, MatchesStdMt19937OverManyBlocks)
{
    for (unsigned seed : {4357u, 1u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        cMersenneTwister g(seed);
        // The words must be copied before the first draw, because that draw overwrites them with
        // the next block. The 5000 draws then run through eight blocks of 624 (4992) and into a
        // ninth.
        std::mt19937 peer = peerWithWords(g.state);
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ(g.Random(), peer()) << "seed " << seed << " draw " << i;
    }
}

TEST(MersenneTwister, SeedAndSeedWithLowBitGiveTheSameSequence)
{
    cMersenneTwister even(1000), odd(1001);
    // 700 draws go past the first 624, so the words kept for the second block are compared too.
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(even.Random(), odd.Random()) << i;
}

TEST(MersenneTwister, LoadedWordsContinueAsStdMt19937)
{
    std::mt19937 source(12345);
    std::stringstream text;
    text << source;
    std::vector<unsigned> words(624);
    // Reads just the 624 words; a position that follows them in the text is left unread.
    for (auto& w : words)
        text >> w;
    cMersenneTwister g;
    g.Load(words.data());
    std::mt19937 peer = peerWithWords(words.data());
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(g.Random(), peer()) << i;

    // After 2000 draws the generator is 128 words into its fourth block, and Save must hand out
    // the raw, untempered words of that block.
    std::vector<unsigned> saved(624);
    g.Save(saved.data());
    EXPECT_EQ(std::memcmp(saved.data(), g.state, 624 * 4), 0);
}

TEST(MersenneTwister, ImageSavedMidBlockContinuesIdentically)
{
    cMersenneTwister g(777);
    for (int i = 0; i < 1000; ++i)   // into the second block
        g.Random();
    const auto bytes = image(g);
    // The 624 words take 2496 bytes, which leaves 12 for other fields; the first two of these are
    // left at offset 0 and next at offset 4. Neither counter exceeds 624 here, so comparing two
    // bytes of each is enough.
    ASSERT_EQ(bytes.size(), 2508u);
    EXPECT_EQ(uint32_t(uint8_t(bytes[0])) | uint32_t(uint8_t(bytes[1])) << 8, uint32_t(g.left));
    EXPECT_EQ(uint32_t(uint8_t(bytes[4])) | uint32_t(uint8_t(bytes[5])) << 8, g.next);

    // Seeds 1 and 2 differ from 777, so state that was not carried over would show. Draw 1000 lies
    // 376 words into the second block, and 1500 more cross three regenerations.
    cMersenneTwister restored(1);
    ASSERT_TRUE(restored.MemoryLoad(bytes.data()));
    cMersenneTwister copy(2);
    copy = g;
    for (int i = 0; i < 1500; ++i) {
        const uint32_t value = g.Random();
        ASSERT_EQ(restored.Random(), value) << i;
        ASSERT_EQ(copy.Random(), value) << i;
    }
}

TEST(MersenneTwister, FreshGeneratorSavesADefinedImage)
{
    // Two generators built over different garbage save the same bytes.
    alignas(cMersenneTwister) unsigned char storageA[sizeof(cMersenneTwister)];
    alignas(cMersenneTwister) unsigned char storageB[sizeof(cMersenneTwister)];
    // Different fill patterns make a member that the constructor leaves unset show up as a
    // difference between the two images.
    std::memset(storageA, 0xAB, sizeof storageA);
    std::memset(storageB, 0x5C, sizeof storageB);
    auto* a = new (storageA) cMersenneTwister();
    auto* b = new (storageB) cMersenneTwister();
    EXPECT_EQ(image(*a), image(*b));
    // The cast selects the pointer constructor; a null pointer must give the same state as the
    // default constructor.
    cMersenneTwister seeded(99u), fromPointer(static_cast<unsigned*>(nullptr));
    EXPECT_EQ(image(fromPointer), image(*a));
    EXPECT_EQ(seeded.Random(), cMersenneTwister(98u).Random());
}

TEST(MersenneTwister, MemoryLoadRejectsImagesThatReadPastTheState)
{
    struct Case
    {
        const char* name;
        int32_t left;
        uint32_t index;
        bool accepted;
    };
    // In the accepted rows left is at least -1, index is at most 624 and the two together do not
    // pass 624. So 1 with 623 is the last legal pair, while 25 with 600 would read one word too
    // far.
    const Case cases[] = {
        {"fresh", 0, 0, true},
        {"just reloaded", 623, 1, true},
        {"last word next", 1, 623, true},
        {"at the end", 0, 624, true},
        {"reload pending", -1, 300, true},
        {"index beyond", 0, 625, false},
        {"index huge", 0, 0xFFFFFFFFu, false},
        {"count beyond", 25, 600, false},
        {"count whole state", 625, 0, false},
        {"count most negative", INT_MIN, 0, false},
        {"count below reload", -2, 0, false},
    };
    const cMersenneTwister reference(31337);
    for (const Case& c : cases) {
        // The image is valid apart from the two counters overwritten here, so they alone decide
        // the outcome.
        auto bytes = image(reference);
        putWord(bytes, 0, uint32_t(c.left));
        putWord(bytes, 4, c.index);
        cMersenneTwister g(5);
        // A refused load must leave the target exactly as it was, not half overwritten.
        const auto before = image(g);
        EXPECT_EQ(g.MemoryLoad(bytes.data()), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(image(g), before) << c.name;
            continue;
        }
        for (int i = 0; i < 1300; ++i)   // past the loaded block into fresh ones
            g.Random();
    }
}

TEST(MersenneTwister, RangesTakeTheirWidthInUnsigned32Bits)
{
    struct Case
    {
        const char* name;
        int min, max;
    };
    const Case cases[] = {
        {"digits", 0, 9},
        {"single", 42, 42},
        {"negative", -5, 5},
        {"whole range", INT_MIN, INT_MAX},
        {"upper half", 0, INT_MAX},
        {"wrapped", 10, 3},
    };
    for (const Case& c : cases) {
        // Both generators start alike and the peer draws once per round, so random(min, max) must
        // use exactly one draw per call, even for a range of a single value.
        cMersenneTwister g(2024), peer(2024);
        for (int i = 0; i < 200; ++i) {
            const uint32_t value = peer.Random();
            // The width wraps modulo 2^32. 0 to 9 gives 10; INT_MIN to INT_MAX gives 0, which
            // stands for all 2^32 values, so the draw is used unreduced; 10 to 3 gives 4294967290.
            const uint32_t width = uint32_t(c.max) - uint32_t(c.min) + 1u;
            // Adding min in unsigned arithmetic avoids signed overflow. For -5 to 5 the width is
            // 11, and a remainder of 3 gives 3 + 0xFFFFFFFB = 0xFFFFFFFE, which is -2.
            const int expected = int((width ? value % width : value) + uint32_t(c.min));
            ASSERT_EQ(g.random(c.min, c.max), expected) << c.name;
            // With min above max the result may fall outside both, so bounds are checked just for
            // ordered ranges.
            if (c.min <= c.max) {
                ASSERT_GE(expected, c.min) << c.name;
                ASSERT_LE(expected, c.max) << c.name;
            }
        }
    }
    EXPECT_EQ(cMersenneTwister::randMax(), 0x7FFFFFFF);
}

TEST(MersenneTwister, Random01ReachesOneAtTheTop)
{
    cMersenneTwister g;
    // Make the next word temper to a value whose low 23 bits are all set.
    g.left = 1;
    // With one word left, the draw takes state[10] as it stands instead of regenerating the block
    // and losing the planted word.
    g.next = 10;
    g.state[10] = untemper(0xFF7FFFFFu);
    EXPECT_EQ(g.Random01(), 1.0f);
    // The draw moved both counters on, so they are set again before the second planted word.
    g.left = 1;
    g.next = 10;
    // Only bit 23 is set here. The result 0 shows that the fraction comes from bits 0 to 22 alone.
    g.state[10] = untemper(0x00800000u);
    EXPECT_EQ(g.random01(), 0.0f);
    for (int i = 0; i < 1000; ++i) {
        const float f = g.Random01();
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 1.0f);
    }
}

TEST(MersenneTwister, ReloadWithBrokenCountStartsFromTheDefaultSeed)
{
    cMersenneTwister g(55);
    // A count of -2 is below the -1 that asks for a normal reload, so the words are not trusted
    // and the default seed replaces seed 55.
    g.left = -1;   // the draw makes it -2
    cMersenneTwister fresh;
    EXPECT_EQ(g.Random(), fresh.Random());
}

} // namespace
