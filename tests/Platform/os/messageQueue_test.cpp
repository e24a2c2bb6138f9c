/*
 * Checks the per-thread message queue through its public calls. Posted messages must come back
 * from peekMessage in posting order and reach the procedure of the window they name, while a
 * message without a window reaches none. Recorder collects what a window's procedure receives, so
 * a test can compare the whole sequence afterwards. The last test moves the foreground to another
 * thread's window and back.
 */
#include "messageQueue.h"

#include "thread.h"

#include "otherThreadWindow.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

struct Recorder
{
    std::vector<uint32_t> messages;
};

intptr_t recordMessage(void* context, const os::Message& message)
{
    static_cast<Recorder*>(context)->messages.push_back(message.message);
    // A nonzero result lets the tests tell a dispatch that ran this procedure from one without a
    // window, which gives 0.
    return 7;
}

TEST(MessageQueue, PostedMessagesArriveInOrderAndDispatchToTheirWindow)
{
    Recorder recorder;
    const os::WindowHandle window = os::createWindow(recordMessage, &recorder);
    EXPECT_EQ(os::windowThread(window), os::currentThreadId());
    ASSERT_TRUE(os::postMessage(window, 100, 1, 2));
    ASSERT_TRUE(os::postMessage(window, 101, 0, 0));
    os::Message message{};
    // Passing false leaves the message queued, so the loop below still meets 100 before 101.
    ASSERT_TRUE(os::peekMessage(message, false));
    EXPECT_EQ(message.message, 100u);
    while (os::peekMessage(message, true)) {
        os::translateMessage(message);
        EXPECT_EQ(os::dispatchMessage(message), 7);
    }
    EXPECT_EQ(recorder.messages, (std::vector<uint32_t>{100, 101}));
    os::destroyWindow(window);
    EXPECT_FALSE(os::postMessage(window, 102, 0, 0));
    EXPECT_EQ(os::windowThread(window), 0u);
}

TEST(MessageQueue, QueuesArePerThread)
{
    os::Message message{};
    // Empties what earlier tests may have left on this thread, or the check for an empty queue
    // after the join could fail.
    while (os::peekMessage(message, true)) {
    }
    std::thread([] {
        Recorder recorder;
        const os::WindowHandle window = os::createWindow(recordMessage, &recorder);
        os::postMessage(window, 200, 0, 0);
        os::postQuitMessage(3);
        os::Message own{};
        ASSERT_TRUE(os::peekMessage(own, true));
        EXPECT_EQ(own.message, 200u);
        ASSERT_TRUE(os::peekMessage(own, true));
        EXPECT_EQ(own.message, os::kQuitMessage);
        EXPECT_EQ(own.wParam, 3u);
        os::destroyWindow(window);
    }).join();
    EXPECT_FALSE(os::peekMessage(message, true)) << "another thread's messages stay in its queue";
    EXPECT_TRUE(os::postThreadMessage(os::currentThreadId(), 300, 0, 0));
    ASSERT_TRUE(os::peekMessage(message, true));
    EXPECT_EQ(message.window, 0u);
    EXPECT_EQ(os::dispatchMessage(message), 0) << "no window, no procedure";
}

TEST(MessageQueue, DialogsTakeTheirOwnMessages)
{
    Recorder dialogRecorder, otherRecorder;
    const os::WindowHandle dialog = os::createWindow(recordMessage, &dialogRecorder);
    const os::WindowHandle other = os::createWindow(recordMessage, &otherRecorder);
    // The first message names the dialog, so it is delivered at once; the second names another
    // window and must reach neither recorder.
    EXPECT_TRUE(os::isDialogMessage(dialog, {dialog, 5, 0, 0}));
    EXPECT_FALSE(os::isDialogMessage(dialog, {other, 6, 0, 0}));
    EXPECT_EQ(dialogRecorder.messages, (std::vector<uint32_t>{5}));
    EXPECT_TRUE(otherRecorder.messages.empty());
    os::destroyWindow(dialog);
    os::destroyWindow(other);
}

TEST(MessageQueue, ForegroundDefaultsToTheFirstQueuesThread)
{
    os::Message message{};
    os::peekMessage(message, false);
    EXPECT_EQ(os::foregroundThread(), os::currentThreadId());
    kelTest::OtherThreadWindow other;
    os::setForegroundWindow(other.window());
    EXPECT_EQ(os::foregroundThread(), other.threadId());
    // Handle 0 drops the explicit choice, so the default thread answers again.
    os::setForegroundWindow(0);
    EXPECT_EQ(os::foregroundThread(), os::currentThreadId());
}

} // namespace
