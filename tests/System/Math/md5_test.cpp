// The digest against the RFC 1321 suite everywhere, and against OpenSSL
// where the build links it (KEL_TEST_OPENSSL; Debian has no Windows OpenSSL).
#include "md5.h"

#include <gtest/gtest.h>

#if KEL_TEST_OPENSSL
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/md5.h>
#endif

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using Kel::cMD5;
using Kel::MD5Hash;

namespace {

// Gives 32 lower-case digits in byte order, the form of the literals the tests compare with. The
// pointer must lead to 16 readable bytes.
std::string hex(const unsigned char* digest)
{
    std::string text;
    // Two digits and the terminator that snprintf writes.
    char pair[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        text += pair;
    }
    return text;
}

#if KEL_TEST_OPENSSL
// Hashes the data in a single call, which gives the chunked updates an independent result to meet.
MD5Hash peerDigest(const std::vector<unsigned char>& data)
{
    MD5Hash out;
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), out.digest, &size, EVP_md5(), nullptr);
    return out;
}
#endif

// The 62-character message leaves no room in its 64-byte block for the marker byte and the 8-byte
// length, so its padding runs into a second block. The 80-digit message fills more than one block
// by itself.
TEST(MD5, Rfc1321Suite)
{
    struct Case
    {
        const char* message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        // A new object for each message keeps state from one case out of the next.
        cMD5 md5;
        MD5Hash out;
        md5.getMD5(reinterpret_cast<const unsigned char*>(c.message), unsigned(std::strlen(c.message)), out);
        EXPECT_EQ(hex(out.digest), c.digest) << '"' << c.message << '"';
    }
}

#if KEL_TEST_OPENSSL
TEST(MD5, RandomDataInRandomChunksMatchesOpenSsl)
{
    std::mt19937 engine(7);
    // The sizes sit around the padding limits: 55 + 1 + 8 = 64 just fills one block, while 56
    // needs a second; 119 and 120 do the same one block later.
    for (size_t size : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 4096u, 100000u}) {
        std::vector<unsigned char> data(size);
        for (auto& b : data)
            b = static_cast<unsigned char>(engine());
        const MD5Hash expected = peerDigest(data);

        // The engine runs on between rounds, so the same data is split differently each time.
        for (int round = 0; round < 4; ++round) {
            cMD5 md5;
            size_t at = 0;
            while (at < size) {
                const size_t chunk = std::min(size - at, size_t(engine() % 150));
                // A chunk can be 0 to 149 bytes. Zero tests an empty update and leaves `at` where
                // it was, so the loop simply draws again; larger chunks can cross several block
                // borders.
                md5.update(data.data() + at, unsigned(chunk));
                at += chunk;
            }
            MD5Hash out;
            md5.final(out.digest);
            ASSERT_EQ(hex(out.digest), hex(expected.digest)) << "size " << size << " round " << round;
        }
        // The overload that writes four words must leave the same 16 bytes in memory as the byte
        // version.
        unsigned int words[4];
        cMD5 md5;
        md5.update(data.data(), unsigned(size));
        md5.final(words);
        EXPECT_EQ(std::memcmp(words, expected.digest, 16), 0) << "size " << size;
    }
}

// The first final wipes the context, so a second one starts from zeros and not from MD5's initial
// state. The peer's MD5_Final on a zeroed context gives the value to expect.
TEST(MD5, SecondFinalDigestsTheZeroedContext)
{
    cMD5 md5;
    const unsigned char text[] = "abc";
    md5.update(text, 3);
    unsigned char first[16], second[16];
    md5.final(first);
    md5.final(second);
    EXPECT_EQ(hex(first), "900150983cd24fb0d6963f7d28e17f72");

    MD5_CTX zeroed;
    std::memset(&zeroed, 0, sizeof zeroed);
    unsigned char expected[16];
    MD5_Final(expected, &zeroed);
    EXPECT_EQ(hex(second), hex(expected));
    EXPECT_NE(hex(second), hex(first));

    // After a final, init is what makes the object ready for a new message.
    md5.init();
    md5.update(text, 3);
    cMD5 copy;
    // Assigned in mid-message: the three bytes do not fill a block, so the copy must take over the
    // pending input as well as the state.
    copy = md5;
    copy.final(second);
    EXPECT_EQ(hex(second), "900150983cd24fb0d6963f7d28e17f72");
}
#endif

TEST(MD5, HashesCompareByteByByte)
{
    MD5Hash zero, other;
    EXPECT_EQ(zero, other);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(zero.digest[i], 0) << i;
    // Only the last byte differs, so a comparison that stopped short of 16 bytes would miss it.
    other.digest[15] = 1;
    EXPECT_NE(zero, other);
    EXPECT_FALSE(zero == other);
}

} // namespace
