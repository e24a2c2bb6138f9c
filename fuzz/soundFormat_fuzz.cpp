// Format detection of arbitrary sound data: the RIFF chunk walk must stay
// inside the bytes, and a data chunk it finds must lie inside them too.
#include "soundSource.h"
#include "soundSystem.h"

#include <cstdint>
#include <cstdlib>

namespace {

class DetectingSystem : public Kel::iSoundSystem
{
public:
    void updateDevice(float) override {}
    Kel::iSoundClip* createSoundClip(bool) override { return nullptr; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    DetectingSystem system;
    for (const char* name : {"sound.wav", "sound.ogg", "sound"}) {
        Kel::iSoundSource source;
        source.setResourceName(name);
        source.setData(data, uint32_t(size));
        system.checkSoundfile(&source, true);
        uint32_t payloadSize = 0;
        const uint8_t* payload = source.getData(payloadSize);
        if (payload < data || payload + payloadSize > data + size)
            std::abort();
        int formats = source.hasWAVHeader() + source.hasOGGHeader() + source.hasMP3Header();
        if (formats > 1)
            std::abort();
    }
    return 0;
}
