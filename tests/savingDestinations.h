// The destinations every writer of a named file meets: an existing longer file
// it must replace whole, and those it must refuse without harm (a full disk, a
// read-only file, a folder, a path in a missing folder, the always-full
// device, and on Windows a file another program holds open). A refused save
// leaves the prior file byte for byte and no temporary beside it. On Linux full
// disks and read-only files come from small tmpfs mounts where the test may
// mount (root), else from a file size limit and file modes; Windows has the
// read-only attribute but no way to fill a disk without privileges. A row that
// cannot be set up says why and is left out.
#pragma once

#include "scratchFolder.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "windowsApi.h"
#else
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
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

#ifndef _WIN32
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

#else

// The file held open by another handle that lets others read it but neither
// write, delete nor rename over it, as a program that reads it does.
class HeldOpen
{
public:
    explicit HeldOpen(const fs::path& path)
        : mHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~HeldOpen()
    {
        if (held())
            CloseHandle(mHandle);
    }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool held() const { return mHandle != INVALID_HANDLE_VALUE; }

private:
    HANDLE mHandle;
};

// The attributes a saved file keeps, as a Linux file keeps its mode.
inline DWORD keptAttributes(const fs::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
}

#endif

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

    {
        SCOPED_TRACE("an existing longer file is replaced whole");
        const fs::path folder = root / "longer";
        fs::create_directories(folder);
        const fs::path target = folder / fileName;
        writeAll(target, std::string(200000, '\xEE'));
#ifdef _WIN32
        ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
        const DWORD attributes = keptAttributes(target);
#else
        fs::permissions(target, fs::perms(0640));
#endif
        EXPECT_TRUE(write(target.string()));
        const std::string saved = readAll(target);
        EXPECT_LT(saved.size(), 200000u);
        EXPECT_EQ(saved.find(std::string(64, '\xEE')), std::string::npos) << "the old tail is still there";
#ifdef _WIN32
        EXPECT_EQ(keptAttributes(target), attributes) << "the file lost its attributes";
        SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
#else
        EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640)) << "the file lost its permissions";
#endif
        EXPECT_EQ(entries(folder), std::set<std::string>{fileName}) << "a temporary was left beside the file";
    }
#ifdef _WIN32
    std::printf("[  ROW SKIPPED ] full disk: Windows fills no small volume and limits no file size for a program "
                "without privileges\n");
#else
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
#endif
    {
        SCOPED_TRACE("read-only file");
        const fs::path folder = root / "readOnly";
        fs::create_directories(folder);
        const fs::path target = folder / fileName;
#ifdef _WIN32
        // The read-only attribute, which holds for every user.
        writeAll(target, prior);
        fs::permissions(target, fs::perms(0444));
        ASSERT_NE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
        const bool ready = true;
#else
        SmallMount mount(folder);
        writeAll(target, prior);
        bool ready = true;
        if (::geteuid() == 0)
            ready = mount.mounted() && mount.makeReadOnly();
        else
            fs::permissions(target, fs::perms(0444));
#endif
        if (!ready) {
            std::printf("[  ROW SKIPPED ] read-only file: root ignores file modes and no read-only tmpfs could be "
                        "mounted here\n");
        } else {
            EXPECT_FALSE(write(target.string()));
            EXPECT_EQ(readAll(target), prior);
            EXPECT_EQ(entries(folder), std::set<std::string>{fileName}) << "a temporary was left beside the file";
        }
        // Windows deletes no read-only file.
        std::error_code ignored;
        fs::permissions(target, fs::perms(0644), ignored);
    }
#ifdef _WIN32
    {
        SCOPED_TRACE("a file another program holds open");
        const fs::path folder = root / "held";
        fs::create_directories(folder);
        const fs::path target = folder / fileName;
        writeAll(target, prior);
        HeldOpen reader(target);
        ASSERT_TRUE(reader.held());
        EXPECT_FALSE(write(target.string()));
        EXPECT_EQ(readAll(target), prior);
        EXPECT_EQ(entries(folder), std::set<std::string>{fileName}) << "a temporary was left beside the file";
    }
#endif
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
#ifdef _WIN32
    if (deviceRow)
        std::printf("[  ROW SKIPPED ] the always-full device: Windows has none (NUL takes every byte)\n");
#else
    if (deviceRow && fs::is_character_file("/dev/full")) {
        SCOPED_TRACE("the always-full device");
        EXPECT_FALSE(write("/dev/full"));
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
#endif
    fs::remove_all(root);
}

} // namespace kelTest
