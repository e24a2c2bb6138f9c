/*
 * Checks the typed reads and writes of the file class through a memory file: integers, floats,
 * vectors, matrices and strings with a leading count. The usual course is to write, look at the
 * size or the raw bytes, seek back to 0 and read in the same order, since the stream stores no
 * type information. Other tests start from buffers that are too short and check that the read
 * reports failure and what the target then holds.
 */
#include "fileMem.h"
#include "kelString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Kel;

namespace {

// Copies the whole contents whatever the current position is, so a test can look at the bytes
// without seeking.
std::vector<uint8_t> bytesOf(cFileMem& file)
{
    return std::vector<uint8_t>(file.getData(), file.getData() + file.size());
}

} // namespace

TEST(File, IntegersAreLittleEndianAtEveryWidth)
{
    cFileMem file;
    EXPECT_EQ(file.write_8(char(0x81)), 1u);
    EXPECT_EQ(file.write_16(short(0x1234)), 2u);
    EXPECT_EQ(file.write_32(int(0x89ABCDEF)), 4u);
    EXPECT_EQ(file.write_64(int64_t(0x0102030405060708)), 8u);
    const std::vector<uint8_t> expected = {0x81, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89,
                                           0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(bytesOf(file), expected);

    file.seek(0);
    char c = 0;
    short s = 0;
    int i = 0;
    int64_t l = 0;
    // && runs the reads from left to right, which must match the order of the writes, and stops at
    // the first failure.
    EXPECT_TRUE(file.read_8(c) && file.read_16(s) && file.read_32(i) && file.read_64(l));
    EXPECT_EQ(c, char(0x81));
    EXPECT_EQ(s, 0x1234);
    EXPECT_EQ(i, int(0x89ABCDEF));
    EXPECT_EQ(l, 0x0102030405060708);
    EXPECT_TRUE(file.eof());
    EXPECT_FALSE(file.read_8(c));
}

TEST(File, StreamOperatorsChainAndRoundTrip)
{
    cFileMem file;
    // The casts pick the overload and so the stored width: 8, 4, 2, 1 and 4 bytes.
    file << int64_t(-5) << int(-6) << short(-7) << char('x') << 2.5f;
    EXPECT_EQ(file.size(), 8u + 4 + 2 + 1 + 4);
    file.seek(0);
    int64_t l = 0;
    int i = 0;
    short s = 0;
    char c = 0;
    float f = 0;
    file >> l >> i >> s >> c >> f;
    EXPECT_EQ(l, -5);
    EXPECT_EQ(i, -6);
    EXPECT_EQ(s, -7);
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(f, 2.5f);
    // At the end the float stays as it was and the stream still chains.
    f = 9.0f;
    EXPECT_EQ(&(file >> f), &file);
    EXPECT_EQ(f, 9.0f);
}

TEST(File, FloatReadAtTheEndLeavesTheTarget)
{
    // One byte less than a float needs.
    const uint8_t three[3] = {1, 2, 3};
    cFileMem file(3, three);
    float f = 7.0f;
    EXPECT_FALSE(file.read_float(f));
    EXPECT_EQ(f, 7.0f);
}

TEST(File, VectorAndMatrixRoundTrip)
{
    cFileMem file;
    const D3DXVECTOR3 v(1.0f, -2.0f, 3.5f);
    D3DXMATRIX m;
    // Every element gets its own value, so a swapped row and column would show. Quarters are exact
    // in a float, which allows the comparison with == after reading.
    for (int k = 0; k < 16; ++k)
        m.m[k / 4][k % 4] = float(k) + 0.25f;
    EXPECT_EQ(file.write_vec3d(v), 12u);
    EXPECT_EQ(file.write_mat4d(m), 64u);
    // Rows in order: _12 is the second float of the matrix.
    float second;
    // The offset skips the 12 bytes of the vector and then _11. The value must be 1.25; a layout
    // by columns would put 4.25 here.
    std::memcpy(&second, file.getData() + 12 + 4, 4);
    EXPECT_EQ(second, m._12);
    file.seek(0);
    D3DXVECTOR3 v2(0, 0, 0);
    D3DXMATRIX m2{};
    EXPECT_TRUE(file.read_vec3d(v2));
    EXPECT_TRUE(file.read_mat4d(m2));
    EXPECT_EQ(v2, v);
    EXPECT_EQ(m2, m);
}

TEST(File, MatrixReadStopsAtTheFirstShortElement)
{
    // Five floats fill the first row and _21. The read then fails at _22, so after a false result
    // the matrix is partly overwritten, unlike a single float.
    const float five[5] = {1, 2, 3, 4, 5};
    cFileMem file(sizeof five, five);
    D3DXMATRIX m(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
    EXPECT_FALSE(file.read_mat4d(m));
    EXPECT_EQ(m._11, 1);
    EXPECT_EQ(m._14, 4);
    EXPECT_EQ(m._21, 5);
    EXPECT_EQ(m._22, 9);
}

TEST(File, EofMeansAtOrBeyondTheEnd)
{
    cFileMem empty;
    EXPECT_TRUE(empty.eof());
    cFileMem file;
    // Writing leaves the position behind the last byte, so eof holds without a failed read before
    // it.
    file.write_32(4);
    EXPECT_TRUE(file.eof());
    file.seek(1);
    EXPECT_FALSE(file.eof());
    // A position left beyond the size by a shrink still counts as the end.
    file.seek(4);
    file.resize(2);
    EXPECT_TRUE(file.eof());
}

TEST(File, BaseAsyncReadCallsBackOnceBeforeReturning)
{
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    cFileMem file(5, bytes);
    struct Record
    {
        int calls = 0;
        unsigned int bytes = 0;
    } record;
    uint8_t buffer[8] = {};
    auto callback = [](unsigned int moved, void* user) {
        auto* r = static_cast<Record*>(user);
        ++r->calls;
        r->bytes = moved;
    };
    // Eight bytes are asked for and five exist: the request still succeeds, and the callback
    // receives the number really moved. It has run by the time the call returns, so the record can
    // be checked without waiting.
    EXPECT_TRUE(file.async_read(buffer, 8, callback, &record));
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.bytes, 5u);
    EXPECT_TRUE(file.async_write(bytes, 2, callback, &record));
    EXPECT_EQ(record.calls, 2);
    EXPECT_EQ(record.bytes, 2u);
}

TEST(File, StringsRoundTrip)
{
    struct Case
    {
        const char* name;
        String text;
    };
    // Lengths 1023 and 1024 lie on either side of the switch from stack to heap buffer. The text
    // with zero bytes needs its explicit length, or it would end at the first zero.
    const Case cases[] = {
        {"empty", String()},
        {"short", String("hello")},
        {"with zero bytes", String("a\0b\0", 4)},
        {"1023 bytes on the stack", String(std::string(1023, 'x'))},
        {"1024 bytes through the heap", String(std::string(1024, 'y'))},
        {"large", String(std::string(70000, 'z'))},
    };
    for (const Case& c : cases) {
        cFileMem file;
        // The stored form is a four-byte count followed by the bytes, with no terminator.
        EXPECT_EQ(file.write_string(c.text), 4 + c.text.size()) << c.name;
        EXPECT_EQ(file.size(), 4 + c.text.size()) << c.name;
        file.seek(0);
        // Old contents must be replaced completely, even by an empty string.
        String back("previous");
        EXPECT_TRUE(file.read_string(back)) << c.name;
        EXPECT_EQ(back, c.text) << c.name;
        EXPECT_TRUE(file.eof()) << c.name;
    }
    cFileMem empty;
    empty.write_string(String());
    EXPECT_EQ(bytesOf(empty), std::vector<uint8_t>(4, 0));
}

TEST(File, WideStringsRoundTrip)
{
    const WString cases[] = {WString(), WString(u"h\u00e9llo \u20ac"), WString(WStringBase(1023, u'\u4e2d')),
                             WString(WStringBase(1024, u'w'))};
    for (const WString& text : cases) {
        cFileMem file;
        // The count is in characters, each of which takes two bytes.
        EXPECT_EQ(file.write_wstring(text), 4 + 2 * text.size());
        file.seek(0);
        WString back(u"previous");
        EXPECT_TRUE(file.read_wstring(back));
        EXPECT_EQ(back, text);
    }
    cFileMem file;
    file.write_wstring(WString(u"\u20ac"));
    EXPECT_EQ(bytesOf(file), (std::vector<uint8_t>{1, 0, 0, 0, 0xAC, 0x20}));
}

TEST(File, HostileCountsFailAndLeaveTheTarget)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The large counts would wrap in 32-bit arithmetic: 0xFFFFFFFF plus one for a terminator is 0,
    // and so is 0x80000000 doubled for wide characters. A size computed that way would look small
    // enough to pass. The count 0x1000 is 4096, beyond the stack buffer, with one byte behind it.
    const Case cases[] = {
        {"count 0xFFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}},
        {"count 0x80000000", {0x00, 0x00, 0x00, 0x80, 'a'}},
        {"count beyond the bytes", {5, 0, 0, 0, 'a', 'b', 'c'}},
        {"heap-sized count beyond the bytes", {0x00, 0x10, 0, 0, 'a'}},
        {"short count", {1, 0}},
        {"no count", {}},
    };
    for (const Case& c : cases) {
        cFileMem file(static_cast<unsigned int>(c.bytes.size()), c.bytes.data());
        String text("kept");
        EXPECT_FALSE(file.read_string(text)) << c.name;
        EXPECT_EQ(text, String("kept")) << c.name;
        // The first attempt may have moved the position, and the wide read has to start at the
        // count again.
        file.seek(0);
        WString wide(u"kept");
        EXPECT_FALSE(file.read_wstring(wide)) << c.name;
        EXPECT_EQ(wide, WString(u"kept")) << c.name;
    }
    // The wide count is in characters: 3 characters need 6 bytes.
    const uint8_t five[9] = {3, 0, 0, 0, 'a', 0, 'b', 0, 'c'};
    cFileMem file(9, five);
    WString wide(u"kept");
    EXPECT_FALSE(file.read_wstring(wide));
    EXPECT_EQ(wide, WString(u"kept"));
}
