// PlatformManager: reaches the platform plug-in ("plugin_win32platform" with the
// platform's suffix) through its eight create and destroy functions, and turns
// on the CPU binding of threads on machines with more than one physical
// processor. It owns no plug-in object: the plug-in makes and frees them, and
// PluginMgr unloads the plug-in. Main thread only. A missing plug-in raises
// Exception 9; a missing function makes its create return null.
#pragma once

#include "kelExport.h"
#include "singleton.h"

namespace Kel {

class ConfigDialog;
class ErrorDialog;
class InputReader;
class SplashDialog;
class ProcessorInfo;
class String;

class KEL_API PlatformManager : public tSingleton<PlatformManager>
{
public:
    PlatformManager();
    ~PlatformManager();
    PlatformManager(const PlatformManager&) = delete;
    PlatformManager& operator=(const PlatformManager&) = delete;

    // "plugin_win32platform" with the platform's suffix.
    static String libraryName();

    ConfigDialog* createConfigDialog();
    ErrorDialog* createErrorDialog();
    InputReader* createInputReader();
    SplashDialog* createSplashDialog();
    void destroyConfigDialog(ConfigDialog* dialog);
    void destroyErrorDialog(ErrorDialog* dialog);
    void destroyInputReader(InputReader* reader);
    void destroySplashDialog(SplashDialog* dialog);

    ProcessorInfo* getProcessorInfo();

private:
    void (*mCreateConfigDialog)(ConfigDialog**) = nullptr;
    void (*mCreateErrorDialog)(ErrorDialog**) = nullptr;
    void (*mCreateInputReader)(InputReader**) = nullptr;
    void (*mCreateSplashDialog)(SplashDialog**) = nullptr;
    void (*mDestroyConfigDialog)(ConfigDialog*) = nullptr;
    void (*mDestroyErrorDialog)(ErrorDialog*) = nullptr;
    void (*mDestroyInputReader)(InputReader*) = nullptr;
    void (*mDestroySplashDialog)(SplashDialog*) = nullptr;
};

extern template class tSingleton<PlatformManager>;

} // namespace Kel
