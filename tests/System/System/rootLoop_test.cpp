/*
 * Runs Root's frame loop on a fake clock and checks the order of listener calls, the times in the
 * events, the frame rate limit, the handling of window messages and the thread's priority. The
 * fixture builds a Root for each test; the test adds listeners, calls run, and then compares what
 * the listeners recorded. A Scripted listener can end the loop by returning false from
 * frameStarted, so a limit of n starts gives n - 1 full passes. Time passes on the fake clock
 * through sleeps, which is why the expected times can be worked out by hand.
 */
#include "root.h"

#include "resourceMgr.h"

#include "clock.h"
#include "messageQueue.h"
#include "thread.h"

#include "otherThreadWindow.h"
#include "rootFixture.h"

#include <functional>
#include <string>
#include <vector>

using namespace Kel;

namespace {

// One millisecond in the unit of the fake clock and of performanceCounter.
constexpr uint64_t kMs = 1000000;

struct LoopTest : RootFixture
{
    Root* root = nullptr;
    // The base comes first because it makes the folder for the config and the log. The fake clock
    // is on before Root exists, so Root takes no reading from the real one. The limiter is reset
    // through a static function, which keeps what an earlier test left there away from this Root.
    void SetUp() override
    {
        RootFixture::SetUp();
        os::enableFakeClock(10000 * kMs);
        Root::resetFrameRateLimiter();
        root = new Root(writeConfig(""), logPath(), false);
    }
    void TearDown() override
    {
        // Root goes while the fake clock and the log folder are still there; the base removes the
        // folder last.
        delete root;
        os::disableFakeClock();
        RootFixture::TearDown();
    }
};

// Records every call into a shared journal; each pass may sleep on the fake clock.
struct Scripted : FrameListener
{
    // Borrowed from the test, which must keep it alive during run. Listeners that share one
    // journal show their order relative to each other.
    std::vector<std::string>* journal;
    std::string name;
    // Negative means never stop. Otherwise the start with this number returns false, so 3 allows
    // two full passes.
    int stopAfterStarts = -1;
    uint32_t workMs = 0;
    std::vector<FrameEvent> starts, ends, idles;
    // Runs inside frameStarted once the start is recorded, so a hook can still change workMs for
    // the pass that is beginning.
    std::function<void()> onStart;

    Scripted(std::vector<std::string>* j, std::string n) : journal(j), name(std::move(n)) {}
    bool frameStarted(const FrameEvent& e) override
    {
        journal->push_back(name + ".started");
        starts.push_back(e);
        if (onStart)
            onStart();
        // The count already includes this start: with a limit of 2, the first call finds 1 < 2 and
        // goes on, the second finds 2 < 2 false and ends the loop.
        return stopAfterStarts < 0 || static_cast<int>(starts.size()) < stopAfterStarts;
    }
    bool frameRender() override
    {
        journal->push_back(name + ".render");
        // Sleeping between the start and the end of a pass makes workMs appear as
        // timeSinceLastEvent in the end event.
        os::sleepMilliseconds(workMs);
        return true;
    }
    bool frameEnded(const FrameEvent& e) override
    {
        journal->push_back(name + ".ended");
        ends.push_back(e);
        return true;
    }
    bool frameIdle(const FrameEvent& e) override
    {
        idles.push_back(e);
        return false; // ignored
    }
};

TEST_F(LoopTest, ListenersInPointerOrderAndAFalseStartEndsTheLoop)
{
    std::vector<std::string> journal;
    // The array fixes the address order, so a is called before b although b is added first. Adding
    // a twice still gives it one call in each walk, and its false second start keeps b from being
    // called again.
    Scripted listeners[2] = {{&journal, "a"}, {&journal, "b"}};
    listeners[0].stopAfterStarts = 2;
    root->addFrameListener(&listeners[1]);
    root->addFrameListener(&listeners[0]);
    root->addFrameListener(&listeners[0]);
    root->run();
    const std::vector<std::string> expected = {"a.started", "b.started", "a.render", "b.render", "a.ended",
                                               "b.ended",   "a.started"};
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(root->getFrameCount(), 2u) << "one render and one idle event";
}

TEST_F(LoopTest, EachFrameEndAdvancesTheResourceClock)
{
    std::vector<std::string> journal;
    Scripted listener(&journal, "l");
    listener.stopAfterStarts = 4;
    root->addFrameListener(&listener);
    // The tick is read through a static function and may already have moved in other tests, so
    // only the difference counts. Of the four starts the last returns false, which leaves three
    // frame ends.
    const unsigned before = cResourceManager::getResourceMgrTick();
    root->run();
    EXPECT_EQ(cResourceManager::getResourceMgrTick() - before, 3u);
}

TEST_F(LoopTest, EventTimesOnTheFakeClock)
{
    std::vector<std::string> journal;
    Scripted listener(&journal, "l");
    listener.stopAfterStarts = 3;
    listener.workMs = 10;
    root->addFrameListener(&listener);
    root->run();
    ASSERT_EQ(listener.starts.size(), 3u);
    // First pass: one entry per queue.
    EXPECT_EQ(listener.starts[0].timeSinceLastEvent, 0.0f);
    EXPECT_EQ(listener.starts[0].timeSinceLastFrame, 0.0f);
    EXPECT_EQ(listener.starts[0].valid, 1u);
    // The event before this one is the start, 10 ms earlier. Frame time is measured from one end
    // to the next, so the first end has nothing to measure from and reads 0.
    EXPECT_FLOAT_EQ(listener.ends[0].timeSinceLastEvent, 0.010f);
    EXPECT_EQ(listener.ends[0].timeSinceLastFrame, 0.0f);
    EXPECT_FLOAT_EQ(listener.starts[1].timeSinceLastEvent, 0.0f) << "no time passes after the end";
    EXPECT_FLOAT_EQ(listener.starts[1].timeSinceLastFrame, 0.010f);
    EXPECT_FLOAT_EQ(listener.ends[1].timeSinceLastFrame, 0.010f);
    // A frame of 10 ms gives 1 / 0.010 = 100 frames a second.
    EXPECT_FLOAT_EQ(root->getFrameRate(), 100.0f);
    ASSERT_EQ(listener.idles.size(), 2u) << "exactly one idle event per pass without a limit";
    for (const FrameEvent& idle : listener.idles) {
        EXPECT_EQ(idle.timeSinceLastEvent, 0.0f);
        EXPECT_EQ(idle.remainingWait, 0.0f);
        EXPECT_EQ(idle.valid, 1u);
    }
    EXPECT_EQ(root->getStats()->history[Root::KelStats::kHistory - 1].frameTime, 0.010f);
}

TEST_F(LoopTest, TimesAreClampedAndCanBeConstant)
{
    std::vector<std::string> journal;
    Scripted listener(&journal, "l");
    listener.stopAfterStarts = 2;
    listener.workMs = 5000;
    root->addFrameListener(&listener);
    root->run();
    EXPECT_EQ(listener.ends[0].timeSinceLastEvent, 1.0f) << "a 5 s pause reads 1 s";
    EXPECT_EQ(listener.starts[1].timeSinceLastFrame, 1.0f);

    // The second half works on a new Root with a reset limiter, so nothing measured during the 5 s
    // pause reaches it. Storing the new Root in the same member leaves its deletion to TearDown.
    Root::resetFrameRateLimiter();
    delete root;
    root = new Root(writeConfig(""), logPath(), false);
    Scripted constant(&journal, "c");
    constant.stopAfterStarts = 2;
    constant.workMs = 7;
    root->addFrameListener(&constant);
    // The constant replaces the measured times: the first start reads 20 ms instead of 0, and the
    // 7 ms of work do not show.
    root->setTimeConst(0.02f);
    root->run();
    EXPECT_EQ(constant.starts[0].timeSinceLastFrame, 0.02f);
    EXPECT_EQ(constant.ends[0].timeSinceLastEvent, 0.02f);
    EXPECT_EQ(constant.starts[1].timeSinceLastEvent, 0.02f);
}

TEST_F(LoopTest, EndMessageLoopAndQuitMessages)
{
    std::vector<std::string> journal;
    Scripted listener(&journal, "l");
    int passes = 0;
    // The quit message of pass 1 must leave the loop running. In pass 3 the loop is told to stop
    // from inside a start that itself returns true, so that pass still renders and reaches its
    // end.
    listener.onStart = [&] {
        ++passes;
        if (passes == 1)
            os::postQuitMessage(0);
        if (passes == 3)
            root->endMessageLoop();
    };
    root->addFrameListener(&listener);
    root->run();
    EXPECT_EQ(passes, 3) << "the quit message did not end the loop";
    EXPECT_EQ(listener.ends.size(), 3u) << "the pass that ended the loop completes";
    root->run();
    EXPECT_EQ(passes, 3) << "a stopped loop is not entered again";
}

TEST_F(LoopTest, FrameRateLimit)
{
    std::vector<std::string> journal;
    Scripted listener(&journal, "l");
    listener.stopAfterStarts = 3;
    listener.workMs = 4;
    root->addFrameListener(&listener);
    root->setMaxFrameRate(60); // 16 ms, so 62 frames a second
    const uint64_t before = os::performanceCounter();
    root->run();
    ASSERT_EQ(listener.starts.size(), 3u);
    // Pass 1 only records the counter; pass 2 waits out 1000/62 ms from the end of pass 1's wait.
    EXPECT_FLOAT_EQ(listener.starts[2].timeSinceLastFrame, 0.016f);
    // While it waits out the limit the loop keeps firing idle events, and remainingWait tells how
    // much of the 1/62 s is left. Without a wait, two full passes would give just two of them.
    EXPECT_GT(listener.idles.size(), 2u);
    EXPECT_EQ(listener.idles[0].remainingWait, 0.0f) << "the first limited pass fires one plain idle event";
    EXPECT_GT(listener.idles[1].remainingWait, 0.0f);
    EXPECT_LE(listener.idles[1].remainingWait, 1.0f / 62);
    EXPECT_GE(os::performanceCounter() - before, 16 * kMs);
    // Renders and idle events both raise the frame count: two full passes plus the number of idle
    // events.
    EXPECT_EQ(root->getFrameCount(), 2 + listener.idles.size());
}

TEST_F(LoopTest, RatesAboveAThousandMeanNoLimit)
{
    std::vector<std::string> journal;
    Scripted listener(&journal, "l");
    listener.stopAfterStarts = 3;
    root->addFrameListener(&listener);
    root->setMaxFrameRate(1001);
    root->run();
    // Two full passes with one idle event each is the pattern of a loop without a limit; waiting
    // would add more.
    EXPECT_EQ(listener.idles.size(), 2u);
}

TEST_F(LoopTest, SmoothingAveragesOverTheWindow)
{
    std::vector<std::string> journal;
    Scripted listener(&journal, "l");
    listener.stopAfterStarts = 80;
    int pass = 0;
    // Frames of 10 ms, then one of 60 ms at pass 70.
    listener.onStart = [&] { listener.workMs = ++pass == 70 ? 60 : 10; };
    root->addFrameListener(&listener);
    root->setFrameSmoothingPeriod(0.5f);
    root->run();
    // Start 71 keeps the entries of the last 500 ms: the 60 ms interval and 44 of 10 ms.
    EXPECT_NEAR(listener.starts[70].timeSinceLastFrame, 0.500 / 45, 1e-6);
    EXPECT_NEAR(listener.starts[40].timeSinceLastFrame, 0.010, 1e-6);
}

struct RefusesToRender : FrameListener
{
    int renders = 0;
    bool frameRender() override
    {
        ++renders;
        return false;
    }
};

TEST_F(LoopTest, RenderResultIsIgnoredByTheLoopButStopsItsWalk)
{
    RefusesToRender refusers[2];
    std::vector<std::string> journal;
    Scripted stopper(&journal, "s");
    stopper.stopAfterStarts = 3;
    for (auto& r : refusers)
        root->addFrameListener(&r);
    root->addFrameListener(&stopper);
    root->run();
    EXPECT_EQ(stopper.starts.size(), 3u) << "a false render does not end the loop";
    // The third start ends the loop before rendering, so there are two render walks. In each the
    // first refuser's false keeps the second from being asked, which gives 2 calls instead of 4.
    EXPECT_EQ(refusers[0].renders + refusers[1].renders, 2) << "the first false ends each walk";
}

TEST_F(LoopTest, ListenerRemovedDuringTheWalkIsSkipped)
{
    std::vector<std::string> journal;
    Scripted listeners[2] = {{&journal, "a"}, {&journal, "b"}};
    Scripted& first = listeners[0];
    Scripted& second = listeners[1];
    first.stopAfterStarts = 2;
    // The first listener has the lower address, so it removes the second before the walk reaches
    // it. The hook runs again at the second start, so removing a listener that is already gone
    // must do no harm.
    first.onStart = [&] { root->removeFrameListener(&second); };
    root->addFrameListener(&first);
    root->addFrameListener(&second);
    root->run();
    EXPECT_TRUE(second.starts.empty());
}

// What one dialog answers: offer notes the id in the shared list and returns takes, where false
// passes the message on.
struct Offered
{
    std::vector<int>* order;
    int id;
    bool takes;
};

bool offer(void* context, os::WindowHandle, const os::Message&)
{
    // The cast holds only because the dialogs are created with an Offered as their context.
    auto* offered = static_cast<Offered*>(context);
    offered->order->push_back(offered->id);
    return offered->takes;
}

intptr_t countDispatch(void* context, const os::Message&)
{
    ++*static_cast<int*>(context);
    return 0;
}

TEST_F(LoopTest, MessagesGoToDialogsNewestFirstThenDispatch)
{
    std::vector<int> order;
    // Both dialogs decline, so the message passes each of them and is still dispatched to its
    // window once.
    Offered older{&order, 1, false}, newer{&order, 2, false};
    int dispatched = 0;
    const os::WindowHandle olderDialog = os::createWindow(nullptr, &older, offer);
    const os::WindowHandle newerDialog = os::createWindow(nullptr, &newer, offer);
    const os::WindowHandle window = os::createWindow(countDispatch, &dispatched);
    root->addDialog(olderDialog);
    root->addDialog(newerDialog);
    // Posted before run; although the listener ends the loop at its first start, the message is
    // handled by then.
    os::postMessage(window, 0x100, 0, 0);
    std::vector<std::string> journal;
    Scripted listener(&journal, "l");
    listener.stopAfterStarts = 1;
    root->addFrameListener(&listener);
    root->run();
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    EXPECT_EQ(dispatched, 1);
    // The windows keep pointers to the local objects above, so they are destroyed before those go
    // out of scope.
    os::destroyWindow(olderDialog);
    os::destroyWindow(newerDialog);
    os::destroyWindow(window);
}

TEST_F(LoopTest, AnotherThreadsWindowInFrontThrottles)
{
    kelTest::OtherThreadWindow foreign;
    os::setForegroundWindow(foreign.window());
    std::vector<std::string> journal;
    Scripted listener(&journal, "l");
    listener.stopAfterStarts = 3;
    int priorityDuringRun = 0;
    listener.onStart = [&] { priorityDuringRun = os::currentThreadPriority(); };
    root->addFrameListener(&listener);
    // workMs is 0 here, so the 20 ms between two starts come from the background sleep alone.
    root->setSleepTime(20);
    root->run();
    EXPECT_EQ(priorityDuringRun, os::kPriorityBelowNormal);
    EXPECT_FLOAT_EQ(listener.starts[1].timeSinceLastFrame, 0.020f) << "each background pass sleeps";
    // The foreground window and the thread's priority outlast this Root, so both are put back for
    // the tests that follow.
    os::setForegroundWindow(0);
    os::setCurrentThreadPriority(os::kPriorityNormal);
}

// Run as an ordinary user too, who may lower a thread's priority but not raise
// a nice value again: after a spell in the background the loop is back at normal.
TEST_F(LoopTest, BackInFrontTheLoopRunsAtNormalPriorityAgain)
{
    os::WindowHandle own = os::createWindow(nullptr, nullptr);
    kelTest::OtherThreadWindow foreign;
    os::setForegroundWindow(foreign.window());
    std::vector<std::string> journal;
    Scripted listener(&journal, "l");
    listener.stopAfterStarts = 4;
    std::vector<int> priorities;
    listener.onStart = [&] {
        // The priority is noted before the switch, so entries 0 and 1 belong to the background.
        // The loop then has until start 4 to get back to normal; start 3, in between, is left
        // unchecked.
        priorities.push_back(os::currentThreadPriority());
        if (priorities.size() == 2)
            os::setForegroundWindow(own);
    };
    root->addFrameListener(&listener);
    root->setSleepTime(1);
    root->run();
    ASSERT_EQ(priorities.size(), 4u);
    EXPECT_EQ(priorities[1], os::kPriorityBelowNormal) << "in the background";
    EXPECT_EQ(priorities[3], os::kPriorityNormal) << "back in front";
    int read = 99;
    ASSERT_TRUE(os::threadPriority(os::currentThreadId(), read));
    EXPECT_EQ(read, os::kPriorityNormal) << "as the system sees the thread";
    os::setForegroundWindow(0);
    os::destroyWindow(own);
}

} // namespace
