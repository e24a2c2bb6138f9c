// The device side of a sound plug-in, in process: TestSoundSystem sets up the
// pools the way a plug-in must (3D voices, 2D/5.1 channels, crossfade spares,
// supported caps) and records what the policy asks of the device; TestChannel
// records volumes, fades and stops. No audio hardware is touched.
#pragma once

#include "logManager.h"
#include "soundChannel.h"
#include "soundClip.h"
#include "soundSource.h"
#include "soundSystem.h"
#include "soundSystemManager.h"

#include <functional>
#include <string>
#include <vector>

namespace KelTest {

class TestChannel : public Kel::iSoundChannel
{
public:
    TestChannel(unsigned id, Kel::iSoundSystem* system, bool voice3D) : iSoundChannel(id, system)
    {
        set3DChannel(voice3D);
        ++live();
    }
    ~TestChannel() override { --live(); }

    void stop(unsigned fadeMs) override
    {
        iSoundChannel::stop(fadeMs);
        stops.push_back(fadeMs);
    }
    void setActualVolume(float volume) override { actualVolume = volume; }

    // What a device does when its voice runs or runs out.
    void start() { setPlaying(); }
    void finish() { setFinished(); }

    static int& live()
    {
        static int count = 0;
        return count;
    }

    std::vector<unsigned> stops;
    float actualVolume = -1.0f;
};

class TestSoundSystem : public Kel::iSoundSystem
{
public:
    explicit TestSoundSystem(const Kel::String& name = "test", const Kel::String& factory = "TEST")
        : iSoundSystem(name, factory)
    {
    }
    // A device frees its channels before it closes: the base leaves them alone.
    ~TestSoundSystem() override
    {
        if (onDestroy)
            onDestroy();
        deleteChannels();
    }

    // The device opens; the resource counts as loaded.
    bool load() override
    {
        for (uint32_t caps : extraCaps)
            mSupportedCaps.push_back(caps);
        mVersionText = "test device 1.0";
        return true;
    }

    // What the manager's registration does at priority 0.
    void setLoadedForTest()
    {
        mLoaded = load();
    }

    bool initSoundSystem(const Kel::sSoundSystemParams& params) override
    {
        if (!iSoundSystem::initSoundSystem(params) || poolsMade)
            return isInited();
        poolsMade = true;
        const unsigned voices = mParams.num3DVoices;
        for (unsigned id = 1; id <= voices; ++id)
            mFree3DVoices.push_back(makeChannel(id, true));
        const unsigned channels = mParams.num2D51Channels;
        for (unsigned i = 0; i < channels; ++i)
            mFree2D51Channels.push_back(makeChannel(voices + 1 + i, false));
        mChannelsInUse.assign(voices + channels + 1, nullptr);
        for (unsigned i = 0; i < crossfadeSpares; ++i)
            mCrossfadeChannels.push_back(makeChannel(crossfadeFirstId + i, true));
        mParams.multichannel = multichannel;
        mParams.current3DCaps = mParams.current51Caps = deviceCaps ? deviceCaps : mParams.requestedCaps;
        return true;
    }

    bool shutdownSoundSystem() override
    {
        const bool inited = iSoundSystem::shutdownSoundSystem();
        poolsMade = inited;
        return inited;
    }

    bool create2D51Channel() override
    {
        if (mParams.num2D51Channels == 0xFF)
            return false;
        add2D51Channel(makeChannel(next2D51ChannelId(), false));
        return true;
    }

    // Every channel of the pools comes from here, so a derived device only picks the kind.
    virtual TestChannel* makeChannel(unsigned id, bool voice3D) { return new TestChannel(id, this, voice3D); }

    void setListenerPosition(const D3DXVECTOR3& position) override { listenerPosition = position; }
    void setListenerOrientation(const D3DXVECTOR3& at, const D3DXVECTOR3& up) override
    {
        listenerAt = at;
        listenerUp = up;
    }
    void getListener(D3DXVECTOR3& position, D3DXVECTOR3& at, D3DXVECTOR3& up) const override
    {
        position = listenerPosition;
        at = listenerAt;
        up = listenerUp;
    }

    void updateDevice(float) override {}

    // A clip on a 2D/5.1 channel put in use for it.
    Kel::iSoundClip* createSoundClip(bool multichannel) override
    {
        Kel::iSoundChannel* channel = getFreeChannel(false);
        if (!channel)
            return nullptr;
        setChannelInUse(channel);
        auto* clip = new Kel::iSoundClip(this, channel, multichannel);
        mClips.push_back(clip);
        return clip;
    }

    // Puts a channel in use the way the play path does.
    TestChannel* takeChannel(bool want3D)
    {
        Kel::iSoundChannel* channel = getFreeChannel(want3D);
        if (channel)
            setChannelInUse(channel);
        return static_cast<TestChannel*>(channel);
    }

    const std::deque<Kel::iSoundChannel*>& free3D() const { return mFree3DVoices; }
    const std::deque<Kel::iSoundChannel*>& free2D() const { return mFree2D51Channels; }
    const std::vector<Kel::iSoundChannel*>& inUse() const { return mChannelsInUse; }
    const std::vector<Kel::iSoundClip*>& clips() const { return mClips; }
    void setDuckingCounter(unsigned count) { mDuckingCounter = count; }

    std::vector<uint32_t> extraCaps;
    unsigned crossfadeSpares = 0;
    unsigned crossfadeFirstId = 1000;
    uint32_t deviceCaps = 0;   // the set-up the device ends up with; 0: the one asked for
    bool multichannel = true;
    bool poolsMade = false;
    std::function<void()> onDestroy;
    D3DXVECTOR3 listenerPosition{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 listenerAt{0.0f, 0.0f, -1.0f};
    D3DXVECTOR3 listenerUp{0.0f, 1.0f, 0.0f};
};

class TestSoundFactory : public Kel::SoundSystemFactory
{
public:
    explicit TestSoundFactory(Kel::String type = "TEST") : mType(std::move(type)) {}
    Kel::String getType() override
    {
        ++typeCalls;
        return mType;
    }
    Kel::iSoundSystem* create(const Kel::String& name) override
    {
        auto* system = new TestSoundSystem(name, mType);
        made.push_back(system);
        return system;
    }

    std::vector<TestSoundSystem*> made;
    int typeCalls = 0;

private:
    Kel::String mType;
};

// A small device: few voices, so limits are quick to reach.
inline Kel::sSoundSystemParams smallDevice(uint8_t voices3D = 4, uint8_t channels2D = 3)
{
    Kel::sSoundSystemParams params;
    params.requestedCaps = Kel::SOUNDCAPS_STEREO;
    params.num3DVoices = voices3D;
    params.num2D51Channels = channels2D;
    return params;
}

// A system loaded and inited over a small device, as the manager and host would.
struct LoadedSystem
{
    explicit LoadedSystem(Kel::sSoundSystemParams params = smallDevice())
    {
        system.setLoadedForTest();
        system.initSoundSystem(params);
    }
    TestSoundSystem system;
};

// A log manager whose default log hands every line to the test, at a detail
// that lets the sound code's level 1 lines through.
class SoundLogCapture
{
public:
    SoundLogCapture()
    {
        lines().clear();
        mLogs.createLog("sound", true, false, false);
        mLogs.setDefaultCallback([](const Kel::String& text) { lines().emplace_back(text.c_str()); });
        mLogs.setLogDetail(3);
    }
    ~SoundLogCapture() { mLogs.setLogDetail(2); }

    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> all;
        return all;
    }
    static bool saw(const std::string& text)
    {
        for (const std::string& line : lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    Kel::LogManager mLogs;
};

} // namespace KelTest
