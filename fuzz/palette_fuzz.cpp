// A RIFF palette file read from disk: the input is written to a temporary file
// and loaded, so the reader sees it exactly as a file.
#include "palette.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/kelPalette_fuzz_" + std::to_string(getpid()) + ".pal";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
    Kel::cPalette palette;
    palette.loadMsPal(path.c_str());
    std::remove(path.c_str());
    return 0;
}
