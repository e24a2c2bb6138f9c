// cCpuBinding: binds threads to one processor each, so that successive
// performance-counter readings of a thread come from one processor: the main
// thread to the first processor of the process, every other thread to the second.
// Process-wide state behind one lock; init, deinit and disable belong to the main
// thread while no other thread binds. A failed affinity query leaves binding off;
// a thread beyond the 16 records stays unbound.
#pragma once

#include "kelExport.h"

#include <cstdint>

namespace Kel {

class KEL_API cCpuBinding
{
public:
    enum eBinding { BIND_ALL = 0, BIND_FIRST = 1, BIND_SECOND = 2, BIND_AUTOMATIC = 3 };

    static constexpr unsigned kMaxThreads = 16;

    static void init(bool enable);
    static void deinit();
    static void bindCurrentThread(eBinding binding);
    static void signalMainThread();
    static void disable();
};

} // namespace Kel
