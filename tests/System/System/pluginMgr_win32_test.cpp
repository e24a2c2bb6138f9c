// Plug-in DLLs come from the application's folder, whatever the current folder
// holds: Windows's own search would look in the current folder too.
#include "kelException.h"
#include "root.h"

#include "rootFixture.h"

#include <windows.h>

using namespace Kel;

namespace {

// Runs the test with the current folder set to the fixture's folder.
struct CurrentFolderTest : RootFixture
{
    wchar_t saved[MAX_PATH] = {};

    void SetUp() override
    {
        RootFixture::SetUp();
        ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
        ASSERT_TRUE(SetCurrentDirectoryW(folder.wstring().c_str()));
    }
    void TearDown() override
    {
        SetCurrentDirectoryW(saved);
        RootFixture::TearDown();
    }

    // A plug-in of the build copied into the current folder under another file name.
    void copyIntoCurrentFolder(const char* plugin, const std::string& asName) const
    {
        std::filesystem::copy_file(std::string(KEL_TEST_BIN_DIR) + "/" + plugin + ".dll", folder / asName,
                                   std::filesystem::copy_options::overwrite_existing);
    }
};

std::string lowerFolder(std::wstring path)
{
    for (wchar_t& c : path)
        c = c == L'\\' ? L'/' : static_cast<wchar_t>(towlower(c));
    path.resize(path.rfind(L'/') + 1);
    return std::filesystem::path(path).string();
}

TEST_F(CurrentFolderTest, TheApplicationsCopyWinsOverTheCurrentFolders)
{
    // Same file name, other plug-in: its start would record recordingPluginB.
    copyIntoCurrentFolder("recordingPluginB", "recordingPluginA.dll");
    {
        Root root(writeConfig("Plugin=recordingPluginA\n"), logPath(), false);
        HMODULE module = GetModuleHandleW(L"recordingPluginA.dll");
        ASSERT_NE(module, nullptr);
        wchar_t path[MAX_PATH];
        ASSERT_GT(GetModuleFileNameW(module, path, MAX_PATH), 0u);
        std::wstring application(MAX_PATH, L'\0');
        application.resize(GetModuleFileNameW(nullptr, application.data(), MAX_PATH));
        EXPECT_EQ(lowerFolder(path), lowerFolder(application)) << "loaded from " << std::filesystem::path(path).string();
    }
    EXPECT_EQ(lines(recordPath()),
              (std::vector<std::string>{"start recordingPluginA log=1", "stop recordingPluginA log=0"}));
}

TEST_F(CurrentFolderTest, APluginOnlyTheCurrentFolderHoldsIsNotLoaded)
{
    const struct
    {
        const char* entry;
        const char* file; // where the copy lies, below the current folder
    } cases[] = {
        {"currentFolderOnly", "currentFolderOnly.dll"},
        {"sub/currentFolderOnly", "sub/currentFolderOnly.dll"},
        {"sub\\currentFolderOnly", "sub/currentFolderOnly.dll"},
    };
    std::filesystem::create_directories(folder / "sub");
    for (const auto& c : cases) {
        copyIntoCurrentFolder("recordingPluginA", c.file);
        std::filesystem::remove(recordPath());
        try {
            Root root(writeConfig(std::string("Plugin=") + c.entry + "\n"), logPath(), false);
            ADD_FAILURE() << c.entry << ": loaded from the current folder";
        } catch (const Exception& e) {
            EXPECT_EQ(e.getNumber(), 9) << c.entry;
        }
        EXPECT_FALSE(std::filesystem::exists(recordPath())) << c.entry << ": a plug-in started";
        EXPECT_EQ(GetModuleHandleW(L"currentFolderOnly.dll"), nullptr) << c.entry;
        std::filesystem::remove(folder / c.file);
    }
}

} // namespace
