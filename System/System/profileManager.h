// ProfileManager: times named code sections of one thread as a tree of
// ProfileNodes, each summing its calls, total and longest run in whole
// milliseconds of the profiler clock; ProfileSample enters a section for a scope.
// The manager owns the tree. Only the thread that made it changes it: calls
// from any other thread (or without a manager) are ignored. Nothing fails.
#pragma once

#include "kelExport.h"
#include "singleton.h"
#include "timer.h"

#include <cstdint>

namespace Kel {

enum eProfileState { PROFILE_STATE_OFF = 0, PROFILE_STATE_ON = 1 };

// Does nothing.
KEL_API void profiling_state(eProfileState state);

class KEL_API ProfileNode
{
public:
    // Sections are told apart by their name pointer, which is kept, not copied.
    ProfileNode(const char* name, ProfileNode* parent);
    // Deletes the subtree below and the siblings after this node.
    ~ProfileNode();
    ProfileNode(const ProfileNode&) = delete;
    ProfileNode& operator=(const ProfileNode&) = delete;

    ProfileNode* getSubNode(const char* name);
    void call();
    // True when the outermost open run has ended.
    bool Return();
    // This node, its siblings after it and all their children.
    void reset();

    const char* getName() const { return mName; }
    ProfileNode* getParent() const { return mParent; }
    ProfileNode* getSibling() const { return mSibling; }
    ProfileNode* getChild() const { return mChild; }
    uint32_t getTotalCalls() const { return mTotalCalls; }
    float getTotalTime() const { return mTotalTime; }
    float getPeakTime() const { return mPeakTime; }

private:
    const char* mName;
    uint32_t mTotalCalls = 0;
    float mTotalTime = 0.0f;
    float mPeakTime = 0.0f;
    TimerCycle mStartTime;
    uint32_t mRecursionCount = 0;
    ProfileNode* mParent;
    ProfileNode* mChild = nullptr;
    ProfileNode* mSibling = nullptr;
};

class KEL_API ProfileManager : public tSingleton<ProfileManager>
{
public:
    ProfileManager();
    ~ProfileManager();
    ProfileManager(const ProfileManager&) = delete;
    ProfileManager& operator=(const ProfileManager&) = delete;

    void start_Profile(const char* name);
    void stop_Profile();
    // Clears every node's statistics, keeping the tree, and restarts the clock.
    void reset();
    void increment_Frame_Counter();
    int get_Frame_Count_Since_Reset() const { return mFrameCounter; }
    // Seconds on the profiler clock.
    float get_Time_Since_Reset();
    ProfileNode* getRoot() { return &mRoot; }
    ProfileNode* getCurrentNode() { return mCurrentNode; }

    void lock() {}
    void unlock() {}

private:
    bool onOwnerThread() const;

    ProfileNode mRoot;
    ProfileNode* mCurrentNode;
    int mFrameCounter = 0;
    uint32_t mOwnerThread;
};

extern template class tSingleton<ProfileManager>;

class KEL_API ProfileSample
{
public:
    explicit ProfileSample(const char* name);
    ~ProfileSample();
    ProfileSample(const ProfileSample&) = delete;
    ProfileSample& operator=(const ProfileSample&) = delete;
};

} // namespace Kel
