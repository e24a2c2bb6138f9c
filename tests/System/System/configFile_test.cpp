/*
 * Checks the settings file class by writing small files, loading them and comparing the entries,
 * lookups and saved text. Entries live in a map sorted by key that allows a key more than once, so
 * one helper can flatten them for comparison. Loading drops the entries held before, even when it
 * fails. The fixture gives each test a folder of its own and removes it afterwards; a log callback
 * collects the lines that a failed load writes.
 */
#include "configFile.h"

#include "kelException.h"
#include "logManager.h"
#include "savingDestinations.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Kel::ConfigFile;
using Kel::String;

// Filled by the log callback, so it must be emptied before each load whose lines are checked.
std::vector<std::string> gLogged;

void record(const String& text)
{
    gLogged.emplace_back(text.c_str());
}

class ConfigFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's files.
        mDir = std::filesystem::temp_directory_path() / ("kelConfigTest" + std::to_string(::getpid()));
        std::filesystem::create_directories(mDir);
    }
    void TearDown() override { std::filesystem::remove_all(mDir); }

    String write(const char* name, const std::string& content)
    {
        // Binary, so CRLF and NUL bytes reach the file unchanged. The temporary stream closes at
        // the end of the statement, before the file is loaded.
        std::ofstream(mDir / name, std::ios::binary) << content;
        return String((mDir / name).string());
    }
    std::string read(const char* name)
    {
        std::ifstream in(mDir / name, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Every entry as key '|' value, in map order.
    static std::vector<std::string> entries(ConfigFile& config)
    {
        std::vector<std::string> out;
        for (auto it = config.getSettingsIterator(); it.current != it.end; ++it.current)
            out.push_back(std::string(it.current->first.c_str()) + "|" + it.current->second.c_str());
        return out;
    }

    std::filesystem::path mDir;
};

TEST_F(ConfigFileTest, Lines)
{
    const std::string longValue(120, 'v');
    // Emptiness is tested before blanks are trimmed, which is why "=x" is skipped but " =x" gives
    // an empty key. The separator is matched as a whole, so "k:=w" has none when it is "::=". In
    // the split row, 99 of 124 characters are lost and the remaining 25 hold no separator. The NUL
    // row needs its length of 13, or the string would end at the NUL; the line feed behind the NUL
    // is not seen, so a=1 is lost like an unfinished line.
    const struct { const char* name; std::string content; const char* separator; std::vector<std::string> entries; } cases[] = {
        {"repeated key and comment", "Plugin=A\nPlugin = B\n#Plugin=A\n", "=", {"Plugin|A", "Plugin|B"}},
        {"at comment", "@k=v\nk2=v2\n", "=", {"k2|v2"}},
        {"indented comment", "  # k=v\n", "=", {}},
        {"empty key skipped", "=x\n", "=", {}},
        {"empty value skipped", "k=\n", "=", {}},
        {"blank key kept", " =x\n", "=", {"|x"}},
        {"blank value kept", "k= \n", "=", {"k|"}},
        {"value keeps the separator", "a=b=c\n", "=", {"a|b=c"}},
        {"last line without line feed lost", "a=1\nb=2", "=", {"a|1"}},
        {"CRLF", "a = 1\r\nb\t=\t2\r\n", "=", {"a|1", "b|2"}},
        {"no separator", "just text\n", "=", {}},
        {"other separator", "k: v\nx=y\n", ":", {"k|v"}},
        {"long separator", "k::=v\nk:=w\n", "::=", {"k|v"}},
        {"blank lines", "\n\n \t\r\n", "=", {}},
        // The first 99 characters have no line feed and are lost; the rest is a line of its own.
        {"long line split", "key=" + longValue + "\n", "=", {}},
        {"long line rest taken", std::string(99, 'x') + "k=v\n", "=", {"k|v"}},
        {"empty file", "", "=", {}},
        {"NUL cuts the piece", std::string("a=1\0junk\nb=2\n", 13), "=", {"b|2"}},
    };
    for (const auto& c : cases) {
        ConfigFile config;
        config.load(write("case.cfg", c.content), c.separator);
        EXPECT_EQ(entries(config), c.entries) << c.name;
    }
}

TEST_F(ConfigFileTest, Lookups)
{
    ConfigFile config;
    config.load(write("lookups.cfg", "Plugin=A\nPlugin = B\nother=1\n"));
    // With a repeated key the single lookup gives the first value in file order; a missing key
    // gives empty text, not an error.
    EXPECT_EQ(config.getSetting("Plugin"), "A");
    EXPECT_EQ(config.getSetting("missing"), "");
    const Kel::StringVector values = config.getMultiSetting("Plugin");
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], "A");
    EXPECT_EQ(values[1], "B");
    EXPECT_TRUE(config.getMultiSetting("missing").empty());

    // Only the first of the repeated entries is changed; the second keeps B.
    config.setSetting("Plugin", "C");
    EXPECT_EQ(config.getMultiSetting("Plugin")[0], "C");
    EXPECT_EQ(config.getMultiSetting("Plugin")[1], "B");
    // Above the largest signed 32-bit number, 2147483647, so it would come out negative if it were
    // formatted as signed.
    config.setSetting("count", 3000000000u);
    EXPECT_EQ(config.getSetting("count"), "3000000000");
    config.setSetting("new", String("x"));
    EXPECT_EQ(config.getSetting("new"), "x");

    ConfigFile copy(config);
    config.setSetting("new", String("y"));
    EXPECT_EQ(copy.getSetting("new"), "x");
}

TEST_F(ConfigFileTest, SaveWritesKeyBlankEqualsBlankValue)
{
    ConfigFile config;
    config.load(write("save.cfg", "b: 2\na: 1\na: 0\n"), ":");
    config.setSetting("c", 7u);
    config.save();
    // Keys come out sorted, equal keys keep their order from the file, and the separator is " = "
    // although the file was loaded with ":".
    EXPECT_EQ(read("save.cfg"), "a = 1\na = 0\nb = 2\nc = 7\n");

    ConfigFile again;
    // Loaded with the default separator; the blanks around it are trimmed, so the entries match
    // those that were saved.
    again.load(String((mDir / "save.cfg").string()));
    EXPECT_EQ(entries(again), entries(config));

    ConfigFile noFile;
    EXPECT_FALSE(noFile.save()) << "no name: nothing to write";
}

TEST(ConfigFileSaving, SavingDestinations)
{
    kelTest::expectSavingDestinations(
        [](const std::string& path) {
            ConfigFile config;
            // The name to save under is the one load was given, found or not.
            try {
                config.load(String(path));
            } catch (const Kel::Exception&) {
            }
            // Set after load, because load would drop them even when it throws.
            config.setSetting("Plugin", String("plugin_a"));
            config.setSetting("Width", 640u);
            return config.save();
        },
        "settings.cfg");
}

TEST_F(ConfigFileTest, EndlessOrOversizedInputIsRefused)
{
    // A million pieces are read, one more is not; comment lines count as pieces too.
    std::string comments;
    // Gives 1048575 comment lines; the k=v line makes it 1048576 pieces, the most that is
    // accepted.
    for (int i = 1; i < (1 << 20); ++i)
        comments += "#\n";
    const String largest = write("largest.cfg", comments + "k=v\n");
    const String oversized = write("huge.cfg", comments + "k=v\n#\n");
    ConfigFile config;
    config.load(largest);
    EXPECT_EQ(config.getSetting("k"), "v");

    // The device never ends and has no line feed, so only the limit on pieces stops the reading.
    for (const String& name : {String("/dev/zero"), oversized}) {
        config.setSetting("stale", String("x"));
        EXPECT_THROW(config.load(name), Kel::Exception) << name.c_str();
        // Neither the stale entry nor the k=v read before the limit may survive the exception.
        EXPECT_TRUE(entries(config).empty()) << name.c_str();
    }
}

TEST_F(ConfigFileTest, MissingFileThrowsAndLogs)
{
    Kel::LogManager manager;
    manager.createLog("config", true, false, false);
    manager.setDefaultCallback(record);
    const String missing((mDir / "missing.cfg").string());
    // A folder exists but is not a file to read, and must be reported just like a missing one.
    const String folder(mDir.string());
    for (const String& name : {missing, folder}) {
        gLogged.clear();
        ConfigFile config;
        config.setSetting("stale", String("x"));
        try {
            config.load(name);
            ADD_FAILURE() << "no exception for " << name.c_str();
        } catch (const Kel::Exception& e) {
            EXPECT_EQ(e.getNumber(), 8);
            const String text = e.getFullDescription();
            EXPECT_NE(text.find("Description: '" + name + "' file not found!. "), String::npos) << text.c_str();
            EXPECT_NE(text.find("\nFunction: ConfigFile::load\n"), String::npos);
            // Compared as literal text, so a change to the place that load reports has to be made
            // here too.
            EXPECT_NE(text.find("\nFile: configFile\nLine: 70\n"), String::npos);
        }
        EXPECT_TRUE(config.getSetting("stale").empty());
        // Stops the test here if nothing was logged, since the next line reads the first element.
        // Further lines may follow it.
        ASSERT_GE(gLogged.size(), 1u);
        EXPECT_EQ(gLogged[0], ("ConfigFile::load() file not found: " + name + "\n").c_str());
    }
}

} // namespace
