/*
 * Checks the memory stream in its three modes: owning a heap buffer, viewing a caller's memory,
 * and using a buffer inside the object. Reads and writes share one position that moves within the
 * size, and writing past the capacity makes the buffer grow. A view can be read and shrunk but
 * must never be written or grown, whichever call tries it. The temporary variant starts on its
 * inner buffer, moves to the heap when that is full and comes back when closed.
 */
#include "fileMem.h"
#include "fileTempMem.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace Kel;

TEST(FileMem, GrowsGeometrically)
{
    cFileMem file;
    const uint8_t ten[10] = {};
    EXPECT_EQ(file.write(ten, 10), 10u);
    EXPECT_EQ(file.getCapacity(), 10u);
    // The first write reserved exactly 10. One byte more doubles that to 20, so many small writes
    // cause few reallocations.
    EXPECT_EQ(file.write(ten, 1), 1u);
    EXPECT_EQ(file.getCapacity(), 20u);
    EXPECT_EQ(file.size(), 11u);
}

TEST(FileMem, SeekClampsToTheSize)
{
    const uint8_t bytes[4] = {1, 2, 3, 4};
    cFileMem file(4, bytes);
    // Returns the position reached, so a caller can tell that 100 was cut to 4.
    EXPECT_EQ(file.seek(100), 4u);
    EXPECT_EQ(file.tell(), 4u);
    EXPECT_EQ(file.seek(2), 2u);
}

TEST(FileMem, ReadsDeliverWhatRemains)
{
    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    cFileMem file(6, bytes);
    uint8_t out[8] = {};
    EXPECT_EQ(file.read(out, 4), 4u);
    EXPECT_EQ(file.read(out, 8), 2u);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(file.read(out, 8), 0u);
    // After a shrink below the position nothing is read from beyond the size.
    file.seek(6);
    // The size is now below the earlier position. An unsigned 3 - 6 would wrap to a huge
    // remainder, so the read has to compare before it subtracts.
    file.resize(3);
    EXPECT_EQ(file.read(out, 8), 0u);
}

TEST(FileMem, WriteWhoseEndWouldOverflowWritesNothing)
{
    cFileMem file;
    file.write_32(1);
    const uint8_t byte = 7;
    // The position is 4: a count that wraps the sum must not become a small reserve.
    EXPECT_EQ(file.write(&byte, UINT_MAX - 2), 0u);
    EXPECT_EQ(file.size(), 4u);
    EXPECT_EQ(file.tell(), 4u);
}

TEST(FileMem, SharedStreamReadsButNeverWritesOrGrows)
{
    uint8_t caller[3] = {9, 8, 7};
    cFileMem file;
    EXPECT_FALSE(file.openShared(3, nullptr));
    EXPECT_TRUE(file.openShared(3, caller));
    EXPECT_EQ(file.getMode(), cFileMem::MODE_SHARED);
    uint8_t out[3] = {};
    EXPECT_EQ(file.read(out, 3), 3u);
    EXPECT_EQ(out[2], 7);
    file.seek(0);
    EXPECT_EQ(file.write(out, 1), 0u);
    EXPECT_FALSE(file.reserve(10));
    EXPECT_FALSE(file.resize(10));
    EXPECT_EQ(file.size(), 3u);
    // Closing only drops the view. The memory is the caller's, here an array on the stack, and
    // must not be freed.
    EXPECT_TRUE(file.close());
    EXPECT_EQ(file.getMode(), cFileMem::MODE_OWNED);
    EXPECT_EQ(file.size(), 0u);
    EXPECT_EQ(caller[0], 9);
}

TEST(FileMem, ReadIntoAnotherStreamAppends)
{
    const uint8_t source[4] = {1, 2, 3, 4};
    const uint8_t existing[2] = {8, 9};
    cFileMem from(4, source);
    cFileMem to(2, existing);
    // The destination's position plays no part: the bytes go behind 8 and 9 even from position 0.
    // The source does start at its own position, so three bytes remain to be moved.
    to.seek(0);
    from.seek(1);
    EXPECT_EQ(from.read(to, 10), 3u);
    EXPECT_EQ(to.size(), 5u);
    EXPECT_EQ(to.tell(), 5u);
    EXPECT_EQ(from.tell(), 4u);
    const std::vector<uint8_t> expected = {8, 9, 2, 3, 4};
    EXPECT_EQ(std::vector<uint8_t>(to.getData(), to.getData() + 5), expected);
    EXPECT_EQ(from.read(to, 10), 0u);

    // A shared destination cannot grow, so its size stays within its buffer.
    uint8_t view[2] = {};
    cFileMem shared;
    shared.openShared(2, view);
    from.seek(0);
    EXPECT_EQ(from.read(shared, 4), 0u);
    EXPECT_EQ(shared.size(), 2u);

    // A stream appended to itself doubles its content.
    from.seek(0);
    // Source and destination are one buffer, and growing it can move it. The source address must
    // therefore be the one that holds after the growth.
    EXPECT_EQ(from.read(from, 4), 4u);
    EXPECT_EQ(from.size(), 8u);
    EXPECT_EQ(from.getData()[7], 4);
}

TEST(FileMem, ReadIntoASharedStreamNeverWritesTheViewedMemory)
{
    // Each row leaves a view whose size is below its capacity, so room seems to be left.
    struct Case
    {
        const char* name;
        void (*prepare)(cFileMem& view);
    } cases[] = {
        {"cleared", [](cFileMem& view) { view.clear(); }},
        {"shrunk", [](cFileMem& view) { view.resize(1); }},
        {"shrunk to nothing", [](cFileMem& view) { view.resize(0); }},
    };
    const uint8_t source[4] = {1, 2, 3, 4};
    for (const Case& c : cases) {
        uint8_t caller[4] = {9, 8, 7, 6};
        cFileMem view;
        view.openShared(4, caller);
        c.prepare(view);
        const unsigned int size = view.size();
        cFileMem from(4, source);
        EXPECT_EQ(from.read(view, 4), 0u) << c.name;
        // A refused transfer consumes nothing, so the source can still be read from the start.
        EXPECT_EQ(from.tell(), 0u) << c.name;
        EXPECT_EQ(view.size(), size) << c.name;
        EXPECT_EQ(view.getMode(), cFileMem::MODE_SHARED) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(caller, caller + 4), (std::vector<uint8_t>{9, 8, 7, 6})) << c.name;
    }
    // Over read-only memory a write would end the process.
    static const uint8_t readOnly[4] = {5, 5, 5, 5};
    cFileMem view;
    view.openShared(4, readOnly);
    view.clear();
    cFileMem from(4, source);
    EXPECT_EQ(from.read(view, 4), 0u);
    EXPECT_EQ(readOnly[0], 5);
}

TEST(FileMem, WriteFromAnotherStreamTakesItsWholeContent)
{
    const uint8_t bytes[3] = {1, 2, 3};
    cFileMem other(3, bytes);
    // The position is moved to show that it is ignored: three bytes are written, not the one
    // behind position 2.
    other.seek(2);
    cFileMem file;
    EXPECT_EQ(file.write(other), 3u);
    EXPECT_EQ(file.getData()[0], 1);
}

TEST(FileMem, CopiesAndSwaps)
{
    const uint8_t a[3] = {1, 2, 3};
    const uint8_t b[2] = {7, 8};
    cFileMem first(3, a);
    cFileMem second(2, b);
    first.seek(2);
    const uint8_t* firstBuffer = first.getData();
    // Two heap buffers change hands by pointer, without copying. Both positions return to 0,
    // although the first stood at 2.
    first.swap(second);
    EXPECT_EQ(second.getData(), firstBuffer);
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(first.tell(), 0u);
    EXPECT_EQ(second.tell(), 0u);

    cFileTempMem temp;
    temp.write(a, 3);
    // The inner buffer is part of the object and cannot be handed over, so here the bytes
    // themselves must move. The temporary stream receives 7 and 8 and stays inline.
    temp.swap(first);
    EXPECT_EQ(temp.getMode(), cFileMem::MODE_INLINE);
    EXPECT_EQ(temp.size(), 2u);
    EXPECT_EQ(temp.getData()[0], 7);
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(first.getData()[2], 3);

    cFileMem copy(second);
    EXPECT_NE(copy.getData(), second.getData());
    EXPECT_EQ(copy.size(), 3u);
    // Self-assignment must not release the buffer before copying from it.
    copy = copy;
    EXPECT_EQ(copy.size(), 3u);
    uint8_t view[2] = {5, 6};
    cFileMem shared;
    shared.openShared(2, view);
    // A copy of a view gets its own memory, so it can outlive the caller's array and be written.
    copy = shared;
    EXPECT_EQ(copy.getMode(), cFileMem::MODE_OWNED);
    EXPECT_NE(copy.getData(), view);
    EXPECT_EQ(copy.getData()[1], 6);
}

TEST(FileMem, WriteZeros)
{
    cFileMem file;
    EXPECT_TRUE(file.writeZeros(0));
    EXPECT_EQ(file.size(), 0u);
    EXPECT_TRUE(file.writeZeros(3));
    EXPECT_EQ(file.size(), 3u);
    uint8_t view[1] = {1};
    cFileMem shared;
    shared.openShared(1, view);
    EXPECT_FALSE(shared.writeZeros(1));
}

TEST(FileMem, OpensWholeFiles)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kelFileMemTest";
    std::filesystem::create_directories(dir);
    const std::string empty = (dir / "empty.bin").string();
    const std::string full = (dir / "full.bin").string();
    std::fclose(std::fopen(empty.c_str(), "wb"));
    std::FILE* f = std::fopen(full.c_str(), "wb");
    std::fwrite("hello", 1, 5, f);
    std::fclose(f);

    cFileMem file;
    // An empty file is a success with size 0, which the return value keeps apart from a failed
    // open.
    EXPECT_TRUE(file.open(empty.c_str()));
    EXPECT_EQ(file.size(), 0u);
    EXPECT_TRUE(file.open(full.c_str()));
    EXPECT_EQ(file.size(), 5u);
    EXPECT_EQ(file.tell(), 0u);
    EXPECT_EQ(file.getData()[4], 'o');
    EXPECT_FALSE(file.open((dir / "missing.bin").string().c_str()));
    // On Linux fopen can open a folder for reading, so a successful fopen alone does not prove
    // that there is a file to load.
    EXPECT_FALSE(file.open(dir.string().c_str()));
    std::filesystem::remove_all(dir);
}

TEST(FileTempMem, MovesFromInlineToHeapAndBack)
{
    cFileTempMem file;
    EXPECT_EQ(file.getMode(), cFileMem::MODE_INLINE);
    EXPECT_EQ(file.getCapacity(), 8192u);
    // Exactly 8192 bytes still fit inside. The next byte forces the move to the heap, where the
    // capacity doubles to 16384 and the existing content has to come along.
    EXPECT_TRUE(file.writeZeros(8192));
    EXPECT_EQ(file.getMode(), cFileMem::MODE_INLINE);
    const uint8_t one = 5;
    file.write(&one, 1);
    EXPECT_EQ(file.getMode(), cFileMem::MODE_OWNED);
    EXPECT_EQ(file.getCapacity(), 16384u);
    EXPECT_EQ(file.getData()[8192], 5);
    EXPECT_TRUE(file.close());
    EXPECT_EQ(file.getMode(), cFileMem::MODE_INLINE);
    EXPECT_EQ(file.getCapacity(), 8192u);
    EXPECT_EQ(file.size(), 0u);
}

TEST(FileTempMem, SizedConstructionStartsOnTheHeapAndReturnsInline)
{
    std::vector<uint8_t> bytes(100, 3);
    // Sized construction allocates exactly 100 bytes on the heap, although they would fit inside.
    cFileTempMem file(100, bytes.data());
    EXPECT_EQ(file.getMode(), cFileMem::MODE_OWNED);
    EXPECT_EQ(file.getCapacity(), 100u);
    // 200 exceeds the heap capacity of 100 but fits the inner 8192 bytes, so the stream moves
    // inside and takes its 100 bytes along.
    EXPECT_TRUE(file.reserve(200));
    EXPECT_EQ(file.getMode(), cFileMem::MODE_INLINE);
    EXPECT_EQ(file.getCapacity(), 8192u);
    EXPECT_EQ(file.size(), 100u);
    EXPECT_EQ(file.getData()[99], 3);

    // The copy must point to its own inner buffer. A copied pointer would lead into the other
    // object.
    cFileTempMem copy(file);
    EXPECT_EQ(copy.getMode(), cFileMem::MODE_INLINE);
    EXPECT_EQ(copy.size(), 100u);
    EXPECT_EQ(copy.getData()[50], 3);
}
