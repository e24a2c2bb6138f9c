/*
 * Loads the platform library through PluginMgr, looks up its create and destroy functions by name
 * and forwards each dialog or input reader request to the matching pointer. The lookups happen
 * once, in the constructor, so later calls need only a null test. An object made by a create
 * function goes back through the destroy function of its own kind. The constructor also
 * initialises the CPU binding and the destructor ends it.
 */
#include "platformManager.h"

#include "cpuBinding.h"
#include "kelString.h"
#include "pluginMgr.h"
#include "processorInfo.h"

#include "dynamicLibrary.h"

namespace Kel {

template class tSingleton<PlatformManager>;

namespace {

template <class Function>
void bind(Plugin* plugin, const char* symbol, Function& target)
{
    // The cast checks nothing: the exported function must have exactly the signature of the member
    // it is bound to.
    target = reinterpret_cast<Function>(plugin->getSymbol(symbol));
}

template <class Object>
Object* create(void (*function)(Object**))
{
    // Starts as null so that a missing function, or one that writes nothing, yields null rather
    // than an indeterminate pointer.
    Object* object = nullptr;
    if (function)
        function(&object);
    return object;
}

} // namespace

String PlatformManager::libraryName()
{
    return String("plugin_win32platform") + os::librarySuffix();
}

PlatformManager::PlatformManager()
{
    Plugin* plugin = PluginMgr::Instance().load(libraryName());
    bind(plugin, "createPlatformConfigDialog", mCreateConfigDialog);
    bind(plugin, "createPlatformErrorDialog", mCreateErrorDialog);
    bind(plugin, "createPlatformInputReader", mCreateInputReader);
    bind(plugin, "createPlatformSplashDialog", mCreateSplashDialog);
    bind(plugin, "destroyPlatformConfigDialog", mDestroyConfigDialog);
    bind(plugin, "destroyPlatformErrorDialog", mDestroyErrorDialog);
    bind(plugin, "destroyPlatformInputReader", mDestroyInputReader);
    bind(plugin, "destroyPlatformSplashDialog", mDestroySplashDialog);
    // Read once, here: a ProcessorInfo made after this point no longer affects the choice, and
    // without one the binding is initialised with false.
    const bool several = ProcessorInfo::InstanceActive() && ProcessorInfo::Instance().getPhysicalCPUs() > 1;
    cCpuBinding::init(several);
}

PlatformManager::~PlatformManager()
{
    cCpuBinding::deinit();
}

ConfigDialog* PlatformManager::createConfigDialog()
{
    return create(mCreateConfigDialog);
}

ErrorDialog* PlatformManager::createErrorDialog()
{
    return create(mCreateErrorDialog);
}

InputReader* PlatformManager::createInputReader()
{
    return create(mCreateInputReader);
}

SplashDialog* PlatformManager::createSplashDialog()
{
    return create(mCreateSplashDialog);
}

void PlatformManager::destroyConfigDialog(ConfigDialog* dialog)
{
    if (mDestroyConfigDialog)
        mDestroyConfigDialog(dialog);
}

void PlatformManager::destroyErrorDialog(ErrorDialog* dialog)
{
    if (mDestroyErrorDialog)
        mDestroyErrorDialog(dialog);
}

void PlatformManager::destroyInputReader(InputReader* reader)
{
    if (mDestroyInputReader)
        mDestroyInputReader(reader);
}

void PlatformManager::destroySplashDialog(SplashDialog* dialog)
{
    if (mDestroySplashDialog)
        mDestroySplashDialog(dialog);
}

ProcessorInfo* PlatformManager::getProcessorInfo()
{
    return ProcessorInfo::InstancePtr();
}

} // namespace Kel
