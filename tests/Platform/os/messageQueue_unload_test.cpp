// Loads and unloads the OS layer again and again: the message queues a thread
// made must go with each unload. This executable links none of our libraries,
// so dlclose really unloads it.
#include "messageQueue.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <malloc.h>

#include <cstdint>

namespace {

// One load: a thread queue is made, a message posted and taken, the library closed.
bool loadPostAndUnload()
{
    void* library = dlopen(KEL_OS_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    auto currentThreadId = reinterpret_cast<uint32_t (*)()>(dlsym(library, "_ZN2os15currentThreadIdEv"));
    auto post = reinterpret_cast<bool (*)(uint32_t, uint32_t, uintptr_t, intptr_t)>(
        dlsym(library, "_ZN2os17postThreadMessageEjjml"));
    auto peek = reinterpret_cast<bool (*)(os::Message&, bool)>(dlsym(library, "_ZN2os11peekMessageERNS_7MessageEb"));
    bool worked = currentThreadId && post && peek;
    if (worked) {
        os::Message message{};
        worked = post(currentThreadId(), 0x400, 1, 2) && peek(message, true) && message.message == 0x400;
    }
    return dlclose(library) == 0 && worked;
}

TEST(MessageQueueUnload, EachUnloadGivesTheQueuesBack)
{
    // The first rounds settle what the loader itself keeps.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(loadPostAndUnload());
    const size_t before = mallinfo2().uordblks;
    constexpr int kRounds = 20;
    for (int i = 0; i < kRounds; ++i)
        ASSERT_TRUE(loadPostAndUnload()) << dlerror();
    const size_t after = mallinfo2().uordblks;
    // The loader keeps the calling thread's block of the library's thread-local
    // variables, about 100 bytes a round; the queues kept 900 more.
    const size_t kept = after > before ? (after - before) / kRounds : 0;
    EXPECT_LT(kept, 400u) << "kept " << kept << " bytes a round";
}

} // namespace
