// The sample host: shows what the library does, one subsystem at a time.
#include "startup.h"
#include "stringTools.h"

#include "MemMgr.h"

#include <cstdio>

namespace {

void printContexts()
{
    MemMgr::ContextStats stats[64];
    const size_t count = MemMgr::all_context_stats(stats, 64);
    std::printf("Memory contexts:\n");
    for (size_t i = 0; i < count && i < 64; ++i)
        std::printf("  0x%08X %-24s live %8llu bytes in %5llu blocks, peak %8llu bytes\n", stats[i].id,
                    stats[i].name ? stats[i].name : "(unnamed)", static_cast<unsigned long long>(stats[i].liveBytes),
                    static_cast<unsigned long long>(stats[i].liveBlocks),
                    static_cast<unsigned long long>(stats[i].peakBytes));
}

} // namespace

int main(int argc, char** argv)
{
    std::printf("kelSystem sample host\n\n");
    printContexts();

    std::printf("\nName hashes (through the path table, as resource names are keyed):\n");
    const char* defaults[] = {"Data\\Sounds\\Music.OGG", "data/sounds/music.ogg", "plugins.cfg"};
    const int count = argc > 1 ? argc - 1 : 3;
    for (int i = 0; i < count; ++i) {
        const char* name = argc > 1 ? argv[i + 1] : defaults[i];
        std::printf("  0x%08X  %s\n", Kel::StringTools::calcHash(name, Kel::StringTools::getMapTable(Kel::StringTools::MAP_PATH)),
                    name);
    }
    return 0;
}
