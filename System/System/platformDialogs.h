// The dialogs the platform plug-in implements: configuration, error and splash.
// The library only defines them and calls display through PlatformManager;
// objects are made and destroyed by the plug-in. Main thread only.
#pragma once

#include "kelExport.h"
#include "kelString.h"

#include <cstdint>

namespace Kel {

class KEL_API ConfigDialog
{
public:
    ConfigDialog() = default;
    virtual ~ConfigDialog();
    // True when the user confirmed the configuration.
    virtual bool display() = 0;

private:
    uint32_t mReserved = 0; // the plug-in's; copied, never read
};

class KEL_API ErrorDialog
{
public:
    ErrorDialog() = default;
    virtual void display(String text, String caption) = 0;
    virtual ~ErrorDialog();
};

class KEL_API SplashDialog
{
public:
    SplashDialog() = default;
    virtual ~SplashDialog();
    virtual void show() = 0;
    virtual void hide() = 0;
};

} // namespace Kel
