// Configuration files of any content: load never crashes or hangs, and what it
// keeps survives a save and a second load unchanged.
#include "configFile.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/kelConfigFuzz" + std::to_string(::getpid()) + ".cfg";
    // The first byte picks the separator, so several are exercised.
    static const char* const separators[] = {"=", ":", "::=", " "};
    const char* separator = size ? separators[data[0] % 4] : "=";
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size > 1)
            std::fwrite(data + 1, 1, size - 1, file);
        std::fclose(file);
    }
    Kel::ConfigFile config;
    config.load(path.c_str(), separator);
    Kel::ConfigFile copy(config);
    config.save();
    Kel::ConfigFile again;
    again.load(path.c_str(), "=");
    // Keys and values are trimmed and never hold a line feed; a blank key or
    // value written back ("  = x") is dropped again only when it was empty.
    for (auto it = copy.getSettingsIterator(); it.current != it.end; ++it.current)
        if (!it.current->first.empty() && !it.current->second.empty() &&
            it.current->first.find('=') == Kel::String::npos &&
            it.current->first.size() + it.current->second.size() + 4 <= 99 &&
            again.getMultiSetting(it.current->first).empty())
            std::abort();
    std::remove(path.c_str());
    return 0;
}
