// A temporary folder with plug-in lists, the record the test plug-ins write,
// and helpers to read it and the log back.
#pragma once

#include "scratchFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// How a process that ended with exit(-1) shows to its parent: the whole -1 on
// Windows, its low byte on POSIX.
#if defined(_WIN32)
constexpr int kExitMinusOneStatus = -1;
#else
constexpr int kExitMinusOneStatus = 255;
#endif

struct RootFixture : ::testing::Test
{
    std::filesystem::path folder;

    void SetUp() override
    {
        folder = kelTest::scratchFolder("kelRoot");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        setenv("KEL_TEST_PLUGIN_RECORD", recordPath().c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("KEL_TEST_PLUGIN_RECORD");
        std::filesystem::remove_all(folder);
    }

    std::string path(const std::string& name) const { return (folder / name).string(); }
    std::string recordPath() const { return path("record.txt"); }
    std::string logPath() const { return path("debug.log"); }

    std::string writeConfig(const std::string& text, const std::string& name = "plugins.cfg") const
    {
        std::ofstream(path(name)) << text;
        return path(name);
    }

    static std::vector<std::string> lines(const std::string& file)
    {
        std::ifstream in(file);
        std::vector<std::string> all;
        for (std::string line; std::getline(in, line);)
            all.push_back(line);
        return all;
    }
    static std::string text(const std::string& file)
    {
        std::ifstream in(file);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
};
