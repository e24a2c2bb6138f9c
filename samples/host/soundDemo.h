// The sample host's sound: loads the "OPENAL" sound system of the OpenAL sound
// plug-in, plays the chime in data/Sounds and a 3D voice that moves from the
// listener's left to the right during the frame loop. Without a sound card the
// mix goes to sound.wav beside the host (OpenAL Soft's wave writer, chosen
// before Root starts). Failures are printed, and a build without the sound
// plug-in (Windows: no OpenAL Soft there) finds no "OPENAL" type, as a machine
// without a device would: the host runs on without sound.
#pragma once

#include "frameListener.h"
#include "soundSource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kel {
class iSoundSystem;
}

namespace sample {

class SoundDemo final : public Kel::FrameListener
{
public:
    // Call before Root is made: chooses the recording when there is no card.
    static void prepareOutput(const std::string& folder);

    // With Root up: brings the sound system up and starts both sounds.
    SoundDemo(const std::string& folder, float loopSeconds);
    // The system outlives the demo (Root deletes it): the sounds stop first.
    ~SoundDemo();

    bool frameStarted(const Kel::FrameEvent& event) override;
    bool hasSound() const { return mSystem != nullptr; }

    // After Root is gone (the device closed): where the mix of a demo that had
    // sound went, and how loud each side was at the start and at the end.
    static void printRecording(const std::string& folder, bool played);

private:
    Kel::iSoundSystem* mSystem = nullptr;
    std::vector<uint8_t> mChime, mHum;
    Kel::iSoundSource mChimeSource, mVoice;
    float mLoopSeconds;
    float mTime = 0.0f;
};

} // namespace sample
