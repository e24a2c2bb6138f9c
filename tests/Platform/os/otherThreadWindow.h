// A window made by a thread of its own, which lives until the object goes: a
// window ends with its thread on Windows, so a test that needs another thread's
// window keeps that thread waiting.
#pragma once

#include "messageQueue.h"
#include "thread.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kelTest {

class OtherThreadWindow
{
public:
    OtherThreadWindow()
        : mThread([this] {
              std::unique_lock<std::mutex> lock(mGuard);
              mThreadId = os::currentThreadId();
              mWindow = os::createWindow(nullptr, nullptr);
              mMade = true;
              mChanged.notify_all();
              mChanged.wait(lock, [this] { return mEnding; });
              os::destroyWindow(mWindow);
          })
    {
        std::unique_lock<std::mutex> lock(mGuard);
        mChanged.wait(lock, [this] { return mMade; });
    }
    ~OtherThreadWindow()
    {
        {
            std::lock_guard<std::mutex> lock(mGuard);
            mEnding = true;
        }
        mChanged.notify_all();
        mThread.join();
    }
    OtherThreadWindow(const OtherThreadWindow&) = delete;
    OtherThreadWindow& operator=(const OtherThreadWindow&) = delete;

    os::WindowHandle window() const { return mWindow; }
    uint32_t threadId() const { return mThreadId; }

private:
    std::mutex mGuard;
    std::condition_variable mChanged;
    bool mMade = false, mEnding = false;
    os::WindowHandle mWindow = 0;
    uint32_t mThreadId = 0;
    std::thread mThread; // last: starts once the rest is made
};

} // namespace kelTest
