// Untrusted bytes as a ".particle" script: read, make live systems from what
// was read, write it back and read the written text again. Unknown types end
// the reading with Exception number 4, the reader's own failure path.
#include "particleFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = particleFuzz::tempPath(".particle");
    const std::string output = particleFuzz::tempPath("-out.particle");
    particleFuzz::writeFile(input, data, size);
    {
        particleFuzz::Manager fuzz;
        try {
            fuzz.manager.parseScript(input.c_str());
        } catch (const Kel::Exception&) {
        }
        fuzz.runTemplates();
        fuzz.manager.saveScript(output.c_str());
    }
    {
        particleFuzz::Manager fuzz;
        try {
            fuzz.manager.parseScript(output.c_str());
            fuzz.manager.rebind("");
        } catch (const Kel::Exception&) {
        }
        fuzz.runTemplates();
    }
    std::remove(input.c_str());
    std::remove(output.c_str());
    return 0;
}
