/*
 * Opens dynamic libraries by name and keeps one heap-allocated Plugin for each in a map. Repeated
 * loads return the same pointer without counting users, so a single unload ends it for every
 * holder. Explicit loads and unloads throw on failure, while the destructors go through
 * unloadQuietly.
 */
#include "pluginMgr.h"

#include "kelException.h"

#include <memory>

namespace Kel {

template class tSingleton<PluginMgr>;

namespace {

// Exception 9 out of a destructor would end the process; it has logged itself, so go on.
void unloadQuietly(Plugin& plugin)
{
    try {
        if (plugin.isLoaded())
            plugin.unload();
    } catch (const Exception&) {
    }
}

} // namespace

Plugin::Plugin(const String& name) : mName(name)
{
}

Plugin::~Plugin()
{
    unloadQuietly(*this);
}

void Plugin::load()
{
    mModule = os::openLibrary(mName.c_str());
    if (!mModule)
        throw Exception(9, "Error: DYNLIB_LOAD failed: " + mName, "Plugin::load", "System/System/pluginMgr", 67);
}

void Plugin::unload()
{
    if (!os::closeLibrary(mModule))
        throw Exception(9, "Error: DYNLIB_UNLOAD failed: " + mName, "Plugin::unload", "System/System/pluginMgr", 81);
    // Cleared only after a successful close, so after a failed one ~Plugin tries again.
    mModule = nullptr;
}

void* Plugin::getSymbol(const String& symbol) const
{
    return os::librarySymbol(mModule, symbol.c_str());
}

PluginMgr::PluginMgr() = default;

PluginMgr::~PluginMgr()
{
    for (auto& [name, plugin] : mPlugins) {
        // Done before the delete so that an overriding unload still runs; from ~Plugin the call
        // reaches only Plugin's own version.
        unloadQuietly(*plugin);
        delete plugin;
    }
    mPlugins.clear();
}

Plugin* PluginMgr::load(const String& name)
{
    auto found = mPlugins.find(name);
    if (found != mPlugins.end())
        return found->second;
    auto plugin = std::make_unique<Plugin>(name);
    plugin->load(); // throws before the record is registered, so none is left behind
    mPlugins[name] = plugin.get();
    return plugin.release();
}

void PluginMgr::unload(Plugin* plugin)
{
    if (!plugin)
        return;
    std::unique_ptr<Plugin> owned(plugin);
    auto found = mPlugins.find(plugin->getName());
    // The entry goes before the library is released, so a throw from unload leaves no map pointer
    // to the record that owned then deletes.
    if (found != mPlugins.end() && found->second == plugin)
        mPlugins.erase(found);
    plugin->unload();
}

} // namespace Kel
