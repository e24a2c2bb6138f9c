/*
 * Opens archives through factories filed by type and keeps them as resources in the base manager's
 * registry. Loading normalises the name, looks for an archive already registered and only then
 * creates one. Destroying an archive first removes it from the process-wide index.
 */
#include "archiveManager.h"

#include "logManager.h"
#include "stringTools.h"

namespace Kel {

template class tSingleton<ArchiveManager>;

namespace {

void logLine(const String& text)
{
    if (LogManager::InstanceActive())
        LogManager::Instance().logMessage(text, 2);
}

} // namespace

ArchiveManager::ArchiveManager() : cResourceManager(kResourceDataContext, 0)
{
}

ArchiveManager::~ArchiveManager()
{
    // Has to run here: once this destructor ends, virtual calls from the base no longer reach this
    // class's destroy.
    unloadAndDestroyAll();
    mFactories.clear();
}

void ArchiveManager::addArchiveFactory(ArchiveFactory* factory)
{
    if (!factory)
        return;
    const String type = factory->getType();
    mFactories.emplace(type, factory);
    logLine("ArchiveFactory type '" + type + "' registered.\n");
}

iArchive* ArchiveManager::load(const String& name, const String& type)
{
    String normalised = name;
    StringTools::remap(normalised.data(), normalised.data(), StringTools::getMapTable(StringTools::MAP_PATH));
    if (cResource* existing = getByName(normalised, false))
        return static_cast<iArchive*>(existing);

    const auto factory = mFactories.find(type);
    if (factory == mFactories.end()) {
        logLine("ArchiveFactory type '" + type + "' Unknown!\n");
        return nullptr;
    }
    iArchive* archive = factory->second->create(normalised);
    // Immediate priority makes Register try the load before it returns. Its result is not looked
    // at, so an archive that failed to load is still returned.
    if (archive)
        Register(archive, PRIORITY_IMMEDIATE);
    return archive;
}

cResource* ArchiveManager::create(const String&, void*)
{
    return nullptr;
}

void ArchiveManager::destroy(cResource* resource)
{
    if (!resource)
        return;
    auto* archive = static_cast<iArchive*>(resource);
    // The process-wide index must not keep names of an archive that is gone,
    // or a second root object in this process would read through it.
    mCommonArchives.forgetArchive(archive);
    if (mInternals == archive)
        mInternals = nullptr;
    if (mExternals == archive)
        mExternals = nullptr;
    delete archive;
}

} // namespace Kel
