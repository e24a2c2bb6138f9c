// cCritical: a re-entrant lock for the threads of this process, spinning on a
// try-lock before it blocks when given a spin count; cCriticalHelper holds one
// for a scope. Owns its lock. Any thread may use it; it cannot fail. A thread
// leaves it as often as it entered.
#pragma once

#include "kelExport.h"

#include <cstdint>
#include <mutex>

namespace Kel {

class KEL_API cCritical
{
public:
    explicit cCritical(uint32_t spinCount = 0);
    ~cCritical();
    cCritical(const cCritical&) = delete;
    cCritical& operator=(const cCritical&) = delete;

    void on() const;
    void off() const;

private:
    mutable std::recursive_mutex mLock;
    uint32_t mSpinCount;
};

class KEL_API cCriticalHelper
{
public:
    explicit cCriticalHelper(const cCritical* critical);
    ~cCriticalHelper();
    cCriticalHelper(const cCriticalHelper&) = delete;
    cCriticalHelper& operator=(const cCriticalHelper&) = delete;

private:
    const cCritical* mCritical;
};

} // namespace Kel
