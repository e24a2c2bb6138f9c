// PluginMgr keeps one Plugin record per dynamic library the engine loads (the
// plug-ins of the plug-in list and the platform plug-in), loads each name once,
// hands out its symbols and unloads it. It owns the records. Main thread only.
// A library that cannot be loaded or released raises Exception 9; a missing
// symbol is null. Destructors log a failed release and go on.
#pragma once

#include "kelExport.h"
#include "kelString.h"
#include "singleton.h"

#include "dynamicLibrary.h"

#include <map>

namespace Kel {

class KEL_API Plugin
{
public:
    explicit Plugin(const String& name);
    virtual ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    virtual void load();
    virtual void unload();
    virtual void* getSymbol(const String& symbol) const;

    const String& getName() const { return mName; }
    bool isLoaded() const { return mModule != nullptr; }

private:
    String mName;
    os::LibraryHandle mModule = nullptr;
};

class KEL_API PluginMgr : public tSingleton<PluginMgr>
{
public:
    PluginMgr();
    virtual ~PluginMgr();
    PluginMgr(const PluginMgr&) = delete;
    PluginMgr& operator=(const PluginMgr&) = delete;

    // The record of that name, loaded once.
    Plugin* load(const String& name);
    void unload(Plugin* plugin);
    size_t getPluginCount() const { return mPlugins.size(); }

private:
    std::map<String, Plugin*> mPlugins;
};

extern template class tSingleton<PluginMgr>;

} // namespace Kel
