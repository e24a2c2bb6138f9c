// iSoundSystem: the base of a sound plug-in's device class and the whole mixing
// policy in front of it: voice pools and the table of channels in use, master,
// group and wet volumes, mute and pause, listener and room, speaker set-up, the
// play request, the wait list, fades, ducking and the per-frame update. It owns
// every channel in its pools, table and crossfade list, and every stream, 3D
// stereo, subwoofer and clip object in its lists; play requests (iSoundSource)
// stay the host's. Main thread only; the mutex is the plug-in's, never taken
// here. Refusals are logged and reported by false, 0 or null.
// Channels: the device makes them and hands them to the pools, the in-use
// table or the crossfade list. shutdownSoundSystem deletes them all, the
// surplus cleanup its surplus 2D/5.1 ones; the destructor deletes none, as it
// runs after the device's own destructor has closed what channels use. So a
// device destroyed while inited frees its channels first: deleteChannels (or
// shutdownSoundSystem) deletes each once, or the device deletes the ones it
// made itself while no stream, 3D source or clip is listed.
#pragma once

#include "kelExport.h"
#include "kelMutex.h"
#include "kelString.h"
#include "resource.h"

#include "d3dxMath.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace Kel {

class iSound3DStereo;
class iSound3DSubwoofer;
class iSoundChannel;
class iSoundClip;
class iSoundSource;
class iSoundVorbis;

enum eSoundPlayReturn : unsigned
{
    SOUNDPLAY_FAILED = 0,
    SOUNDPLAY_PLAYING = 1,
    SOUNDPLAY_WAITLIST = 2,
};

enum eSoundCaps : unsigned
{
    SOUNDCAPS_WINDOWS = 1,
    SOUNDCAPS_STEREO = 2,
    SOUNDCAPS_40 = 3,
    SOUNDCAPS_51 = 4,
    SOUNDCAPS_61 = 5,
    SOUNDCAPS_71 = 6,
    SOUNDCAPS_81 = 7,
    SOUNDCAPS_EAX4 = 8,
    SOUNDCAPS_EAX5 = 9,
};

enum eListenerMode : unsigned
{
    LISTENER_MIXED = 0,
    LISTENER_CAMERA = 1,
    LISTENER_TARGET = 2,
};

enum eListenerRoom : unsigned
{
    ROOM_NONE = 0,
    ROOM_OUTSIDE = 1,
    ROOM_HOUSE = 2,
    ROOM_BIG_HOUSE = 3,
    ROOM_CHURCH = 4,
    ROOM_HALLWAY = 5,
    ROOM_BATHROOM = 6,
    ROOM_DUNGEON = 7,
    ROOM_SPECIAL = 8,
};

enum eSoundInfo : unsigned
{
    SOUNDINFO_NONE = 1,
    SOUNDINFO_3D_VOICES = 2,
    SOUNDINFO_VOICES_51 = 3,
    SOUNDINFO_VOICES_3D = 4,
    SOUNDINFO_VOICES_2D = 5,
    SOUNDINFO_3D_STEREO = 6,
    SOUNDINFO_3D_SUBWOOFER = 7,
    SOUNDINFO_CLIPS = 8,
    SOUNDINFO_VORBIS = 9,
    SOUNDINFO_CHANNEL = 10,
    SOUNDINFO_ROOM = 11,
    SOUNDINFO_LISTENER = 12,
};

// What the host asks for in initSoundSystem and the device facts the plug-in fills in.
struct KEL_API sSoundSystemParams
{
    uint32_t requestedCaps = SOUNDCAPS_WINDOWS;
    uint32_t current3DCaps = 0;
    uint32_t current51Caps = 0;
    uint32_t listenerMode = LISTENER_MIXED;
    uint32_t listenerRoom = ROOM_NONE;
    bool useHardwareMixer = false;
    bool multichannel = false;
    bool canPreloadSounds = false;
    uint8_t num2D51Channels = 30;
    uint8_t num3DVoices = 50;
    uint8_t numSpeakers = 0;
    uint16_t driverSamplerate = 48000;
    float pluginValue = 3.0f;
    bool roomReverbOn = true;
    float wetVolume = 1.0f;
    uint32_t pluginValue2 = 0;
};

class KEL_API iSoundSystem : public cResource
{
public:
    static constexpr unsigned kSoundGroups = 32;
    // The 2D/5.1 channel count the surplus cleanup brings the pool back to.
    static constexpr unsigned kBase2D51Channels = 30;
    static constexpr float kSurplusInterval = 20.0f;

    iSoundSystem();
    iSoundSystem(const String& name, const String& factoryName);
    // Two systems must not own one mutex or one set of channels.
    iSoundSystem(const iSoundSystem&) = delete;
    iSoundSystem& operator=(const iSoundSystem&) = delete;
    // Deletes the streams, 3D sources and clips still listed (without stopping
    // anything), never a channel.
    ~iSoundSystem() override;

    // --- Resource: the plug-in's load opens the device ---
    bool load() override;
    void unload() override;

    // --- Listener ---
    virtual void setListener(const D3DXVECTOR3& position, const D3DXVECTOR3& at, const D3DXVECTOR3& up);
    virtual void setListenerPosition(const D3DXVECTOR3& position);
    virtual void setListenerOrientation(const D3DXVECTOR3& at, const D3DXVECTOR3& up);
    virtual void setDefaultListener();

    // --- Play request (soundSystemPlay.cpp) ---
    virtual eSoundPlayReturn playWork(iSoundSource* source);
    virtual bool checkSoundfileAndPlay(iSoundSource* source, bool quiet);
    virtual void checkSoundfile(iSoundSource* source, bool useDataChunk);
    virtual bool checkPriority(unsigned voicesNeeded, std::vector<unsigned>& stolenIds, iSoundSource* source);
    // 1-based index of a free crossfade slot, 0 when none.
    virtual unsigned getFreeCrossfadeChannel();

    // --- Streams and composite sources (soundSystemPlay.cpp, soundSystemUpdate.cpp) ---
    virtual iSoundVorbis* createVorbisStream();
    virtual iSoundVorbis* createAndPlayVorbis(iSoundSource* source);
    virtual bool openVorbis(iSoundVorbis* stream, iSoundSource* source, iSoundChannel* channel);
    virtual bool destroyVorbis(iSoundVorbis* stream, unsigned fadeMs);
    virtual bool destroyVorbis(iSoundSource* source, unsigned fadeMs);
    virtual bool destroyVorbis_work(iSoundVorbis* stream, unsigned fadeMs);
    virtual iSound3DStereo* create3DStereo();
    virtual iSound3DStereo* createAndPlay3DStereo(iSoundSource* source);
    virtual bool destroy3DStereo(iSound3DStereo* object, unsigned fadeMs);
    virtual bool destroy3DStereo(iSoundSource* source, unsigned fadeMs);
    virtual iSound3DSubwoofer* create3DSubwoofer();
    virtual iSound3DSubwoofer* createAndPlay3DSubwoofer(iSoundSource* source);
    virtual bool destroy3DSubwoofer(iSound3DSubwoofer* object, unsigned fadeMs);
    virtual bool destroy3DSubwoofer(iSoundSource* source, unsigned fadeMs);

    // --- Pools ---
    virtual bool create2D51Channel();
    virtual void freeSurplus2D51Channels();
    virtual iSoundChannel* getFreeChannel(bool want3D);

    // --- Life cycle ---
    virtual bool initSoundSystem(const sSoundSystemParams& params);
    virtual bool shutdownSoundSystem();
    virtual bool fastDetect();

    // --- Listener modes and rooms ---
    virtual void getListener(D3DXVECTOR3& position, D3DXVECTOR3& at, D3DXVECTOR3& up) const;
    virtual void setCameraListener(const D3DXVECTOR3& position, const D3DXVECTOR3& at, const D3DXVECTOR3& up);
    virtual void setTargetListener(const D3DXVECTOR3& position, const D3DXVECTOR3& at, const D3DXVECTOR3& up);
    virtual void setListenerMode(eListenerMode mode);
    virtual eListenerMode getListenerMode() const;
    virtual bool setListenerRoom(eListenerRoom room, bool flag);
    virtual eListenerRoom getListenerRoom() const;
    virtual String getListenerRoomDesc() const;

    // --- Playing and stopping (soundSystemPlay.cpp, soundSystemUpdate.cpp) ---
    virtual bool play(iSoundSource* source);
    virtual bool stop(iSoundSource* source, unsigned fadeMs);
    virtual bool stopChannel(unsigned id, unsigned fadeMs);
    // Group 0 stops every group.
    virtual bool stopAll(unsigned group);

    // --- Volumes ---
    virtual void setMasterVolume(float volume);
    virtual float getMasterVolume() const;
    virtual void setGroupVolume(unsigned group, float volume);
    virtual float getGroupVolume(unsigned group) const;
    virtual float getWetVolume() const;
    virtual void setWetVolume(float volume);
    virtual void updateVolume();
    virtual void setMuteOnOff(bool mute);
    virtual bool isMuted() const;

    // --- Fades and the update (soundSystemUpdate.cpp) ---
    virtual bool fadeIn(unsigned uniqueId, float volume, unsigned ms, bool wait);
    virtual bool fadeOut(unsigned uniqueId, float volume, unsigned ms, bool wait);
    virtual void waitForFade(unsigned ms);
    virtual void update(float seconds);
    // The device's own per-frame work; the library never calls it.
    virtual void updateDevice(float seconds) = 0;

    // --- Queries and settings ---
    virtual String getVersionString() const;
    virtual int getSoundInfo(eSoundInfo kind, unsigned index, String* text);
    virtual void setPause(bool pause);
    virtual bool isPaused() const;
    virtual eSoundCaps getStereoCaps(eSoundCaps caps);
    virtual bool setSpeakerSettings(unsigned uniqueId, bool front, bool rear, bool centerLFE);
    virtual bool updateDucking();
    virtual bool isDuckingRequested() const;

    // --- Clips: the plug-in creates them and adds them to the clip list ---
    virtual iSoundClip* createSoundClip(bool multichannel) = 0;
    virtual bool destroySoundClip(iSoundClip* clip, unsigned fadeMs);
    virtual bool destroySoundClip(iSoundSource* source, unsigned fadeMs);

    virtual unsigned getNumChannels_Vorbis(iSoundSource* source);
    virtual uint64_t getSoundDriverHandle1();
    virtual uint64_t getSoundDriverHandle2();
    virtual uint64_t getSoundDriverHandle3();
    virtual String getCurrent3DCapsDesc();
    virtual String getCurrent51CapsDesc();
    virtual String getSoundCapsDesc(eSoundCaps caps);
    virtual bool checkForError(const String& text, bool show);

    // --- Plain queries ---
    bool isInited() const { return mInited; }
    unsigned countVoices_3D() const;
    unsigned countVoices_51() const;
    unsigned countVoices_2D() const;
    unsigned getNumPlayingChannels() const;
    unsigned getPlayingChannels(std::vector<iSoundChannel*>& out) const;
    // Id of the first channel in use whose source carries the unique id; 0 if none.
    unsigned getChannelID(uint32_t uniqueId) const;
    iSoundChannel* getChannel(unsigned id) const;
    bool isCrossfadeChannel(const iSoundChannel* channel) const;
    bool isCrossfadeChannel(unsigned id) const;
    bool isSoundSourcePlaying(const iSoundSource* source) const;
    bool isSoundSourcePaused(const iSoundSource* source) const;
    sSoundSystemParams getSoundSystemParams() const { return mParams; }
    bool useHardwareMixer() const { return mParams.useHardwareMixer; }
    bool isMultiChannel() const { return mParams.multichannel; }
    bool canPreloadSounds() const { return mParams.canPreloadSounds; }
    bool isRoomReverbOn() const { return mParams.roomReverbOn; }
    unsigned getNumSpeakers() const { return mParams.numSpeakers; }
    unsigned getDriverSamplerate() const { return mParams.driverSamplerate; }
    const String& getLatestPlaying() const { return mLatestPlaying; }
    cMutex& getMutex() { return mMutex; }
    unsigned getDuckingCounter() const { return mDuckingCounter; }

    static const char* soundCapsText(unsigned caps);
    static const char* listenerRoomText(unsigned room);

protected:
    // The channel in use under an id; null for idle ids and ids past the table.
    iSoundChannel* channelInUse(unsigned id) const;
    // The id the next 2D/5.1 channel takes: a freed one first, so ids stay unique.
    unsigned next2D51ChannelId();
    // Bookkeeping of a new 2D/5.1 channel made by create2D51Channel or an override.
    void add2D51Channel(iSoundChannel* channel);
    // The channel in use under its id in the table, growing the table when needed.
    void setChannelInUse(iSoundChannel* channel);
    // A channel goes back to the pool of its kind, playing nothing.
    void returnToPool(iSoundChannel* channel);
    // Deletes every stream, 3D stereo, subwoofer and clip object still listed
    // (soundSystemUpdate.cpp), leaving the system not inited.
    void destroyPlayObjects();
    // Deletes the play objects, then every channel in the pools, the table and
    // the crossfade list once, and empties them: for a device's destructor.
    void deleteChannels();

    bool mInited = false;
    bool mPaused = false;
    bool mMuted = false;
    float mMasterVolume = 1.0f;
    float mGroupVolumes[kSoundGroups];
    std::vector<iSoundChannel*> mCrossfadeChannels;
    uint32_t mDuckingCounter = 0;
    float mSurplusTimer = 0.0f;
    String mPluginText;
    String mVersionText;
    sSoundSystemParams mParams;
    std::vector<uint32_t> mSupportedCaps{SOUNDCAPS_STEREO};
    std::vector<iSoundChannel*> mChannelsInUse;
    std::deque<iSoundChannel*> mFree3DVoices;
    std::deque<iSoundChannel*> mFree2D51Channels;
    std::vector<iSoundClip*> mClips;
    std::vector<iSoundVorbis*> mVorbisStreams;
    std::vector<iSoundSource*> mWaitList;
    std::vector<iSound3DStereo*> m3DStereoSources;
    std::vector<iSound3DSubwoofer*> m3DSubwooferSources;
    cMutex mMutex;
    String mLatestPlaying;
    // Ids of 2D/5.1 channels deleted by the surplus cleanup, reused first.
    std::vector<unsigned> mFreed2D51Ids;
};

} // namespace Kel
