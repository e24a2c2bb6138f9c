/*
 * Opens the default OpenAL device with one context, fills the base class's channel pools and
 * passes listener and volume changes on to OpenAL. load has to come before initSoundSystem,
 * because making a channel needs a current context, and unload goes the other way: channels,
 * context, device. A non-null mContext marks the device as usable; without it the listener and
 * volume setters only store their values.
 */
#include "openalSoundSystem.h"

#include "openalChannel.h"
#include "soundLog.h"

#include <AL/al.h>

#include <algorithm>

namespace kelOpenAL {

using Kel::soundLog;

OpenALSoundSystem::OpenALSoundSystem(const Kel::String& name) : iSoundSystem(name, "OPENAL") {}

OpenALSoundSystem::~OpenALSoundSystem()
{
    // Done here because a virtual call from the base destructor would no longer reach this class's
    // unload.
    unload();
}

bool OpenALSoundSystem::load()
{
    if (mContext)
        return true;
    mDevice = alcOpenDevice(nullptr);
    if (!mDevice) {
        soundLog(3, "ERROR: OpenALSoundSystem::load: no OpenAL device could be opened!\n");
        return false;
    }
    mContext = alcCreateContext(mDevice, nullptr);
    // The context must be current before any of the al calls below, including the extension query.
    if (!mContext || !alcMakeContextCurrent(mContext)) {
        soundLog(3, "ERROR: OpenALSoundSystem::load: no OpenAL context on '%s'!\n",
                 alcGetString(mDevice, ALC_DEVICE_SPECIFIER));
        // Also frees a context that was created but could not be made current, so a later load
        // starts afresh.
        closeDevice();
        return false;
    }
    mMultichannelFormats = alIsExtensionPresent("AL_EXT_MCFORMATS") == AL_TRUE;
    const char* version = alGetString(AL_VERSION);
    mVersionText = Kel::String("OpenAL ") + (version ? version : "") + " on " +
                   alcGetString(mDevice, ALC_DEVICE_SPECIFIER);
    // The device's own set-up, stereo, and 5.1 where six-channel buffers play.
    for (unsigned caps : {unsigned(Kel::SOUNDCAPS_WINDOWS), unsigned(Kel::SOUNDCAPS_51)})
        if ((caps != Kel::SOUNDCAPS_51 || mMultichannelFormats) &&
            std::find(mSupportedCaps.begin(), mSupportedCaps.end(), caps) == mSupportedCaps.end())
            mSupportedCaps.push_back(caps);
    // Applies to the whole context; the minimum and maximum distances set by each 3D channel rely
    // on this model.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    setDefaultListener();
    // Sends the stored volume again, since one set before the context existed never reached
    // OpenAL.
    setMasterVolume(getMasterVolume());
    soundLog(2, "OpenALSoundSystem::load: opened %s.\n", mVersionText.c_str());
    return true;
}

void OpenALSoundSystem::unload()
{
    if (isInited())
        shutdownSoundSystem();
    // Channel destructors make AL calls, so they must run while the context still exists.
    if (mContext)
        deleteChannels();
    closeDevice();
}

void OpenALSoundSystem::closeDevice()
{
    if (mContext) {
        // A context should not be destroyed while current, and a device cannot be closed while it
        // still has a context. Clearing both pointers makes a second call harmless.
        if (alcGetCurrentContext() == mContext)
            alcMakeContextCurrent(nullptr);
        alcDestroyContext(mContext);
        mContext = nullptr;
    }
    if (mDevice) {
        alcCloseDevice(mDevice);
        mDevice = nullptr;
    }
    mLoaded = false;
}

bool OpenALSoundSystem::initSoundSystem(const Kel::sSoundSystemParams& params)
{
    // Taken before the base call, so that a repeated init reports success without making a second
    // set of channels.
    const bool wasInited = isInited();
    if (!iSoundSystem::initSoundSystem(params) || wasInited)
        return isInited();
    // A channel that got no AL source is deleted and left out of its pool, so init can succeed
    // with fewer voices than asked for, and the ids of the others do not move up.
    const auto keep = [this](OpenALChannel* channel) {
        if (channel->isValid())
            return true;
        soundLog(3, "ERROR: OpenALSoundSystem::initSoundSystem: no AL source for channel %d!\n",
                 int(channel->getChannel()));
        delete channel;
        return false;
    };
    const unsigned voices = mParams.num3DVoices, channels = mParams.num2D51Channels;
    for (unsigned id = 1; id <= voices; ++id)
        if (auto* channel = new OpenALChannel(id, this, true); keep(channel))
            mFree3DVoices.push_back(channel);
    for (unsigned i = 0; i < channels; ++i)
        if (auto* channel = new OpenALChannel(voices + 1 + i, this, false); keep(channel))
            mFree2D51Channels.push_back(channel);
    // Ids start at 1, so slot 0 stays unused: 32 voices and 8 channels take ids 1 to 40 and need
    // 41 slots. The spares, 600 to 603, lie outside this table.
    mChannelsInUse.assign(size_t(voices) + channels + 1, nullptr);
    for (unsigned i = 0; i < kCrossfadeSpares; ++i)
        if (auto* channel = new OpenALChannel(kFirstSpareId + i, this, true); keep(channel))
            mCrossfadeChannels.push_back(channel);

    ALCint frequency = 0;
    alcGetIntegerv(mDevice, ALC_FREQUENCY, 1, &frequency);
    // The field holds 16 bits: 48000 fits, but 96000 would wrap to 30464, so such a rate leaves
    // the old value.
    if (frequency > 0 && frequency <= 0xFFFF)
        mParams.driverSamplerate = uint16_t(frequency);
    mParams.multichannel = mMultichannelFormats;
    mParams.current3DCaps = Kel::SOUNDCAPS_STEREO;
    mParams.current51Caps = mMultichannelFormats ? Kel::SOUNDCAPS_51 : Kel::SOUNDCAPS_STEREO;
    mParams.numSpeakers = 2;
    mParams.useHardwareMixer = false;
    mParams.canPreloadSounds = true;
    return true;
}

bool OpenALSoundSystem::create2D51Channel()
{
    // Stopping at 255 channels keeps new ids below the spare ids.
    if (mParams.num2D51Channels == 0xFF || !mContext)
        return false;
    auto* channel = new OpenALChannel(next2D51ChannelId(), this, false);
    if (!channel->isValid()) {
        delete channel;
        return false;
    }
    add2D51Channel(channel);
    return true;
}

// Opens and closes the default device without making a context. A device that is already open
// answers the question by itself.
bool OpenALSoundSystem::fastDetect()
{
    if (mDevice)
        return true;
    ALCdevice* probe = alcOpenDevice(nullptr);
    if (!probe)
        return false;
    alcCloseDevice(probe);
    return true;
}

void OpenALSoundSystem::setListenerPosition(const D3DXVECTOR3& position)
{
    mListenerPosition = position;
    if (mContext)
        alListener3f(AL_POSITION, position.x, position.y, position.z);
}

void OpenALSoundSystem::setListenerOrientation(const D3DXVECTOR3& at, const D3DXVECTOR3& up)
{
    mListenerAt = at;
    mListenerUp = up;
    // OpenAL expects one array with the forward vector first and the up vector after it.
    const ALfloat orientation[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
    if (mContext)
        alListenerfv(AL_ORIENTATION, orientation);
}

void OpenALSoundSystem::getListener(D3DXVECTOR3& position, D3DXVECTOR3& at, D3DXVECTOR3& up) const
{
    position = mListenerPosition;
    at = mListenerAt;
    up = mListenerUp;
}

void OpenALSoundSystem::setMasterVolume(float volume)
{
    iSoundSystem::setMasterVolume(volume);
    // Muting silences only the listener gain; the volume kept by the base stays as it was.
    // Negative volumes are raised to 0, as OpenAL rejects a negative gain.
    if (mContext)
        alListenerf(AL_GAIN, isMuted() ? 0.0f : std::max(getMasterVolume(), 0.0f));
}

// Nothing to do per frame: OpenAL Soft mixes on its own thread.
void OpenALSoundSystem::updateDevice(float) {}

Kel::iSoundClip* OpenALSoundSystem::createSoundClip(bool)
{
    soundLog(3, "ERROR: OpenALSoundSystem::createSoundClip: clips are not played by this device!\n");
    return nullptr;
}

int OpenALSoundSystem::getSoundInfo(Kel::eSoundInfo kind, unsigned index, Kel::String* text)
{
    // The first kind carries no number; its text names the device.
    if (kind == Kel::SOUNDINFO_NONE && text && isInited())
        *text = mVersionText;
    return iSoundSystem::getSoundInfo(kind, index, text);
}

Kel::eSoundCaps OpenALSoundSystem::getStereoCaps(Kel::eSoundCaps)
{
    return Kel::SOUNDCAPS_STEREO;
}

} // namespace kelOpenAL
