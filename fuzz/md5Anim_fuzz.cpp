// An MD5 animation file read from disk: the input is written to a temporary
// file and loaded, so the reader sees it exactly as a file.
#include "md5Anim.h"
#include "md5Loader.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/kelAnim_fuzz_" + std::to_string(getpid()) + ".md5anim";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
    Kel::MD5Anim target;
    Kel::MD5Loader().loadAnim(path.c_str(), target);
    std::remove(path.c_str());
    return 0;
}
