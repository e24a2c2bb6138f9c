/*
 * Checks how plugin libraries are found, opened, searched for symbols and closed. Names without an
 * absolute path are resolved from the application's folder, whatever the current folder is, and
 * failures come back as null or false. A library has to be open before its symbols are looked up,
 * and a pointer to one is of use only until it is closed. The current folder belongs to the whole
 * process, so the test that changes it puts it back.
 */
#include "dynamicLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

TEST(DynamicLibrary, ApplicationFolderIsThisProgramsFolder)
{
    const std::string folder = os::applicationFolder();
    ASSERT_FALSE(folder.empty());
    // The trailing slash lets a file name be appended directly.
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder, std::string(KEL_TEST_BIN_DIR) + "/");
    EXPECT_STREQ(os::librarySuffix(), KEL_TEST_LIBRARY_SUFFIX);
#if defined(_WIN32)
    EXPECT_STREQ(os::librarySuffixInMessages(), ".DLL");
#else
    EXPECT_STREQ(os::librarySuffixInMessages(), ".so");
#endif
}

TEST(DynamicLibrary, BareNamesAreFoundInTheApplicationFolder)
{
    os::LibraryHandle library = os::openLibrary("noStartPlugin" KEL_TEST_LIBRARY_SUFFIX);
    ASSERT_NE(library, nullptr) << os::lastLibraryError();
    using Value = int (*)();
    // The lookup yields an untyped address, so the cast has to match the function's real
    // signature.
    auto value = reinterpret_cast<Value>(os::librarySymbol(library, "noStartPluginValue"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value(), 42);
    // A missing symbol gives null and leaves the library open.
    EXPECT_EQ(os::librarySymbol(library, "dllStartPlugin"), nullptr);
    EXPECT_TRUE(os::closeLibrary(library));
}

TEST(DynamicLibrary, TheCurrentFolderIsNeverSearched)
{
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(KEL_TEST_BIN_DIR), 0);
    // Relative names with a folder are taken from the application's folder, not from here.
    EXPECT_EQ(os::openLibrary("./missing/noStartPlugin" KEL_TEST_LIBRARY_SUFFIX), nullptr);
    // Moving away from the program's folder means the bare name can't be found through the current
    // one.
    ASSERT_EQ(chdir("/"), 0);
    os::LibraryHandle library = os::openLibrary("noStartPlugin" KEL_TEST_LIBRARY_SUFFIX);
    EXPECT_NE(library, nullptr) << "the application's folder does not depend on the current one";
    os::closeLibrary(library);
    ASSERT_EQ(chdir(saved), 0);
}

TEST(DynamicLibrary, FailuresReportAReason)
{
    EXPECT_EQ(os::openLibrary("doesNotExist" KEL_TEST_LIBRARY_SUFFIX), nullptr);
    EXPECT_GT(std::strlen(os::lastLibraryError()), 0u);
    EXPECT_EQ(os::openLibrary("notALibrary" KEL_TEST_LIBRARY_SUFFIX), nullptr);
    // Null and empty names are refused, and a null handle gives false or null from the calls
    // below.
    EXPECT_EQ(os::openLibrary(nullptr), nullptr);
    EXPECT_EQ(os::openLibrary(""), nullptr);
    EXPECT_FALSE(os::closeLibrary(nullptr));
    EXPECT_EQ(os::librarySymbol(nullptr, "x"), nullptr);
}

TEST(DynamicLibrary, AbsoluteNamesAreOpenedAsGiven)
{
    const std::string path = std::string(KEL_TEST_BIN_DIR) + "/noStartPlugin" KEL_TEST_LIBRARY_SUFFIX;
    os::LibraryHandle library = os::openLibrary(path.c_str());
    ASSERT_NE(library, nullptr) << os::lastLibraryError();
    os::closeLibrary(library);
}

TEST(DynamicLibrary, BackslashesSeparateFolders)
{
    // The process id keeps test programs running at the same time from sharing a folder.
    const std::string sub = "dynamicLibraryTest-" + std::to_string(getpid());
    const std::string folder = std::string(KEL_TEST_BIN_DIR) + "/" + sub;
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(KEL_TEST_BIN_DIR) + "/noStartPlugin" KEL_TEST_LIBRARY_SUFFIX, folder + "/noStartPlugin" KEL_TEST_LIBRARY_SUFFIX,
                               std::filesystem::copy_options::overwrite_existing);
    // Every separator is turned round, the leading one included, so no forward slash is left to
    // help.
    std::string absolute = folder + "/noStartPlugin" KEL_TEST_LIBRARY_SUFFIX;
    for (char& c : absolute)
        if (c == '/')
            c = '\\';
    const struct { const char* name; std::string path; } cases[] = {
        {"relative", sub + "\\noStartPlugin" KEL_TEST_LIBRARY_SUFFIX},
        {"absolute", absolute},
    };
    for (const auto& c : cases) {
        os::LibraryHandle library = os::openLibrary(c.path.c_str());
        EXPECT_NE(library, nullptr) << c.name << ": " << os::lastLibraryError();
        os::closeLibrary(library);
    }
    // Both handles are closed by now; Windows wouldn't delete the file of a library that is still
    // loaded.
    std::filesystem::remove_all(folder);
}

} // namespace
