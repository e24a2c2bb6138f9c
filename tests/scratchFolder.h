// A path in the temporary folder that belongs to the running test alone: named
// by process and test, so tests run in parallel, or two tests of one fixture
// started in the same moment, never share one. Creating and removing it stays
// with the caller.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace kelTest {

inline std::filesystem::path scratchFolder(const std::string& prefix)
{
    return std::filesystem::temp_directory_path() /
           (prefix + "-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

} // namespace kelTest
