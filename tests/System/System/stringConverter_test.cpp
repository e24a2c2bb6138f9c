/*
 * Checks the conversion of numbers, booleans, colours, vectors and matrices to text and back,
 * largely through tables of inputs with exact results. Malformed text is expected to yield a
 * defined value such as zero, a saturated integer or the identity matrix. Outside Windows, float
 * parsing is also compared bit for bit with strtod. The last test records results, switches the
 * process to a locale with a decimal comma and expects the same results again, so it has to put
 * the "C" locale back at the end.
 */
#include "stringConverter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using Kel::Color;
using Kel::String;
using Kel::StringConverter;

// Serves both as an input and as the value parseMatrix4d must return when the number of fields is
// wrong.
const D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

// Compares exactly, element by element: index 6 is row 1, column 2. A NaN would make two matrices
// differ, while 0 and -0 count as equal.
bool sameMatrix(const D3DXMATRIX& a, const D3DXMATRIX& b)
{
    for (int i = 0; i < 16; ++i)
        if (a.m[i / 4][i % 4] != b.m[i / 4][i % 4])
            return false;
    return true;
}

TEST(StringConverter, ToString)
{
    // Floats are written with six significant digits, so 123456789 becomes 1.23457e+08. Colours
    // take eight lower-case hex digits with leading zeros. The matrix text has a space after every
    // element, the last included, while the vector text has none at its end.
    const struct { const char* name; String text; const char* expected; } cases[] = {
        {"float 1.5", StringConverter::toString(1.5f), "1.5"},
        {"float 0.1", StringConverter::toString(0.1f), "0.1"},
        {"float big", StringConverter::toString(123456789.0f), "1.23457e+08"},
        {"int", StringConverter::toString(-3), "-3"},
        {"unsigned", StringConverter::toString(3000000000u), "3000000000"},
        {"true", StringConverter::toString(true), "true"},
        {"false", StringConverter::toString(false), "false"},
        {"vector", StringConverter::toString(D3DXVECTOR3(1, 2.5f, -3)), "1 2.5 -3"},
        {"colour", StringConverter::toString(Color(0x00FF8000)), "00ff8000"},
        {"colour max", StringConverter::toString(Color(0xFFFFFFFF)), "ffffffff"},
        {"identity", StringConverter::toString(kIdentity), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, c.expected) << c.name;
}

TEST(StringConverter, ParseNumbers)
{
    // Each parser reads the longest prefix it understands. For "1e3" the real is 1000, the integer
    // stops at the 'e' and gives 1, and the hex reader takes 'e' as a digit and gives 0x1E3. A
    // minus sign wraps in hex: "  -2.25xyz" reads as -2, which is 0xFFFFFFFE.
    const struct { const char* text; float real; int integer; unsigned hex; } cases[] = {
        {"1.5", 1.5f, 1, 1},
        {"  -2.25xyz", -2.25f, -2, 0xFFFFFFFE},
        {"+7", 7.0f, 7, 7},
        {"", 0.0f, 0, 0},
        {"abc", 0.0f, 0, 0xABC},
        {"0x1F", 0.0f + 31.0f, 0, 0x1F},
        {"1e3", 1000.0f, 1, 0x1E3},
        {"\t\n 12", 12.0f, 12, 0x12},
        {"99999999999", 99999999999.0f, 2147483647, 0xFFFFFFFF},
        {"-99999999999", -99999999999.0f, -2147483647 - 1, 0xFFFFFFFF},
        {"-1", -1.0f, -1, 0xFFFFFFFF},
        {"0x", 0.0f, 0, 0},
        {"1,5", 1.0f, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringConverter::parseReal(c.text), c.real) << c.text;
        EXPECT_EQ(StringConverter::parseInt(c.text), c.integer) << c.text;
        // The unsigned result equals the signed one converted, so "99999999999" saturates at
        // 2147483647 and not at the unsigned maximum.
        EXPECT_EQ(StringConverter::parseUnsignedInt(c.text), unsigned(c.integer)) << c.text;
        EXPECT_EQ(StringConverter::parseHex(c.text), c.hex) << c.text;
    }
    EXPECT_EQ(StringConverter::parseUnsignedInt("-1"), 0xFFFFFFFFu);
    // 1e39 fits a double but not a float, so narrowing gives infinity; 3.4028235e38 still rounds
    // to the largest float.
    EXPECT_EQ(StringConverter::parseReal("1e39"), HUGE_VALF);
    EXPECT_EQ(StringConverter::parseReal("-1e300"), -HUGE_VALF);
    EXPECT_EQ(StringConverter::parseReal("3.4028235e38"), FLT_MAX);
    EXPECT_EQ(StringConverter::parseColorValue("00FF8000"), Color(0x00FF8000));
    EXPECT_EQ(StringConverter::parseColorValue("0x00ff8000"), Color(0x00FF8000));
}

// What the C runtime's atof reads beyond plain decimals, the same on every platform.
TEST(StringConverter, ParseRealReadsEveryFormOfAtof)
{
    // A 1 followed by 400 zeros is 1e400, beyond the largest double of about 1.8e308; 400 zeros
    // after the point and then a 1 is 1e-401, below the smallest.
    const std::string zeros(400, '0');
    // Hexadecimal forms scale by a power of two: "0x1.8p1" is 1.5 times 2, and "0X.8" is 8/16.
    // Without a digit after the x, only the leading 0 counts.
    const struct
    {
        const char* name;
        std::string text;
        float real;
    } cases[] = {
        {"hexadecimal fraction", "0x1.8p1", 3.0f},
        {"hexadecimal, point first", " +0X.8", 0.5f},
        {"hexadecimal without digits", "0xg", 0.0f},
        {"hexadecimal beyond the doubles", "0x1p2000", HUGE_VALF},
        {"hexadecimal below the doubles", "0x1p-2000", 0.0f},
        {"infinity", "INFINITY", HUGE_VALF},
        {"negative infinity", "-Inf", -HUGE_VALF},
        {"beyond the doubles", "1e400", HUGE_VALF},
        {"digits beyond the doubles", "1" + zeros + ".5", HUGE_VALF},
        {"below the doubles", "1e-400", 0.0f},
        {"zeros below the doubles", "0." + zeros + "1", 0.0f},
        {"large exponent below", "1e-99999999999999999999", 0.0f},
        {"two signs", "--1", 0.0f},
        {"sign alone", "-", 0.0f},
        {"exponent without digits", "2e+", 2.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringConverter::parseReal(c.text), c.real) << c.name;
    // 0 and -0 compare equal, so the sign has to be read from the bit.
    EXPECT_TRUE(std::signbit(StringConverter::parseReal("-1e-400"))) << "the sign of a value below the doubles stays";
    EXPECT_TRUE(std::signbit(StringConverter::parseReal("-0")));
    // A NaN is unequal even to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(StringConverter::parseReal("nan")));
    EXPECT_TRUE(std::isnan(StringConverter::parseReal(" -NaN(1)")));
}

#if !defined(_WIN32)
// glibc's strtod is the reference: every text gives its bits.
TEST(StringConverter, ParseRealGivesTheBitsOfStrtod)
{
    // These sit on rounding edges. 7e-46 is just under half the smallest float and goes to 0;
    // "0x1.fffffffffffff8p0" lies exactly between two doubles and rounds to the even one, 2.
    std::vector<std::string> texts = {"0.1", "1.17549435e-38", "1.4e-45", "7e-46", "3.4028234e38",
                                      "2.5000000000000000001", "0x1.fffffffffffff8p0", "123456789012345678901234567890",
                                      "4.9406564584124654e-324", "1e-320", "0x1.0000011p0"};
    std::mt19937 random(12345);
    for (int i = 0; i < 2000; ++i) {
        char text[64];
        const double mantissa = std::uniform_real_distribution<double>(-10, 10)(random);
        // The mantissa stays below 10 in size, so the largest value is under 1e38 and cannot
        // overflow a float. The lowest exponents lead to denormal floats and to zero.
        const int exponent = std::uniform_int_distribution<int>(-50, 37)(random); // within the floats
        std::snprintf(text, sizeof text, i % 2 ? "%.17ge%d" : "%.9ge%d", mantissa, exponent);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        // The reference rounds twice, from decimal to double and then to float, so parseReal must
        // round the same way to give equal bits.
        const float got = StringConverter::parseReal(text), expected = float(std::strtod(text.c_str(), nullptr));
        // Comparing bytes tells -0 from 0, which == would not.
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text;
    }
}
#endif

TEST(StringConverter, ParseBool)
{
    // Only the exact texts "1" and "true" count as true; case and a trailing space matter.
    const struct { const char* text; bool value; } cases[] = {
        {"1", true}, {"true", true}, {"True", false}, {"yes", false}, {"0", false}, {"", false}, {"true ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringConverter::parseBool(c.text), c.value) << c.text;
}

TEST(StringConverter, ParseVectorAndMatrix)
{
    // Fields are split at spaces, tabs and newlines, runs of them counting as one, and anything
    // but three fields gives the zero vector. '\v', '\r' and '\f' do not split: in "\v1" the
    // character is skipped as leading white space of the number, but "\f" alone is a field that
    // reads as 0.
    const struct { const char* text; D3DXVECTOR3 value; } vectors[] = {
        {"1 2.5 -3", {1, 2.5f, -3}},
        {"1  2\t3", {1, 2, 3}},
        {"1 2 3 ", {1, 2, 3}},
        {"1 2", {0, 0, 0}},
        {"1 2 3 4", {0, 0, 0}},
        {"", {0, 0, 0}},
        {"a b c", {0, 0, 0}},
        {"\v1 2 3", {1, 2, 3}},
        {"\r\r 1 2", {0, 1, 2}},        // a field of '\r' alone reads as 0
        {"1 \f 2", {1, 0, 2}},
        {"  \t\n", {0, 0, 0}},
        {"1e2 0x10 -inf", {100, 16, -HUGE_VALF}},
    };
    for (const auto& c : vectors)
        EXPECT_EQ(StringConverter::parseVector3d(c.text), c.value) << c.text;

    // The explicit length keeps the text after the embedded NUL. The first field is "1\0x", whose
    // number ends at the NUL, yet splitting carries on to find 2 and 3.
    EXPECT_EQ(StringConverter::parseVector3d(String("1\0x 2 3", 7)), D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(StringConverter::parseVector3d(String("1 2\0 3", 6)), D3DXVECTOR3(1, 2, 3));
    const D3DXVECTOR3 v(0.1f, -7.25f, 1e-5f);
    EXPECT_EQ(StringConverter::parseVector3d(StringConverter::toString(v)), v);

    EXPECT_TRUE(sameMatrix(StringConverter::parseMatrix4d(StringConverter::toString(kIdentity)), kIdentity));
    EXPECT_TRUE(sameMatrix(StringConverter::parseMatrix4d("1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"), kIdentity));
    // Sixteen different values show that each element lands in its place. The identity cannot show
    // that, as it is also the result for a wrong count.
    const D3DXMATRIX counted(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_TRUE(sameMatrix(StringConverter::parseMatrix4d("1 2 3 4\n5 6 7 8\t9 10 11 12 13 14 15 16"), counted));
}

// A locale whose decimal separator is a comma: the installed one, or one made
// for this test from the system's locale sources.
bool selectCommaLocale()
{
    if (std::setlocale(LC_ALL, "de_DE.UTF-8"))
        return true;
    // The process id keeps test runs going on at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("kelStringConverterLocale" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (dir / "de_TEST").string() + "' >/dev/null 2>&1";
    // localedef can report failure for mere warnings after writing its output, so a present
    // LC_NUMERIC still counts as success.
    if (std::system(command.c_str()) != 0 && !std::filesystem::exists(dir / "de_TEST" / "LC_NUMERIC"))
        return false;
    // glibc looks for locales in LOCPATH, so it must be set before the setlocale call below.
    setenv("LOCPATH", dir.string().c_str(), 1);
    return std::setlocale(LC_ALL, "de_TEST") != nullptr;
}

TEST(StringConverter, IndependentOfTheLocale)
{
    // "1,5" is the telling case: a parser that followed the locale would turn from 1 to 1.5 after
    // the switch.
    const char* texts[] = {"1.5", "-0.125", "2.5e3", "1,5", "12 7.5 -3.25"};
    float reals[5];
    D3DXVECTOR3 vectors[5];
    for (int i = 0; i < 5; ++i) {
        reals[i] = StringConverter::parseReal(texts[i]);
        vectors[i] = StringConverter::parseVector3d(texts[i]);
    }
    const String written = StringConverter::toString(1.5f) + " " + StringConverter::toString(D3DXVECTOR3(0.5f, 1, 2));

    if (!selectCommaLocale())
        GTEST_SKIP() << "no locale with a decimal comma on this machine";
    // Proves that the C runtime now writes a comma; without that, unchanged results would show
    // nothing.
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5");

    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(StringConverter::parseReal(texts[i]), reals[i]) << texts[i];
        EXPECT_EQ(StringConverter::parseVector3d(texts[i]), vectors[i]) << texts[i];
    }
    EXPECT_EQ(StringConverter::toString(1.5f) + " " + StringConverter::toString(D3DXVECTOR3(0.5f, 1, 2)), written);
    EXPECT_EQ(String(0.25f), "0.25");
    // The locale belongs to the whole process, so later tests would otherwise format and parse
    // with a comma.
    std::setlocale(LC_ALL, "C");
}

} // namespace
