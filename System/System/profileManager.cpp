#include "profileManager.h"

#include "thread.h"

namespace Kel {

template class tSingleton<ProfileManager>;

namespace {

// The profiler clock, process-wide: started by ProfileManager::reset; before
// that its start is 0, so it reads the system clock itself.
constinit Timer gProfileClock;

const char kRootName[] = "Root";

} // namespace

void profiling_state(eProfileState)
{
}

// --- ProfileNode -------------------------------------------------------------------

ProfileNode::ProfileNode(const char* name, ProfileNode* parent) : mName(name), mParent(parent)
{
}

ProfileNode::~ProfileNode()
{
    delete mChild;
    // Siblings one by one: a section named by a new pointer each frame grows a
    // long list, and deleting it recursively would overflow the stack.
    for (ProfileNode* next = mSibling; next;) {
        ProfileNode* after = next->mSibling;
        next->mSibling = nullptr;
        delete next;
        next = after;
    }
}

ProfileNode* ProfileNode::getSubNode(const char* name)
{
    for (ProfileNode* child = mChild; child; child = child->mSibling)
        if (child->mName == name)
            return child;
    auto* node = new ProfileNode(name, this);
    node->mSibling = mChild;
    mChild = node;
    return node;
}

void ProfileNode::call()
{
    ++mTotalCalls;
    if (mRecursionCount++ == 0)
        mStartTime = gProfileClock.getDurationInProgress();
}

bool ProfileNode::Return()
{
    if (mRecursionCount == 0) // a stop without its start: nothing was open
        return true;
    if (--mRecursionCount == 0 && mTotalCalls != 0) {
        const uint32_t now = gProfileClock.getDurationInProgress().getMilliseconds();
        const uint32_t start = mStartTime.getMilliseconds();
        // A run that began before a reset ends on the restarted clock, earlier than
        // it began; unsigned, it would add about 49 days.
        const float time = now > start ? static_cast<float>(now - start) : 0.0f;
        mTotalTime += time;
        if (time > mPeakTime)
            mPeakTime = time;
    }
    return mRecursionCount == 0;
}

void ProfileNode::reset()
{
    for (ProfileNode* node = this; node; node = node->mSibling) {
        node->mTotalCalls = 0;
        node->mTotalTime = 0.0f;
        node->mPeakTime = 0.0f;
        if (node->mChild)
            node->mChild->reset();
    }
}

// --- ProfileManager ----------------------------------------------------------------

ProfileManager::ProfileManager()
    : mRoot(kRootName, nullptr), mCurrentNode(&mRoot), mOwnerThread(os::currentThreadId())
{
}

// The root, a member, deletes the tree below it.
ProfileManager::~ProfileManager() = default;

bool ProfileManager::onOwnerThread() const
{
    return os::currentThreadId() == mOwnerThread;
}

void ProfileManager::start_Profile(const char* name)
{
    if (!onOwnerThread())
        return;
    if (name != mCurrentNode->getName())
        mCurrentNode = mCurrentNode->getSubNode(name);
    mCurrentNode->call();
}

void ProfileManager::stop_Profile()
{
    if (!onOwnerThread())
        return;
    // The root has no parent: a stop too many stays there.
    if (mCurrentNode->Return() && mCurrentNode->getParent())
        mCurrentNode = mCurrentNode->getParent();
}

void ProfileManager::reset()
{
    mRoot.reset();
    mFrameCounter = 0;
    gProfileClock.start();
}

void ProfileManager::increment_Frame_Counter()
{
    ++mFrameCounter;
}

float ProfileManager::get_Time_Since_Reset()
{
    return static_cast<float>(gProfileClock.getDurationInProgress().getSeconds());
}

// --- ProfileSample -----------------------------------------------------------------

ProfileSample::ProfileSample(const char* name)
{
    if (ProfileManager::InstanceActive())
        ProfileManager::Instance().start_Profile(name);
}

ProfileSample::~ProfileSample()
{
    if (ProfileManager::InstanceActive())
        ProfileManager::Instance().stop_Profile();
}

} // namespace Kel
