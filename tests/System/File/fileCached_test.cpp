/*
 * Checks a stream that keeps one window of an inner stream in memory and moves data between the
 * two in window-sized pieces. The inner streams defined here either record the transfers that
 * reach them or hold asynchronous requests back, so a test can see what the window absorbed and
 * decide when a request completes. The cache deletes its inner stream, so tests that inspect the
 * result afterwards put a forwarding wrapper between the two. Written bytes may stay in the window
 * until the cache is destroyed, which is why those tests close a scope before they look at the
 * inner data.
 */
#include "fileCached.h"
#include "fileMem.h"
#include "kelString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Kel;

namespace {

// A memory stream that records the transfers the cache makes.
class CountingMem : public cFileMem
{
public:
    using cFileMem::read;
    using cFileMem::write;
    unsigned int read(void* buffer, unsigned int count) override
    {
        // Records what was delivered, not what was asked for: a 4096-byte request on a 100-byte
        // stream is logged as 100. The write log below holds the requested count instead.
        const unsigned int got = cFileMem::read(buffer, count);
        reads.push_back(got);
        return got;
    }
    unsigned int write(const void* buffer, unsigned int count) override
    {
        writes.push_back(count);
        return cFileMem::write(buffer, count);
    }
    std::vector<unsigned int> reads;
    std::vector<unsigned int> writes;
};

// Holds its asynchronous requests until the test completes them.
class DeferredMem : public cFileMem
{
public:
    // Accepts the request without touching the buffer. The position is saved now, because later
    // calls may move the stream before the request is completed.
    bool async_read(void* buffer, unsigned int count, FileCallback callback, void* user) override
    {
        pending.push_back({buffer, tell(), count, callback, user});
        return true;
    }
    void completeAll()
    {
        // Each request seeks to its own saved position first. A callback must not issue a new
        // request on this stream, as that would grow the vector while it is being walked.
        for (const Request& r : pending) {
            seek(r.position);
            r.callback(cFileMem::read(r.buffer, r.count), r.user);
        }
        pending.clear();
    }
    struct Request
    {
        void* buffer;
        unsigned int position;
        unsigned int count;
        FileCallback callback;
        void* user;
    };
    std::vector<Request> pending;
};

class CachedStream : public cFileCached
{
public:
    using cFileCached::cFileCached;
    eFileClass getType() override { return FILE_CLASS_MEMORY; }
};

// Lets the test keep the inner stream after the cache has deleted its wrapper.
struct Forward : public cFile
{
    // Holds a reference and owns nothing, so the target must be declared before the cache and
    // outlive it.
    explicit Forward(cFileMem& t) : target(t) {}
    unsigned int read(void* b, unsigned int n) override { return target.read(b, n); }
    unsigned int write(const void* b, unsigned int n) override { return target.write(b, n); }
    unsigned int seek(unsigned int p) override { return target.seek(p); }
    unsigned int size() const override { return target.size(); }
    unsigned int tell() const override { return target.tell(); }
    eFileClass getType() override { return FILE_CLASS_MEMORY; }
    cFileMem& target;
};

// The values repeat only after 256 bytes, since 7 is odd, so a read from a slightly wrong offset
// shows up as a mismatch. Byte 10, for example, is 71.
std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

// The address of one of these travels as the request's user pointer, so it has to live until the
// callback has run. Counting the calls catches a callback that runs twice.
struct Completion
{
    int calls = 0;
    unsigned int bytes = 0;
};

void recordCompletion(unsigned int bytes, void* user)
{
    auto* c = static_cast<Completion*>(user);
    ++c->calls;
    c->bytes = bytes;
}

} // namespace

TEST(FileCached, ReadsWholeWindowsFromTheInnerStream)
{
    const std::vector<uint8_t> bytes = pattern(100);
    auto* inner = new CountingMem;
    inner->set(100, bytes.data());
    // The cache now owns the inner stream. The raw pointer stays usable for checks only as long as
    // the cache lives.
    CachedStream cached(inner, 4096);
    uint8_t out[10];
    EXPECT_EQ(cached.read(out, 10), 10u);
    EXPECT_EQ(inner->reads, std::vector<unsigned int>{100});
    // Bytes 10 to 19 are already in the window, so the inner stream sees no second read.
    EXPECT_EQ(cached.read(out, 10), 10u);
    EXPECT_EQ(inner->reads.size(), 1u);
    EXPECT_EQ(out[0], bytes[10]);
}

TEST(FileCached, ReadingToTheEndLeavesTheInnerStreamUnchanged)
{
    const std::vector<uint8_t> bytes = pattern(300);
    auto* inner = new CountingMem;
    inner->set(300, bytes.data());
    {
        CachedStream cached(inner, 64);
        std::vector<uint8_t> out(400);
        // The request spans several 64-byte windows and asks for 100 bytes more than exist, so the
        // count returned is the stream's 300.
        EXPECT_EQ(cached.read(out.data(), 400), 300u);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), out.begin()));
        // Checked inside the scope because the inner stream is deleted with the cache.
        EXPECT_TRUE(inner->writes.empty());
    }
}

TEST(FileCached, WritesTheRemainderWhenDestroyed)
{
    CountingMem inner;
    const std::vector<uint8_t> bytes = pattern(5000);
    {
        CachedStream cached(new Forward(inner), 4096);
        // The first 4096 bytes fill the window and are passed on at once. The other 904 wait in
        // the next window until the destructor writes them.
        EXPECT_EQ(cached.write(bytes.data(), 5000), 5000u);
        EXPECT_EQ(inner.writes, std::vector<unsigned int>{4096});
        EXPECT_EQ(cached.write(nullptr, 3), 0u);
        EXPECT_EQ(cached.write(bytes.data(), 0), 0u);
    }
    EXPECT_EQ(inner.writes, (std::vector<unsigned int>{4096, 904}));
    ASSERT_EQ(inner.size(), 5000u);
    EXPECT_EQ(std::memcmp(inner.getData(), bytes.data(), 5000), 0);

    // One byte behind a window that a read filled: nothing written back, the
    // byte goes into a new window.
    inner.writes.clear();
    {
        CachedStream cached(new Forward(inner), 100);
        uint8_t out[100];
        // The window now holds bytes 0 to 99 and the position is 100, just behind it. Those bytes
        // were only read, so moving on must not write them back.
        EXPECT_EQ(cached.read(out, 100), 100u);
        const uint8_t one = 0xEE;
        EXPECT_EQ(cached.write(&one, 1), 1u);
        EXPECT_TRUE(inner.writes.empty());
    }
    EXPECT_EQ(inner.writes, std::vector<unsigned int>{1});
    EXPECT_EQ(inner.getData()[100], 0xEE);

    // A window beyond the inner stream's end lands at its own position, the
    // gap filled with zeros.
    CountingMem small;
    {
        CachedStream cached(new Forward(small), 16);
        // The inner memory stream clamps a seek to its size, here 0, so seeking alone could not
        // place the bytes at 10. The gap has to be filled first, giving 10 + 2 = 12 bytes.
        cached.seek(10);
        cached.write("ab", 2);
    }
    ASSERT_EQ(small.size(), 12u);
    EXPECT_EQ(small.getData()[0], 0);
    EXPECT_EQ(small.getData()[10], 'a');
}

TEST(FileCached, TextsStillInTheWindowReadBack)
{
    // Sizes on both sides of the stack buffer, in windows that hold them whole
    // and in windows that written bytes have already passed.
    struct Case
    {
        const char* name;
        size_t length;
        unsigned int cacheSize;
    };
    const Case cases[] = {{"short text", 5, 4096},     {"on the stack", 1023, 4096},
                          {"on the heap", 3000, 4096}, {"wider than the window", 3000, 1000},
                          {"window of one byte", 40, 1}};
    for (const Case& c : cases) {
        const std::string narrow(c.length, 'n');
        const std::u16string wide(c.length, u'w');
        CachedStream cached(new cFileMem, c.cacheSize);
        cached.write_string(String(narrow.c_str(), narrow.size()));
        cached.write_wstring(WString(wide.c_str(), wide.size()));
        // The size has to include bytes that are still waiting in the window and have not reached
        // the inner stream.
        EXPECT_EQ(cached.size(), cached.tell()) << c.name;
        cached.seek(0);
        String text;
        WString wideText;
        ASSERT_TRUE(cached.read_string(text)) << c.name;
        ASSERT_TRUE(cached.read_wstring(wideText)) << c.name;
        EXPECT_EQ(std::string(text.c_str(), text.size()), narrow) << c.name;
        EXPECT_EQ(std::u16string(wideText.c_str(), wideText.size()), wide) << c.name;
        EXPECT_TRUE(cached.eof()) << c.name;
        // A count beyond what the stream holds still fails.
        cached.seek(0);
        // Overwrites the first text's count with the size of the whole stream. The count itself
        // takes four of those bytes, so fewer remain than it promises.
        cached.write_32(int(cached.size()));
        cached.seek(0);
        EXPECT_FALSE(cached.read_string(text)) << c.name;
        // The failed read leaves the earlier text at its old length.
        EXPECT_EQ(text.size(), c.length) << c.name;
    }
}

TEST(FileCached, ZeroCacheSizeMovesNothing)
{
    // Without a window nothing can pass, so both calls report 0 bytes and do not fall back to the
    // inner stream.
    CachedStream cached(new cFileMem, 0);
    uint8_t byte = 1;
    EXPECT_EQ(cached.write(&byte, 1), 0u);
    EXPECT_EQ(cached.read(&byte, 1), 0u);
}

TEST(FileCached, RandomSequencesAgreeWithAPlainMemoryStream)
{
    struct Case
    {
        const char* name;
        unsigned int cacheSize;
        unsigned int seed;
    };
    const Case cases[] = {{"tiny window", 3, 1}, {"small window", 17, 2}, {"page window", 4096, 3},
                          {"odd window", 1000, 4}, {"one byte", 1, 5}};
    for (const Case& c : cases) {
        // A fixed seed makes each sequence repeatable, so a reported step number can be reached
        // again.
        std::mt19937 random(c.seed);
        cFileMem reference;
        cFileMem inner;
        const std::vector<uint8_t> start = pattern(500);
        reference.set(500, start.data());
        inner.set(500, start.data());
        {
            CachedStream cached(new Forward(inner), c.cacheSize);
            for (int step = 0; step < 2000; ++step) {
                const unsigned int op = random() % 3;
                if (op == 0) {
                    // Positions stop at the current size on purpose. Beyond it the two streams
                    // differ: the memory stream clamps, while the cache keeps the position and
                    // fills the gap on a write.
                    const unsigned int position = random() % (reference.size() + 1);
                    reference.seek(position);
                    cached.seek(position);
                } else if (op == 1) {
                    const unsigned int n = random() % 40;
                    uint8_t a[40] = {}, b[40] = {};
                    const unsigned int ra = reference.read(a, n);
                    const unsigned int rb = cached.read(b, n);
                    ASSERT_EQ(ra, rb) << c.name << " step " << step;
                    // Only the delivered bytes count, and near the end of the stream there may be
                    // fewer than n.
                    ASSERT_EQ(std::memcmp(a, b, ra), 0) << c.name << " step " << step;
                } else {
                    const unsigned int n = 1 + random() % 40;
                    uint8_t bytes[40];
                    for (unsigned int i = 0; i < n; ++i)
                        bytes[i] = static_cast<uint8_t>(random());
                    ASSERT_EQ(reference.write(bytes, n), cached.write(bytes, n)) << c.name;
                }
                ASSERT_EQ(reference.tell(), cached.tell()) << c.name << " step " << step;
                ASSERT_EQ(reference.size(), cached.size()) << c.name << " step " << step;
            }
        }
        // Compared after the scope, once the destructor has passed on the last window.
        ASSERT_EQ(reference.size(), inner.size()) << c.name;
        EXPECT_EQ(std::memcmp(reference.getData(), inner.getData(), reference.size()), 0) << c.name;
    }
}

TEST(FileCached, AsyncReadServedFromTheWindowCallsBackAtOnce)
{
    const std::vector<uint8_t> bytes = pattern(100);
    auto* inner = new DeferredMem;
    inner->set(100, bytes.data());
    CachedStream cached(inner, 4096);
    uint8_t first;
    // Loads the window with all 100 bytes, so the request for bytes 10 to 17 needs nothing from
    // the inner stream and its callback runs before async_read returns.
    cached.read(&first, 1);
    uint8_t out[16] = {};
    Completion done;
    EXPECT_TRUE(cached.async_read(out, 10, 8, recordCompletion, &done));
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.bytes, 8u);
    EXPECT_EQ(out[0], bytes[10]);
    // The byte behind the requested eight must stay untouched.
    EXPECT_EQ(out[8], 0);
    EXPECT_TRUE(inner->pending.empty());
}

TEST(FileCached, FifthOutstandingRequestIsServedSynchronously)
{
    const std::vector<uint8_t> bytes = pattern(100);
    auto* inner = new DeferredMem;
    inner->set(100, bytes.data());
    CachedStream cached(inner, 16);
    uint8_t buffers[5][8] = {};
    Completion done[5];
    // Nothing has been read yet, so the window is empty and each request has to go to the inner
    // stream.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(cached.async_read(buffers[i], 20 * i + 2, 8, recordCompletion, &done[i]));
    // The count is kept for the class, not for one stream, so a request left open here would also
    // be seen by other tests.
    EXPECT_EQ(cFileCached::outstandingRequests(), 4u);
    EXPECT_EQ(inner->pending.size(), 4u);
    EXPECT_EQ(done[0].calls, 0);
    // With four requests open, this one is read and called back before async_read returns. The
    // caller gets the same result and only loses the overlap.
    EXPECT_TRUE(cached.async_read(buffers[4], 90, 8, recordCompletion, &done[4]));
    EXPECT_EQ(done[4].calls, 1);
    EXPECT_EQ(done[4].bytes, 8u);
    EXPECT_EQ(buffers[4][0], bytes[90]);
    inner->completeAll();
    EXPECT_EQ(cFileCached::outstandingRequests(), 0u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(done[i].calls, 1) << i;
        EXPECT_EQ(done[i].bytes, 8u) << i;
    }
}

TEST(FileCached, AsyncReadCombinesWindowBytesWithTheInnerRead)
{
    const std::vector<uint8_t> bytes = pattern(100);
    auto* inner = new DeferredMem;
    inner->set(100, bytes.data());
    CachedStream cached(inner, 16);
    uint8_t first;
    cached.read(&first, 1);  // window 0..16
    uint8_t out[20] = {};
    Completion done;
    // Bytes 10 to 15 come from the window and 16 to 29 from the inner stream: 6 + 14 = 20. The
    // callback has to report the full 20, not the 14 of the inner read.
    EXPECT_TRUE(cached.async_read(out, 10, 20, recordCompletion, &done));
    EXPECT_EQ(done.calls, 0);
    ASSERT_EQ(inner->pending.size(), 1u);
    EXPECT_EQ(inner->pending[0].count, 14u);
    inner->completeAll();
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.bytes, 20u);
    EXPECT_EQ(std::memcmp(out, bytes.data() + 10, 20), 0);
    // The position ends behind the requested range, 10 + 20, as after an ordinary read.
    EXPECT_EQ(cached.tell(), 30u);
}
