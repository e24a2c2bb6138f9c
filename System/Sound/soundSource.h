// A play request: sSoundParams (with its directivity cone sSoundCone) and
// iSoundSource, which carries a sound's name, its bytes and its parameters to
// iSoundSystem::play. A source owns its bytes only after setDataExclusive; the
// host owns the source and keeps it alive while it plays or waits, because the
// sound system writes back into it. Main thread only. Nothing here fails
// loudly: a failed copy leaves the source without data.
#pragma once

#include "kelExport.h"
#include "kelString.h"
#include "resource.h"

#include "d3dxMath.h"

#include <cstdint>

namespace Kel {

// A sound cone packed into three bytes. Because angles are stored scaled, they come back rounded
// down to steps of about 1.41 degrees.
struct KEL_API sSoundCone
{
    sSoundCone() { reset(); }

    void reset();
    // Angles in degrees, stored scaled to a byte.
    void setConeData(float innerDegrees, float outerDegrees, uint8_t outOfConeVolume);
    // toByte() limits the angle, so out-of-range degrees end at 0 or 255 and do not wrap.
    void setInnerAngle(float degrees) { innerAngle = toByte(degrees); }
    void setOuterAngle(float degrees) { outerAngle = toByte(degrees); }
    void setOutOfConeVol(uint8_t volume) { outOfConeVolume = volume; }
    // Undoes the scaling with about 360/255: the byte 255 reads as 360 degrees, while 90 degrees,
    // stored as 63, read back as about 88.94.
    float getInnerAngle() const { return innerAngle * 1.4117647f; }
    float getOuterAngle() const { return outerAngle * 1.4117647f; }
    unsigned getOutOfConeVol() const { return outOfConeVolume; }

    // Maps 0 to 360 degrees onto 0 to 255 and cuts off the fraction. Negative angles and NaN
    // become 0, angles beyond the circle 255.
    static uint8_t toByte(float degrees);

    uint8_t innerAngle;
    uint8_t outerAngle;
    // Stored as given, without the scaling that the angles get; reset() sets 100.
    uint8_t outOfConeVolume;
};

// The values that describe how a sound is to be played. The constructor runs reset(), so a fresh
// object holds usable defaults, and the struct is copied member by member.
struct KEL_API sSoundParams
{
    // Independent bits that may be combined freely; the setters below change one bit and leave the
    // others alone.
    enum eFlags : uint32_t
    {
        FRONT_SPEAKERS = 1u << 0,
        REAR_SPEAKERS = 1u << 1,
        CENTER_LFE = 1u << 2,
        DUCKING_REQUESTED = 1u << 3,
        LOCAL_DUCKING = 1u << 4,
        DUCKING_LOWPASS = 1u << 5,
        LOWPASS_FILTERING = 1u << 6,
        PLAY_ON_PAUSE = 1u << 7,
        FALLOFF_OVERRIDE = 1u << 8,
        OPEN_SKY = 1u << 9,
        RENDER_SCAN = 1u << 10,
        FORCE_2D = 1u << 11,
        WET_VOLUME = 1u << 12,
        // 1 + 2 + 4 + 512 = 519: all speaker groups and open sky on, everything else off.
        DEFAULT_FLAGS = FRONT_SPEAKERS | REAR_SPEAKERS | CENTER_LFE | OPEN_SKY,
    };

    // Bits to be combined in singleSpeaker; 0 there means that no speaker has been singled out.
    enum eSingleSpeaker : uint8_t
    {
        FRONT_LEFT = 1u << 0,
        FRONT_RIGHT = 1u << 1,
        CENTER = 1u << 2,
        LFE = 1u << 3,
        REAR_LEFT = 1u << 4,
        REAR_RIGHT = 1u << 5,
    };

    static constexpr unsigned kSoundGroups = 32;
    static constexpr uint8_t kMaxPitchVariation = 50;

    sSoundParams() { reset(); }

    void reset();

    bool isFrontSpeakersOn() const { return (flags & FRONT_SPEAKERS) != 0; }
    bool isRearSpeakersOn() const { return (flags & REAR_SPEAKERS) != 0; }
    bool isCenterLFEOn() const { return (flags & CENTER_LFE) != 0; }
    bool hasDuckingRequested() const { return (flags & DUCKING_REQUESTED) != 0; }
    bool isLocalDuckingOn() const { return (flags & LOCAL_DUCKING) != 0; }
    bool isDuckingLowPassOn() const { return (flags & DUCKING_LOWPASS) != 0; }
    bool useLowPassFiltering() const { return (flags & LOWPASS_FILTERING) != 0; }
    bool playOnPause() const { return (flags & PLAY_ON_PAUSE) != 0; }
    bool isFalloffOverride() const { return (flags & FALLOFF_OVERRIDE) != 0; }
    bool isOpenSky() const { return (flags & OPEN_SKY) != 0; }
    bool isRenderScan() const { return (flags & RENDER_SCAN) != 0; }
    bool is2DForced() const { return (flags & FORCE_2D) != 0; }
    bool isWetVolumeOn() const { return (flags & WET_VOLUME) != 0; }
    // Only the flag changes. The position is kept, so has3DInformation() can still be true and
    // resetForce2D() restores the earlier state.
    void force2D() { flags |= FORCE_2D; }
    void resetForce2D() { flags &= ~uint32_t(FORCE_2D); }
    void enableWetVolume() { flags |= WET_VOLUME; }
    void disableWetVolume() { flags &= ~uint32_t(WET_VOLUME); }
    void setConeData(float innerDegrees, float outerDegrees, uint8_t outOfConeVolume)
    {
        cone.setConeData(innerDegrees, outerDegrees, outOfConeVolume);
    }
    void resetConeData() { cone.reset(); }
    // A NaN coordinate counts as set.
    bool has3DInformation() const { return !(position.x == 0.0f && position.y == 0.0f && position.z == 0.0f); }

    uint32_t flags;
    uint8_t singleSpeaker;
    // 16 bits hold rates up to 65535, enough for the default 48000.
    uint16_t sampleRate;
    float pitchFactor;
    uint8_t numChannels;
    float volume1;
    float volume2;
    float falloffFactor;
    D3DXVECTOR3 position;
    float pluginValues1[3];
    float pluginValues2[3];
    float minDistance;
    float maxDistance;
    sSoundCone cone;
    uint8_t pluginBytes[12];
    uint8_t soundGroup;
    ePriority priority;
    // The number of passes wanted; 0 stands for endless looping.
    uint8_t loops;
    // Passes still to go, counted down by iSoundSource::decCurrentLoop(). The source's constructor
    // and init() set it equal to loops.
    uint8_t currentLoop;
    // Milliseconds; the 16 bits limit a fade to about 65 seconds.
    uint16_t fadeInTime;
    uint8_t pitchVariation;
    uint32_t sampleLength;
};

// Couples the parameters with state flags, names and up to three views of memory: the playable
// data, the whole file and a companion's bytes. The setters mostly just record; a clip's update()
// looks at the change marks and acts on them.
class KEL_API iSoundSource
{
public:
    // All states share one word. Some bits exclude each other, such as the three header formats,
    // and the setters keep that rule, so change the bits through them.
    enum eStateFlags : uint32_t
    {
        OWNS_DATA = 1u << 0,
        // A clip sets this in open() and takes it away again in close().
        STREAM = 1u << 1,
        SOUND_51 = 1u << 2,
        // Raised by the volume setters and lowered by the clip once it has passed the volume on
        // and ducking is complete.
        VOLUME_CHANGED = 1u << 3,
        PARAMS_CHANGED = 1u << 4,
        WAIT_ON_PRIORITY = 1u << 5,
        PLAYED_ONCE = 1u << 6,
        WAV_HEADER = 1u << 7,
        // Counts only together with WAV_HEADER; see isADPCMCompressed().
        ADPCM = 1u << 8,
        OGG_HEADER = 1u << 9,
        MP3_HEADER = 1u << 10,
        STREAM_REQUESTED = 1u << 11,
        CUSTOM = 1u << 12,
        STEREO_3D = 1u << 13,
        SUBWOOFER_3D = 1u << 14,
    };

    iSoundSource() = default;
    explicit iSoundSource(const sSoundParams& params);
    // The copy shares the bytes but never owns them.
    iSoundSource(const iSoundSource& other);
    iSoundSource& operator=(const iSoundSource& other);
    ~iSoundSource();

    void init(const sSoundParams& params);
    void reset();
    // Replaces the whole parameter set but leaves data, names and playing state. Pass changed as
    // true for a playing sound, so that the clip hands the new values to its channel.
    void setSoundParams(const sSoundParams& params, bool changed);
    // Writing through this reference raises no change mark; call setParamChanged() or
    // setVolChanged() afterwards if a playing clip is to notice.
    sSoundParams& getSoundParams() { return mParams; }
    const sSoundParams& getSoundParams() const { return mParams; }

    // --- Data ---
    void setData(const uint8_t* data, uint32_t size);
    // Companion bytes are borrowed in every case: they are never copied or freed here, so the
    // caller keeps them alive.
    void setCompanionData(const uint8_t* data, uint32_t size);
    // Copies the bytes into memory of the source's own.
    void setDataExclusive(const uint8_t* data, uint32_t size);
    // Gives the playable part, which is the whole file until setPayload() narrows it.
    const uint8_t* getData(uint32_t& size) const
    {
        size = mDataSize;
        return mData;
    }
    const uint8_t* getCompanionData(uint32_t& size) const
    {
        size = mCompanionSize;
        return mCompanionData;
    }
    // A pointer with size 0 does not count as data, nor does a size without a pointer.
    bool hasData() const { return mData != nullptr && mDataSize != 0; }
    // The whole file as setData or setDataExclusive took it: the data pointer
    // moves to a WAV's payload when it plays, and a second play reads the
    // header again from here.
    const uint8_t* getFileData(uint32_t& size) const
    {
        size = mFileSize;
        return mFileData;
    }
    // Points the data at a part of the file (a WAV's payload), keeping the file.
    void setPayload(const uint8_t* data, uint32_t size)
    {
        // For a 1044-byte file whose payload starts at byte 44, this takes file + 44 and 1000;
        // getData() then reports 1000 bytes and getFileData() still 1044.
        mData = data;
        mDataSize = size;
    }
    bool ownsData() const { return test(OWNS_DATA); }

    // --- Playing state ---
    void setPlaying();
    void setStopped()
    {
        // An extra stop at 0 is ignored; decrementing would wrap to 65535 and the source would
        // seem to be playing.
        if (mPlayingCounter)
            --mPlayingCounter;
    }
    // One source can play several times at once, so it is stopped only when each setPlaying() has
    // had its setStopped().
    bool isStopped() const { return mPlayingCounter == 0; }
    unsigned getPlayingCounter() const { return mPlayingCounter; }
    // Stays true after the sound stops; reset() clears it.
    bool hasPlayedOnce() const { return test(PLAYED_ONCE); }

    // --- Format ---
    void setWAVHeader(bool adpcm);
    // Formats exclude each other, and ADPCM goes along with WAV because it only qualifies that
    // format.
    void setOGGHeader() { mStateFlags = (mStateFlags & ~uint32_t(WAV_HEADER | ADPCM | MP3_HEADER)) | OGG_HEADER; }
    void setMP3Header() { mStateFlags = (mStateFlags & ~uint32_t(WAV_HEADER | ADPCM | OGG_HEADER)) | MP3_HEADER; }
    void resetWAVHeader() { clear(WAV_HEADER | ADPCM); }
    void resetOGGHeader() { clear(OGG_HEADER); }
    // Needed where the bytes change to an unknown format; setData() leaves the old format marks
    // standing.
    void resetFormats() { clear(WAV_HEADER | ADPCM | OGG_HEADER | MP3_HEADER); }
    bool hasWAVHeader() const { return test(WAV_HEADER); }
    bool hasOGGHeader() const { return test(OGG_HEADER); }
    bool hasMP3Header() const { return test(MP3_HEADER); }
    // Both bits are tested one by one because test() is satisfied by either of them.
    bool isADPCMCompressed() const { return test(WAV_HEADER) && test(ADPCM); }
    bool isAnyKnownFormat() const { return (mStateFlags & (WAV_HEADER | OGG_HEADER | MP3_HEADER)) != 0; }

    // --- Kind ---
    void set51Sound() { mStateFlags = (mStateFlags & ~uint32_t(STEREO_3D | SUBWOOFER_3D)) | SOUND_51; }
    void set3DStereo();
    void set3DSubwoofer();
    void reset3DStereo() { clear(STEREO_3D); }
    void reset3DSubwoofer() { clear(SUBWOOFER_3D); }
    // Not true together with the 3D stereo or subwoofer mark: set51Sound() clears those two, and
    // each of them clears this one. Stereo and subwoofer may be set side by side.
    bool is51Sound() const { return test(SOUND_51); }
    bool is3DStereo() const { return test(STEREO_3D); }
    bool is3DSubwoofer() const { return test(SUBWOOFER_3D); }
    void setStream() { mStateFlags |= STREAM; }
    void resetStream() { clear(STREAM); }
    bool isStream() const { return test(STREAM); }
    void setStreamRequested() { mStateFlags |= STREAM_REQUESTED; }
    void resetStreamRequested() { clear(STREAM_REQUESTED); }
    bool isStreamRequested() const { return test(STREAM_REQUESTED); }
    // No setter takes this mark back; it lasts until reset(), init() or an assignment replaces the
    // flags.
    void setPriorityWait() { mStateFlags |= WAIT_ON_PRIORITY; }
    bool isPriorityWait() const { return test(WAIT_ON_PRIORITY); }
    void setVolChanged() { mStateFlags |= VOLUME_CHANGED; }
    void resetVolChanged() { clear(VOLUME_CHANGED); }
    bool isVolChanged() const { return test(VOLUME_CHANGED); }
    void setParamChanged() { mStateFlags |= PARAMS_CHANGED; }
    // The clip calls this right after handing the parameters to its channel, so one change is
    // applied once.
    void resetParamChanged() { clear(PARAMS_CHANGED); }
    bool isParamChanged() const { return test(PARAMS_CHANGED); }
    void setCustomFlag() { mStateFlags |= CUSTOM; }
    void resetCustomFlag() { clear(CUSTOM); }
    bool isCustomFlagSet() const { return test(CUSTOM); }
    uint32_t getStateFlags() const { return mStateFlags; }

    // --- Parameter flags ---
    void force2D() { mParams.force2D(); }
    void resetForce2D() { mParams.resetForce2D(); }
    bool is2DForced() const { return mParams.is2DForced(); }
    void enableWetVolume() { mParams.enableWetVolume(); }
    void disableWetVolume() { mParams.disableWetVolume(); }
    bool isWetVolumeOn() const { return mParams.isWetVolumeOn(); }
    void setPlayOnPause() { mParams.flags |= sSoundParams::PLAY_ON_PAUSE; }
    bool playOnPause() const { return mParams.playOnPause(); }
    bool hasDuckingRequested() const { return mParams.hasDuckingRequested(); }
    void setLocalDucking() { mParams.flags |= sSoundParams::LOCAL_DUCKING; }
    void resetLocalDucking() { mParams.flags &= ~uint32_t(sSoundParams::LOCAL_DUCKING); }
    bool isLocalDuckingOn() const { return mParams.isLocalDuckingOn(); }
    void setDuckingLowPass() { mParams.flags |= sSoundParams::DUCKING_LOWPASS; }
    void resetDuckingLowPass() { mParams.flags &= ~uint32_t(sSoundParams::DUCKING_LOWPASS); }
    bool isDuckingLowPassOn() const { return mParams.isDuckingLowPassOn(); }
    void setLowPassFiltering() { mParams.flags |= sSoundParams::LOWPASS_FILTERING; }
    void resetLowPassFiltering() { mParams.flags &= ~uint32_t(sSoundParams::LOWPASS_FILTERING); }
    bool useLowPassFiltering() const { return mParams.useLowPassFiltering(); }
    bool isOpenSky() const { return mParams.isOpenSky(); }

    // --- Single speaker: each drops the position, so the sound plays in 2D ---
    void setFrontLeftOnly() { setSingleSpeaker(sSoundParams::FRONT_LEFT); }
    void setFrontRightOnly() { setSingleSpeaker(sSoundParams::FRONT_RIGHT); }
    void setCenterOnly() { setSingleSpeaker(sSoundParams::CENTER); }
    void setLFEOnly() { setSingleSpeaker(sSoundParams::LFE); }
    void setRearLeftOnly() { setSingleSpeaker(sSoundParams::REAR_LEFT); }
    void setRearRightOnly() { setSingleSpeaker(sSoundParams::REAR_RIGHT); }
    // Each query looks at its own bit. After setFrontLeftOnly() and setRearRightOnly() the field
    // holds 1 | 32 = 33, and both queries are true.
    bool isFrontLeftOnly() const { return (mParams.singleSpeaker & sSoundParams::FRONT_LEFT) != 0; }
    bool isFrontRightOnly() const { return (mParams.singleSpeaker & sSoundParams::FRONT_RIGHT) != 0; }
    bool isCenterOnly() const { return (mParams.singleSpeaker & sSoundParams::CENTER) != 0; }
    bool isLFEOnly() const { return (mParams.singleSpeaker & sSoundParams::LFE) != 0; }
    bool isRearLeftOnly() const { return (mParams.singleSpeaker & sSoundParams::REAR_LEFT) != 0; }
    bool isRearRightOnly() const { return (mParams.singleSpeaker & sSoundParams::REAR_RIGHT) != 0; }
    bool isSingleSpeaker() const { return mParams.singleSpeaker != 0; }

    // --- 3D ---
    bool has3DInformation() const { return mParams.has3DInformation(); }
    // Raises no change mark, unlike the volume setters. A position of exactly (0, 0, 0) means that
    // the sound has no 3D information.
    void setPosition(const D3DXVECTOR3& position) { mParams.position = position; }
    const D3DXVECTOR3& getPosition() const { return mParams.position; }

    // --- Volumes ---
    void setVolume1(float volume)
    {
        // The value is stored unclamped, and the mark makes the clip call updateVolume() on its
        // channel at a later update.
        mParams.volume1 = volume;
        setVolChanged();
    }
    void setVolume2(float volume)
    {
        mParams.volume2 = volume;
        setVolChanged();
    }
    float getVolume1() const { return mParams.volume1; }
    float getVolume2() const { return mParams.volume2; }

    // --- Loops ---
    unsigned getLoop() const { return mParams.loops; }
    unsigned getCurrentLoop() const { return mParams.currentLoop; }
    // True only for endless looping; a sound with three passes is not looping in this sense.
    bool isLooping() const { return mParams.loops == 0; }
    void decCurrentLoop()
    {
        // With loops = 3 the count runs 3, 2, 1, 0 and stays at 0. An endless sound is left
        // untouched, and the zero check keeps the byte from wrapping to 255.
        if (mParams.loops != 0 && mParams.currentLoop != 0)
            --mParams.currentLoop;
    }

    // --- Plain fields ---
    void setNumChannels(uint8_t channels) { mParams.numChannels = channels; }
    unsigned getNumChannels() const { return mParams.numChannels; }
    // The rate has to fit 16 bits: 48000 does, while 96000 would arrive as 30464.
    void setSamplerate(uint16_t rate) { mParams.sampleRate = rate; }
    unsigned getSamplerate() const { return mParams.sampleRate; }
    void setPitchFactor(float factor) { mParams.pitchFactor = factor; }
    float getPitchFactor() const { return mParams.pitchFactor; }
    void setPitchVariation(uint8_t variation) { mParams.pitchVariation = variation; }
    unsigned getPitchVariation() const { return mParams.pitchVariation; }
    // The clip passes this to its channel when play() really starts the sound.
    unsigned getFadeInTimeMS() const { return mParams.fadeInTime; }
    void setSampleLengthMS(uint32_t milliseconds) { mParams.sampleLength = milliseconds; }
    uint32_t getSampleLengthMS() const { return mParams.sampleLength; }
    // A clip sets this back to 0 each time it starts.
    void setCurrentTimeMS(uint32_t milliseconds) { mCurrentTime = milliseconds; }
    uint32_t getCurrentTimeMS() const { return mCurrentTime; }
    void setUniqueID(uint32_t id) { mUniqueId = id; }
    uint32_t getUniqueID() const { return mUniqueId; }
    unsigned getSoundGroup() const { return mParams.soundGroup; }
    ePriority getBasePriority() const { return mParams.priority; }
    float getMinDistance() const { return mParams.minDistance; }
    float getMaxDistance() const { return mParams.maxDistance; }
    void setResourceManagerID(uint32_t id) { mResourceManagerId = id; }
    uint32_t getResourceManagerID() const { return mResourceManagerId; }
    void setResourceManagerCompanionID(uint32_t id) { mCompanionId = id; }
    uint32_t getResourceManagerCompanionID() const { return mCompanionId; }
    void setResourceProfileID(uint32_t id) { mProfileId = id; }
    uint32_t getResourceProfileID() const { return mProfileId; }
    void setResourceName(const String& name) { mResourceName = name; }
    const String& getResourceName() const { return mResourceName; }
    void setFallbackName(const String& name) { mFallbackName = name; }
    const String& getFallbackName() const { return mFallbackName; }
    void resetFallbackName() { mFallbackName.clear(); }
    // Set this before set3DStereo() or set3DSubwoofer(), which do nothing while it is empty.
    // Changing the name later does not withdraw their marks.
    void setCompanionName(const String& name) { mCompanionName = name; }
    const String& getCompanionName() const { return mCompanionName; }

private:
    // True when at least one of the given bits is set, not when all are.
    bool test(uint32_t bits) const { return (mStateFlags & bits) != 0; }
    void clear(uint32_t bits) { mStateFlags &= ~bits; }
    void setSingleSpeaker(uint8_t bit);
    // Frees the owned copy, nulls the data pointers that lead into it and clears OWNS_DATA.
    // Without an owned copy, borrowed pointers stay as they are.
    void releaseOwnedData();
    // Overwrites mOwnedData without freeing it, so a target that may own bytes must call
    // releaseOwnedData() first, as assignment does.
    void copyFrom(const iSoundSource& other);

    uint32_t mStateFlags = 0;
    // The number of plays in progress, not a yes or no; it is held within 0 to 65535.
    uint16_t mPlayingCounter = 0;
    uint32_t mCurrentTime = 0;
    // May point to borrowed memory, to the start of the owned copy or into its middle, so it must
    // never be the pointer that is freed.
    const uint8_t* mData = nullptr;
    uint32_t mDataSize = 0;
    const uint8_t* mCompanionData = nullptr;
    uint32_t mCompanionSize = 0;
    uint32_t mResourceManagerId = 0;
    uint32_t mCompanionId = 0;
    uint32_t mProfileId = 0;
    uint32_t mUniqueId = 0;
    sSoundParams mParams;
    String mResourceName;
    String mFallbackName;
    String mCompanionName;
    // The start of the whole file, unmoved by setPayload(), so the header can be read again.
    const uint8_t* mFileData = nullptr;
    uint32_t mFileSize = 0;
    // Where the owned copy starts: the data pointer may move into it (a WAV's payload).
    uint8_t* mOwnedData = nullptr;
    // Means something only while mOwnedData is set; it marks the end of the range in which
    // releaseOwnedData() looks for mData.
    uint32_t mOwnedSize = 0;
};

} // namespace Kel
