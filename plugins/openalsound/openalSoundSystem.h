// OpenALSoundSystem: the sound device over OpenAL Soft. Its load opens the
// default OpenAL device and a context, its init makes one AL source per voice
// (3D voices, 2D/5.1 channels and a few crossfade spares); the listener and the
// master volume go to the AL listener. It owns the device and context and frees
// its channels before it closes them. Main thread only, one system per process
// (the context is made current once). No device: load fails with a log line.
#pragma once

#include "soundSystem.h"
#include "soundSystemManager.h"

#include <AL/alc.h>

namespace kelOpenAL {

class OpenALSoundSystem : public Kel::iSoundSystem
{
public:
    static constexpr unsigned kCrossfadeSpares = 4;
    // Spare ids lie above every 2D/5.1 id (at most 255 + 1 + 255).
    static constexpr unsigned kFirstSpareId = 600;

    explicit OpenALSoundSystem(const Kel::String& name);
    ~OpenALSoundSystem() override;

    bool load() override;
    void unload() override;
    bool initSoundSystem(const Kel::sSoundSystemParams& params) override;
    bool create2D51Channel() override;
    bool fastDetect() override;

    void setListenerPosition(const D3DXVECTOR3& position) override;
    void setListenerOrientation(const D3DXVECTOR3& at, const D3DXVECTOR3& up) override;
    void getListener(D3DXVECTOR3& position, D3DXVECTOR3& at, D3DXVECTOR3& up) const override;
    void setMasterVolume(float volume) override;

    void updateDevice(float seconds) override;
    // Clips are not played by this device: null, with a log line.
    Kel::iSoundClip* createSoundClip(bool multichannel) override;
    int getSoundInfo(Kel::eSoundInfo kind, unsigned index, Kel::String* text) override;
    Kel::eSoundCaps getStereoCaps(Kel::eSoundCaps caps) override;

    // The device plays six-channel buffers (AL_EXT_MCFORMATS).
    bool hasMultichannelFormats() const { return mMultichannelFormats; }

private:
    void closeDevice();

    ALCdevice* mDevice = nullptr;
    ALCcontext* mContext = nullptr;
    bool mMultichannelFormats = false;
    D3DXVECTOR3 mListenerPosition{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 mListenerAt{0.0f, 0.0f, -1.0f};
    D3DXVECTOR3 mListenerUp{0.0f, 1.0f, 0.0f};
};

class OpenALSoundFactory : public Kel::SoundSystemFactory
{
public:
    Kel::String getType() override { return "OPENAL"; }
    Kel::iSoundSystem* create(const Kel::String& name) override { return new OpenALSoundSystem(name); }
};

} // namespace kelOpenAL
