// FrameListener: what the host and modules implement to hear of every frame of
// Root::run; FrameEvent: the times handed to them. Listeners are not owned by
// Root. Main thread only. A false from frameStarted or frameEnded ends the loop.
#pragma once

#include "kelExport.h"

#include <cstdint>

namespace Kel {

struct FrameEvent
{
    float timeSinceLastEvent; // seconds, smoothed and clamped; 0 in idle events
    float timeSinceLastFrame; // seconds, smoothed and clamped; 0 in idle events
    float remainingWait;      // seconds still to wait for the frame-rate limit
    uint32_t valid;           // 1 in every event
};

class KEL_API FrameListener
{
public:
    FrameListener() = default;
    FrameListener(const FrameListener&) = default;
    FrameListener& operator=(const FrameListener&) = default;

    virtual bool frameStarted(const FrameEvent& event);
    virtual bool frameEnded(const FrameEvent& event);
    virtual bool frameRender();
    virtual bool frameIdle(const FrameEvent& event);

protected:
    // Not deleted through this interface.
    ~FrameListener() = default;
};

} // namespace Kel
