// Untrusted bytes as a binary particle template file: load, make live systems
// from every template, save and load the saved file again. Unknown types end
// the load with Exception number 4, the reader's own failure path.
#include "particleFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = particleFuzz::tempPath(".templates");
    const std::string output = particleFuzz::tempPath("-out.templates");
    particleFuzz::writeFile(input, data, size);
    {
        particleFuzz::Manager fuzz;
        try {
            fuzz.manager.DeserializeTemplates(input.c_str());
        } catch (const Kel::Exception&) {
        }
        fuzz.runTemplates();
        fuzz.manager.SerializeTemplates(output.c_str());
        try {
            if (!fuzz.manager.DeserializeTemplates(output.c_str()))
                __builtin_trap();
        } catch (const Kel::Exception&) {
            __builtin_trap();   // every type written is registered
        }
        fuzz.runTemplates();
    }
    std::remove(input.c_str());
    std::remove(output.c_str());
    return 0;
}
