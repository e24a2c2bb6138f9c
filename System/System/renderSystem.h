// RenderSystem: the interface a render plug-in or the host implements and
// registers with Root. The library only keeps the registry and calls shutdown
// when the current render system is replaced. Main thread only.
#pragma once

#include "kelExport.h"
#include "kelString.h"

namespace Kel {

class KEL_API RenderSystem
{
public:
    RenderSystem() = default;
    RenderSystem(const RenderSystem&) = default;
    RenderSystem& operator=(const RenderSystem&) = default;
    virtual ~RenderSystem();

    virtual const String& getName() const = 0;
    virtual bool initialise(bool createWindow) = 0;
    virtual void reinitialise() = 0;
    virtual void setConfigOption(const String& name, const String& value) = 0;
    virtual String validateConfigOptions() = 0;
    virtual void shutdown();

    bool getWaitForVerticalBlank() const { return mWaitForVerticalBlank; }
    void setWaitForVerticalBlank(bool wait) { mWaitForVerticalBlank = wait; }

protected:
    bool mWaitForVerticalBlank;
};

} // namespace Kel
