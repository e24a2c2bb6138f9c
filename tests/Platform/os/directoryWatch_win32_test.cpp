// The directory watch over ReadDirectoryChangesW: the filter, actions and
// records are the system's own, names are UTF-16 with "/" between folders, and
// the routine runs in the starting thread's alertable sleeps.
#include "directoryWatch.h"

#include "clock.h"

#include "scratchFolder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>

namespace {

namespace fs = std::filesystem;

struct Record
{
    uint32_t action;
    std::u16string name;

    bool operator==(const Record& other) const { return action == other.action && name == other.name; }
};

std::string show(const std::vector<Record>& records)
{
    std::string text;
    for (const Record& r : records) {
        text += std::to_string(r.action) + " '";
        for (char16_t unit : r.name)
            text += unit < 0x80 ? std::string(1, char(unit)) : "\\u" + std::to_string(unsigned(unit));
        text += "'; ";
    }
    return text;
}

// Reads again and again, keeping every record, until the sentinel name arrives.
struct Collector
{
    Collector(os::DirectoryWatch watch, uint32_t filter, bool subtree) : watch(watch), filter(filter), subtree(subtree) {}
    // The record's context holds this object's address and a pending read writes into its buffer,
    // so a collector must stay where it was built.
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    os::DirectoryWatch watch;
    uint32_t filter;
    bool subtree;
    os::DirectoryReadRecord record{this};
    alignas(4) uint8_t buffer[4096] = {};
    std::vector<Record> got;
    int completions = 0;
    uint32_t errorCode = 0;
    DWORD routineThread = 0;

    // The buffer and record are shared by successive reads, so a new one may start only after the
    // last has completed.
    bool start() { return os::readDirectoryChanges(watch, buffer, sizeof buffer, subtree, filter, &record, completed); }

    static void completed(uint32_t errorCode, uint32_t bytes, os::DirectoryReadRecord* record)
    {
        // Runs inside the alertable sleep in collect(), which starts the next read afterwards. The
        // records must therefore be copied out here, before the buffer is used again. On an error
        // the loop is skipped and the records gathered so far stay.
        Collector& c = *static_cast<Collector*>(record->context);
        ++c.completions;
        c.errorCode = errorCode;
        c.routineThread = GetCurrentThreadId();
        // A header is read only if it lies wholly within the delivered bytes, so a completion with
        // zero bytes adds nothing.
        for (uint32_t at = 0; errorCode == 0 && at + os::kChangeRecordHeaderBytes <= bytes;) {
            FILE_NOTIFY_INFORMATION info;
            // Copies just the header: the structure ends in a one-element name array, and the real
            // name is copied separately below.
            std::memcpy(&info, c.buffer + at, os::kChangeRecordHeaderBytes);
            Record r{info.Action, {}};
            // The name must end within the read as well. "zz-end" has 6 units, so its record needs
            // 12 + 12 = 24 bytes.
            if (at + os::kChangeRecordHeaderBytes + info.FileNameLength > bytes) {
                ADD_FAILURE() << "a record runs past the read";
                break;
            }
            // FileNameLength is in bytes, while the string counts 16-bit units.
            r.name.resize(info.FileNameLength / 2);
            std::memcpy(r.name.data(), c.buffer + at + os::kChangeRecordHeaderBytes, r.name.size() * 2);
            c.got.push_back(r);
            if (info.NextEntryOffset == 0)
                break;
            EXPECT_EQ(info.NextEntryOffset % 4, 0u);
            at += info.NextEntryOffset;
        }
    }

    // Looks at the last record alone, so the sentinel has to be the last change a test makes.
    bool saw(const std::u16string& name) const { return !got.empty() && got.back().name == name; }

    // Sleeps alertably, reading again after each completion, until a record of
    // the sentinel came last or five seconds passed. The read after it is
    // started too, so later changes are kept for the next collect.
    bool collect(const std::u16string& sentinel = u"zz-end")
    {
        const uint64_t limit = os::monotonicMilliseconds() + 5000;
        while (!saw(sentinel) && os::monotonicMilliseconds() < limit) {
            // The sleep can return without a completion, and starting again then would reuse a
            // buffer that still belongs to the pending read. After an error nothing is started,
            // and the loop runs out its time.
            const int before = completions;
            os::sleepAlertable(20);
            if (completions != before && errorCode == 0 && !start())
                return false;
        }
        return saw(sentinel);
    }
};

class DirectoryWatchWin32 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFolder = kelTest::scratchFolder("kelWatchWin32");
        // Clears what an interrupted earlier run may have left, which could otherwise change the
        // records a test sees.
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
        mWatch = os::openDirectoryWatch(mFolder.string().c_str());
        ASSERT_NE(mWatch, os::kInvalidDirectoryWatch);
    }
    void TearDown() override
    {
        os::closeDirectoryWatch(mWatch);
        // Callbacks still queued for this thread run here and not in the alertable sleep of a
        // later test.
        os::sleepAlertable(0);
        std::error_code error;
        fs::remove_all(mFolder, error);
    }
    void create(const fs::path& name) const { std::ofstream(mFolder / name) << ""; }
    // Returning the temporary directly builds the collector in the caller's variable, so the
    // deleted copy constructor isn't needed and the context pointer stays right.
    Collector collector(uint32_t filter, bool subtree = false) const { return Collector(mWatch, filter, subtree); }

    fs::path mFolder;
    os::DirectoryWatch mWatch = os::kInvalidDirectoryWatch;
};

// The checks happen at compile time. Callers' filters and the record parsing rely on these values
// and on the header size matching the Windows definitions.
TEST(DirectoryWatchWin32Layout, FiltersActionsAndRecordsAreTheSystems)
{
    static_assert(os::kChangeFileName == FILE_NOTIFY_CHANGE_FILE_NAME);
    static_assert(os::kChangeDirectoryName == FILE_NOTIFY_CHANGE_DIR_NAME);
    static_assert(os::kChangeSize == FILE_NOTIFY_CHANGE_SIZE);
    static_assert(os::kChangeLastWrite == FILE_NOTIFY_CHANGE_LAST_WRITE);
    static_assert(os::kActionAdded == FILE_ACTION_ADDED);
    static_assert(os::kActionRemoved == FILE_ACTION_REMOVED);
    static_assert(os::kActionModified == FILE_ACTION_MODIFIED);
    static_assert(os::kActionRenamedOldName == FILE_ACTION_RENAMED_OLD_NAME);
    static_assert(os::kActionRenamedNewName == FILE_ACTION_RENAMED_NEW_NAME);
    static_assert(os::kChangeRecordHeaderBytes == offsetof(FILE_NOTIFY_INFORMATION, FileName));
    SUCCEED();
}

TEST_F(DirectoryWatchWin32, AFilesLifeArrivesAsRecordsInOrder)
{
    Collector c = collector(os::kChangeFileName | os::kChangeSize | os::kChangeLastWrite);
    ASSERT_TRUE(c.start());
    create("new.txt");
    // Appending opens the existing file, so this step adds a modification and no second creation.
    std::ofstream(mFolder / "new.txt", std::ios::app) << "grown";
    fs::rename(mFolder / "new.txt", mFolder / "renamed.txt");
    fs::remove(mFolder / "renamed.txt");
    create("zz-end");
    ASSERT_TRUE(c.collect()) << show(c.got);
    EXPECT_EQ(c.errorCode, 0u);
    // Writes may be told more than once; the rest comes once, in order.
    std::vector<Record> names;
    // Modifications are counted apart, and just for new.txt, because their number can vary. The
    // creation, rename and removal records must match the expected list exactly.
    int modified = 0;
    for (const Record& r : c.got) {
        if (r.action == os::kActionModified)
            modified += r.name == u"new.txt";
        else
            names.push_back(r);
    }
    const std::vector<Record> expected = {
        {os::kActionAdded, u"new.txt"},          {os::kActionRenamedOldName, u"new.txt"},
        {os::kActionRenamedNewName, u"renamed.txt"}, {os::kActionRemoved, u"renamed.txt"},
        {os::kActionAdded, u"zz-end"},
    };
    EXPECT_EQ(names, expected) << show(c.got);
    EXPECT_GT(modified, 0) << "the write was not reported: " << show(c.got);
}

TEST_F(DirectoryWatchWin32, NamesAreUtf16AndFoldersAreSeparatedBySlashes)
{
    struct Case
    {
        const char* what;
        bool subtree;
        const char16_t* folder;
        std::vector<Record> expected;
    };
    // Holds characters outside ASCII, one of them beyond Latin-1, so a name narrowed to bytes
    // along the way wouldn't compare equal.
    const std::u16string wide = u"\u00e9t\u00e9-\u03a9.txt";
    // Both cases create the file in the watched folder and in its subfolder. With the subtree the
    // second arrives as "deep/" plus the name; without it, it must not appear.
    const Case cases[] = {
        {"with the subtree",
         true,
         u"deep",
         {{os::kActionAdded, wide}, {os::kActionAdded, u"deep/" + wide}, {os::kActionAdded, u"zz-end"}}},
        {"without the subtree", false, u"flat", {{os::kActionAdded, wide}, {os::kActionAdded, u"zz-end"}}},
    };
    for (const Case& test : cases) {
        // Size and last write are left out of the filter, so filling a new file's folder doesn't
        // add modification records to the exact lists above.
        Collector c = collector(os::kChangeFileName | os::kChangeDirectoryName, test.subtree);
        ASSERT_TRUE(c.start()) << test.what;
        // Wine watches the subfolders it sees made; the folder's own record
        // says the watch knows it.
        const fs::path folder = mFolder / std::u16string(test.folder);
        fs::create_directory(folder);
        ASSERT_TRUE(c.collect(test.folder)) << test.what << ": " << show(c.got);
        // Drops the folder's own record, so the comparison starts with the two files.
        c.got.clear();
        const std::wstring name(wide.begin(), wide.end());
        for (const fs::path& file : {mFolder / name, folder / name}) {
            // CREATE_NEW fails if the file is already there, so a leftover from the previous case
            // shows up here and not as a missing record.
            HANDLE handle = CreateFileW(file.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(handle, INVALID_HANDLE_VALUE) << test.what;
            CloseHandle(handle);
        }
        create("zz-end");
        ASSERT_TRUE(c.collect()) << test.what << ": " << show(c.got);
        EXPECT_EQ(c.got, test.expected) << test.what << ": " << show(c.got);
        // The next case creates these two names again. The inner file may stay, since the cases
        // use different folders.
        fs::remove(mFolder / name);
        fs::remove(mFolder / "zz-end");
        // What the clean-up made is read and dropped with the next case's watch.
        os::closeDirectoryWatch(mWatch);
        os::sleepAlertable(0);
        // collect() has left another read pending in c. The old watch is closed while c still
        // exists, and the next case starts on a fresh one.
        mWatch = os::openDirectoryWatch(mFolder.string().c_str());
        ASSERT_NE(mWatch, os::kInvalidDirectoryWatch);
    }
}

TEST_F(DirectoryWatchWin32, TheFilterChoosesWhatIsReported)
{
    Collector c = collector(os::kChangeDirectoryName);
    ASSERT_TRUE(c.start());
    create("plain.txt");
    fs::create_directory(mFolder / "folder");
    // The sentinel is a folder here because this filter wouldn't report a file, and collect()
    // would time out.
    fs::create_directory(mFolder / "zz-end");
    ASSERT_TRUE(c.collect()) << show(c.got);
    EXPECT_EQ(c.got, (std::vector<Record>{{os::kActionAdded, u"folder"}, {os::kActionAdded, u"zz-end"}}))
        << show(c.got);
}

TEST_F(DirectoryWatchWin32, TheRoutineRunsOnlyInTheStartingThreadsAlertableSleep)
{
    Collector c = collector(os::kChangeFileName);
    ASSERT_TRUE(c.start());
    create("zz-end");
    // Leaves time for the change to complete the read. Neither this sleep nor the next is
    // alertable, so the routine must stay queued until collect().
    Sleep(300);
    os::sleepMilliseconds(100);
    EXPECT_EQ(c.completions, 0) << "the routine ran outside an alertable sleep";
    ASSERT_TRUE(c.collect()) << show(c.got);
    EXPECT_EQ(c.routineThread, GetCurrentThreadId());
}

} // namespace
