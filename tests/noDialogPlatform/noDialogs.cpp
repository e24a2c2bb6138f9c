/*
 * Checks the case where the platform's create calls all give null: the root must then report the
 * config dialog as declined, and terminate must still end the process with the expected exit
 * status.
 */
#include "root.h"

#include "inputReader.h"
#include "platformDialogs.h"
#include "platformManager.h"

#include "rootFixture.h"

using namespace Kel;

namespace {

using NoDialogs = RootFixture;

TEST_F(NoDialogs, CreatesGiveNullAndTheConfigDialogIsDeclined)
{
    Root root(writeConfig(""), logPath(), false);
    PlatformManager& platform = PlatformManager::Instance();
    EXPECT_EQ(platform.createConfigDialog(), nullptr);
    EXPECT_EQ(platform.createErrorDialog(), nullptr);
    EXPECT_EQ(platform.createInputReader(), nullptr);
    EXPECT_EQ(platform.createSplashDialog(), nullptr);
    // Callers hand back what the create calls gave, so null has to be accepted here.
    platform.destroyConfigDialog(nullptr);
    platform.destroyInputReader(nullptr);
    EXPECT_FALSE(root.showConfigDialog());
}

TEST_F(NoDialogs, TerminateStillEndsTheProcess)
{
    // The threadsafe style runs the test program anew for the dying child, so no threads of this
    // process are carried into it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Root root(writeConfig(""), logPath(), false);
            std::terminate();
        },
        ::testing::ExitedWithCode(kExitMinusOneStatus), "");
}

} // namespace
