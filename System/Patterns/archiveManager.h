// Keeps the archive factories that plug-ins register and opens each archive
// once, by name and type, as a registered resource. The root object makes and
// deletes it; it owns every archive it opened and destroys them with itself.
// Main thread only. An unknown type or a failed create gives null (the first
// is logged).
#pragma once

#include "archive.h"
#include "factoryObj.h"
#include "kelExport.h"
#include "resourceMgr.h"
#include "singleton.h"

#include <map>

namespace Kel {

class KEL_API ArchiveFactory : public FactoryObj<iArchive>
{
};

class KEL_API ArchiveManager : public cResourceManager, public tSingleton<ArchiveManager>
{
public:
    ArchiveManager();
    ~ArchiveManager() override;

    void addArchiveFactory(ArchiveFactory* factory);
    // The archive registered under the normalised name, whatever its type, or
    // a new one from the type's factory, loaded at once.
    iArchive* load(const String& name, const String& type);

    cResource* create(const String& fileName, void* parameter) override;
    void destroy(cResource* resource) override;

private:
    std::map<String, ArchiveFactory*> mFactories;
};

extern template class tSingleton<ArchiveManager>;

} // namespace Kel
