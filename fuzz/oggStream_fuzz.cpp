// Ogg Vorbis streams over arbitrary bytes: the channel count, the open and the
// decode of every buffer must stay inside the data and end.
#include "oggStream.h"
#include "soundChannel.h"
#include "soundSource.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Drains every buffer, as a device would, and checks what it is handed.
class DrainingChannel : public Kel::iSoundChannel
{
public:
    DrainingChannel() : iSoundChannel(1, nullptr) {}
    bool fillBuffer(unsigned bufferBit, const uint8_t* data, unsigned size) override
    {
        if (!data || size == 0 || (bufferBit != 1 && bufferBit != 2 && bufferBit != 4 && bufferBit != 8))
            std::abort();
        checksum += data[0] + data[size - 1];
        return true;
    }
    unsigned update(float seconds) override
    {
        iSoundChannel::update(seconds);
        return 0xF;
    }
    unsigned checksum = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    Kel::sSoundParams params;
    // The first byte picks the loop count and the speakers, so rewinds and silenced channels are reached too.
    params.loops = size ? data[0] % 3 + 1 : 1;
    if (size && (data[0] & 0x80))
        params.flags &= ~uint32_t(Kel::sSoundParams::REAR_SPEAKERS);
    Kel::iSoundSource source(params);
    source.setData(data, uint32_t(size));
    Kel::iSoundVorbis::getNumChannels(&source);
    DrainingChannel channel;
    Kel::iSoundVorbis stream(nullptr);
    if (stream.open(&source, &channel)) {
        for (int frame = 0; frame < 4000 && !stream.isEOFReached(); ++frame)
            stream.update(0.01f);
        if (!stream.isEOFReached())
            std::abort();
    }
    return 0;
}
