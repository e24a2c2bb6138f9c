// Registers the "FILESYSTEM" archive type with the archive manager.
#include "fileSystemArchive.h"

namespace {

kelFileSystem::FileSystemArchiveFactory gFactory;

} // namespace

extern "C" __attribute__((visibility("default"))) void dllStartPlugin()
{
    if (Kel::ArchiveManager::InstanceActive())
        Kel::ArchiveManager::Instance().addArchiveFactory(&gFactory);
}

extern "C" __attribute__((visibility("default"))) void dllStopPlugin()
{
}
