// The binary template file of ParticleSystemMgr: a 32-bit count, then each
// template's name and system record (ParticleSystem::_serialize).
#include "particleSystemMgr.h"

#include "fileDisk.h"
#include "fileMem.h"

namespace Kel {

bool ParticleSystemMgr::SerializeTemplates(const String& path) const
{
    cFileDisk file;
    if (!file.open(path.c_str(), cFileDisk::OPEN_REPLACE))
        return false;
    cFileMem content;
    content.write_32(int(mTemplates.size()));
    for (const auto& [name, system] : mTemplates) {
        content.write_string(name);
        system._serialize(content);
    }
    // Left unclosed on a short write, the stream drops the new file and keeps the old.
    return file.write(content) == content.size() && file.close();
}

bool ParticleSystemMgr::DeserializeTemplates(const String& path)
{
    cFileMem content;
    if (!content.open(path.c_str()))
        return false;
    // Read aside first: a file that throws halfway must not cost the templates already held.
    std::map<String, ParticleSystem> loaded;
    int count = 0;
    // A file without its count, or with fewer entries than it announces, is
    // no template file: the templates held stay.
    if (!content.read_32(count))
        return false;
    // Every entry takes at least its name's length field, so the loop ends with the stream.
    for (uint32_t i = 0; i < uint32_t(count); ++i) {
        String name;
        if (!content.read_string(name))
            return false;
        const ParticleSystem record(content);
        loaded.try_emplace(name, record);
    }
    mTemplates.swap(loaded);
    return true;
}

} // namespace Kel
