#include "root.h"

#include "kelException.h"

#include "rootFixture.h"

#include <csignal>
#include <thread>

using namespace Kel;

namespace {

using RootTerminate = RootFixture;

void throwBrokenLevel()
{
    throw Exception(42, "the level file is broken", "Level::load", "game/level", 12);
}

// Thrown through a noexcept frame, the exception is uncaught: terminate runs at once.
void throwUncaught() noexcept
{
    void (*volatile thrower)() = throwBrokenLevel;
    thrower();
}

TEST_F(RootTerminate, UncaughtExceptionShowsItsDescriptionAndExitsWithMinusOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Root root(writeConfig(""), logPath(), false);
            throwUncaught();
        },
        ::testing::ExitedWithCode(kExitMinusOneStatus), "the level file is broken");
}

TEST_F(RootTerminate, WithoutAnyExceptionTheTextIsUnknown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Root root(writeConfig(""), logPath(), false);
            std::terminate();
        },
        ::testing::ExitedWithCode(kExitMinusOneStatus), "handleTerminate: Unknown");
}

TEST_F(RootTerminate, OtherThreadsKeepThePreviousHandler)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Root root(writeConfig(""), logPath(), false);
            std::thread([] { std::terminate(); }).join();
        },
#if defined(_WIN32)
        ::testing::ExitedWithCode(3), ""); // abort's exit code: Windows has no signals to die of
#else
        ::testing::KilledBySignal(SIGABRT), "");
#endif
}

} // namespace
