// The destinations every writer of a named file meets: an existing longer file
// it must replace whole, and those it must refuse without harm (a full disk, a
// read-only file, a folder, a path in a missing folder, the always-full
// device). A refused save leaves the prior file byte for byte and no temporary
// beside it. Full disks and read-only files come from small tmpfs mounts where
// the test may mount (root), else from a file size limit and file modes; a row
// that cannot be set up says why and is left out.
#pragma once

#include "scratchFolder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace kelTest {

// Saves to the path; true when the writer says it saved.
using Writer = std::function<bool(const std::string& path)>;

namespace savingDetail {

namespace fs = std::filesystem;

inline std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeAll(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::set<std::string> entries(const fs::path& folder)
{
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// A small tmpfs over a folder for one row; unmounted when the row ends.
class SmallMount
{
public:
    explicit SmallMount(const fs::path& folder) : mFolder(folder)
    {
        mMounted = ::mount("tmpfs", mFolder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0777") == 0;
    }
    ~SmallMount()
    {
        if (mMounted)
            ::umount2(mFolder.c_str(), MNT_DETACH);
    }
    SmallMount(const SmallMount&) = delete;
    SmallMount& operator=(const SmallMount&) = delete;
    bool mounted() const { return mMounted; }
    bool makeReadOnly()
    {
        return ::mount(nullptr, mFolder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                       "size=64k") == 0;
    }

private:
    fs::path mFolder;
    bool mMounted = false;
};

// Fills the file system of the folder until a write fails.
inline void fill(const fs::path& folder)
{
    std::FILE* filler = std::fopen((folder / "filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::string block(4096, 'F');
    std::setvbuf(filler, nullptr, _IONBF, 0);
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    std::fclose(filler);
}

// Every write to a regular file beyond 0 bytes fails for the writer's call, as
// on a full disk, for a user who may not mount one.
class NoRoomForBytes
{
public:
    NoRoomForBytes()
    {
        ::getrlimit(RLIMIT_FSIZE, &mOld);
        mOldSignal = ::signal(SIGXFSZ, SIG_IGN);
        rlimit none = mOld;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoRoomForBytes()
    {
        ::setrlimit(RLIMIT_FSIZE, &mOld);
        ::signal(SIGXFSZ, mOldSignal);
    }
    NoRoomForBytes(const NoRoomForBytes&) = delete;
    NoRoomForBytes& operator=(const NoRoomForBytes&) = delete;

private:
    rlimit mOld{};
    void (*mOldSignal)(int) = SIG_DFL;
};

} // namespace savingDetail

// Walks the rows for one writer; fileName is the name it saves under. A writer
// that makes the name itself (a folder and a template name) leaves out the
// device row.
inline void expectSavingDestinations(const Writer& write, const std::string& fileName, bool deviceRow = true)
{
    namespace fs = std::filesystem;
    using namespace savingDetail;
    const fs::path root = scratchFolder("kelSaving");
    fs::remove_all(root);
    fs::create_directories(root);
    const std::string prior = "the prior file, which a refused save must keep\n";
    const bool root_user = ::geteuid() == 0;

    {
        SCOPED_TRACE("an existing longer file is replaced whole");
        const fs::path folder = root / "longer";
        fs::create_directories(folder);
        const fs::path target = folder / fileName;
        writeAll(target, std::string(200000, '\xEE'));
        fs::permissions(target, fs::perms(0640));
        EXPECT_TRUE(write(target.string()));
        const std::string saved = readAll(target);
        EXPECT_LT(saved.size(), 200000u);
        EXPECT_EQ(saved.find(std::string(64, '\xEE')), std::string::npos) << "the old tail is still there";
        EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640)) << "the file lost its permissions";
        EXPECT_EQ(entries(folder), std::set<std::string>{fileName}) << "a temporary was left beside the file";
    }
    {
        SCOPED_TRACE("full disk");
        const fs::path folder = root / "full";
        fs::create_directories(folder);
        SmallMount disk(folder);
        const fs::path target = folder / fileName;
        writeAll(target, prior);
        bool saved;
        if (disk.mounted()) {
            fill(folder);
            saved = write(target.string());
        } else {
            NoRoomForBytes limit;
            saved = write(target.string());
        }
        EXPECT_FALSE(saved) << (disk.mounted() ? "on a full tmpfs" : "under a file size limit of 0 bytes");
        EXPECT_EQ(readAll(target), prior);
        std::set<std::string> expected{fileName};
        if (disk.mounted())
            expected.insert("filler");
        EXPECT_EQ(entries(folder), expected) << "a temporary was left beside the file";
    }
    {
        SCOPED_TRACE("read-only file");
        const fs::path folder = root / "readOnly";
        fs::create_directories(folder);
        const fs::path target = folder / fileName;
        SmallMount mount(folder);
        writeAll(target, prior);
        bool ready = true;
        if (root_user)
            ready = mount.mounted() && mount.makeReadOnly();
        else
            fs::permissions(target, fs::perms(0444));
        if (!ready) {
            std::printf("[  ROW SKIPPED ] read-only file: root ignores file modes and no read-only tmpfs could be "
                        "mounted here\n");
        } else {
            EXPECT_FALSE(write(target.string()));
            EXPECT_EQ(readAll(target), prior);
            EXPECT_EQ(entries(folder), std::set<std::string>{fileName}) << "a temporary was left beside the file";
        }
    }
    {
        SCOPED_TRACE("folder");
        const fs::path target = root / "folder" / fileName;
        fs::create_directories(target);
        writeAll(target / "inside", prior);
        EXPECT_FALSE(write(target.string()));
        EXPECT_TRUE(fs::is_directory(target));
        EXPECT_EQ(readAll(target / "inside"), prior);
        EXPECT_EQ(entries(target.parent_path()), std::set<std::string>{fileName});
    }
    {
        SCOPED_TRACE("missing folder");
        const fs::path target = root / "missing" / fileName;
        EXPECT_FALSE(write(target.string()));
        EXPECT_FALSE(fs::exists(target.parent_path()));
    }
    if (deviceRow && fs::is_character_file("/dev/full")) {
        SCOPED_TRACE("the always-full device");
        EXPECT_FALSE(write("/dev/full"));
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
    fs::remove_all(root);
}

} // namespace kelTest
