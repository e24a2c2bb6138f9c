/*
 * Keeps a sound's parameters, its state flags and the pointers to its bytes. setData() borrows the
 * caller's memory, while setDataExclusive() makes a copy that releaseOwnedData() frees; the
 * destructor, assignment, reset() and the next exclusive copy go through that method. Copying a
 * source shares the pointers without ownership, so the copy may read them only as long as the
 * owner keeps the bytes. Setters for marks that exclude each other clear the rival bits before
 * setting their own.
 */
#include "soundSource.h"

#include "MemMgr.h"

#include <cstring>

namespace Kel {

// --- sSoundCone ----------------------------------------------------------------

void sSoundCone::reset()
{
    innerAngle = 255;
    outerAngle = 255;
    outOfConeVolume = 100;
}

void sSoundCone::setConeData(float innerDegrees, float outerDegrees, uint8_t outOfConeVolume_)
{
    setInnerAngle(innerDegrees);
    setOuterAngle(outerDegrees);
    outOfConeVolume = outOfConeVolume_;
}

uint8_t sSoundCone::toByte(float degrees)
{
    // The factor is about 255/360, so a full circle spans the byte: 90 degrees give 63.75, stored
    // as 63.
    const float scaled = degrees * 0.7083333f;
    // Converting a float outside 0..255 to a byte is undefined; a NaN gives 0.
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return uint8_t(scaled);
}

// --- sSoundParams --------------------------------------------------------------

void sSoundParams::reset()
{
    flags = DEFAULT_FLAGS;
    singleSpeaker = 0;
    sampleRate = 48000;
    pitchFactor = 1.0f;
    numChannels = 2;
    volume1 = 1.0f;
    volume2 = 0.75f;
    falloffFactor = 1.0f;
    position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    for (float& value : pluginValues1)
        value = 0.0f;
    pluginValues2[0] = 0.0f;
    pluginValues2[1] = 1.0f;
    pluginValues2[2] = 0.0f;
    minDistance = 5.0f;
    maxDistance = 25.0f;
    cone.reset();
    std::memset(pluginBytes, 0, sizeof pluginBytes);
    soundGroup = 0;
    priority = ePriority(13);
    // One pass; 0 would mean looping without end, as isLooping() reads it.
    loops = 1;
    currentLoop = 1;
    fadeInTime = 50;
    pitchVariation = 0;
    sampleLength = 0;
}

// --- iSoundSource --------------------------------------------------------------

iSoundSource::iSoundSource(const sSoundParams& params) : mParams(params)
{
    // The countdown starts at the requested number of loops, whatever currentLoop the caller's
    // parameters carried.
    mParams.currentLoop = mParams.loops;
}

iSoundSource::iSoundSource(const iSoundSource& other)
{
    copyFrom(other);
}

iSoundSource& iSoundSource::operator=(const iSoundSource& other)
{
    if (this != &other) {
        // The owned block is freed before copyFrom() overwrites mOwnedData, the pointer needed to
        // free it.
        releaseOwnedData();
        copyFrom(other);
    }
    return *this;
}

iSoundSource::~iSoundSource()
{
    releaseOwnedData();
}

void iSoundSource::copyFrom(const iSoundSource& other)
{
    // With the ownership bit cleared here and mOwnedData null below, the block is freed once, by
    // the source that allocated it.
    mStateFlags = other.mStateFlags & ~uint32_t(OWNS_DATA);
    mPlayingCounter = other.mPlayingCounter;
    mCurrentTime = other.mCurrentTime;
    mData = other.mData;
    mDataSize = other.mDataSize;
    mFileData = other.mFileData;
    mFileSize = other.mFileSize;
    mCompanionData = other.mCompanionData;
    mCompanionSize = other.mCompanionSize;
    mResourceManagerId = other.mResourceManagerId;
    mCompanionId = other.mCompanionId;
    mProfileId = other.mProfileId;
    mUniqueId = other.mUniqueId;
    mParams = other.mParams;
    mResourceName = other.mResourceName;
    mFallbackName = other.mFallbackName;
    mCompanionName = other.mCompanionName;
    mOwnedData = nullptr;
}

void iSoundSource::init(const sSoundParams& params)
{
    // reset() also wipes names, IDs and data, so those have to be set after init().
    reset();
    mParams = params;
    mParams.currentLoop = mParams.loops;
}

void iSoundSource::reset()
{
    releaseOwnedData();
    mStateFlags = 0;
    mPlayingCounter = 0;
    mCurrentTime = 0;
    mData = nullptr;
    mDataSize = 0;
    mFileData = nullptr;
    mFileSize = 0;
    mCompanionData = nullptr;
    mCompanionSize = 0;
    mResourceManagerId = 0;
    mCompanionId = 0;
    mProfileId = 0;
    mUniqueId = 0;
    mParams.reset();
    mResourceName.clear();
    mFallbackName.clear();
    mCompanionName.clear();
}

void iSoundSource::setSoundParams(const sSoundParams& params, bool changed)
{
    // currentLoop is taken over as given, whereas init() restarts it from loops.
    mParams = params;
    if (changed)
        setParamChanged();
}

void iSoundSource::releaseOwnedData()
{
    // The range test includes the end of the copy, so an empty payload just behind the last byte
    // is dropped too. Pointers that a later setData() aimed at other memory are kept.
    if (mOwnedData) {
        // The data pointer may point into the copy (a WAV's payload): drop it too.
        if (mData >= mOwnedData && mData <= mOwnedData + mOwnedSize) {
            mData = nullptr;
            mDataSize = 0;
        }
        if (mFileData == mOwnedData) {
            mFileData = nullptr;
            mFileSize = 0;
        }
        MemMgr::std_free(mOwnedData, 0);
        mOwnedData = nullptr;
        mOwnedSize = 0;
    }
    clear(OWNS_DATA);
}

void iSoundSource::setData(const uint8_t* data, uint32_t size)
{
    // The bytes are borrowed: the caller keeps them alive. A copy owned from before stays
    // allocated until releaseOwnedData() runs.
    mData = mFileData = data;
    mDataSize = mFileSize = size;
}

void iSoundSource::setCompanionData(const uint8_t* data, uint32_t size)
{
    mCompanionData = data;
    mCompanionSize = size;
}

void iSoundSource::setDataExclusive(const uint8_t* data, uint32_t size)
{
    // The old copy is freed first, so data must not point into it.
    releaseOwnedData();
    mData = mFileData = nullptr;
    mDataSize = mFileSize = 0;
    if (!data || !size)
        return;
    auto* copy = static_cast<uint8_t*>(MemMgr::std_alloc(size, 0));
    if (!copy)
        return;
    std::memcpy(copy, data, size);
    mOwnedData = copy;
    mOwnedSize = size;
    mData = mFileData = copy;
    mDataSize = mFileSize = size;
    mStateFlags |= OWNS_DATA;
}

void iSoundSource::setPlaying()
{
    // Stopping at 65535 keeps the counter from wrapping to 0, which isStopped() would take for
    // silence.
    if (mPlayingCounter != 0xFFFF)
        ++mPlayingCounter;
    mStateFlags |= PLAYED_ONCE;
}

void iSoundSource::setWAVHeader(bool adpcm)
{
    // ADPCM is cleared as well, so a plain WAV set after a compressed one does not inherit the
    // mark.
    mStateFlags &= ~uint32_t(OGG_HEADER | MP3_HEADER | ADPCM);
    mStateFlags |= WAV_HEADER;
    if (adpcm)
        mStateFlags |= ADPCM;
}

void iSoundSource::set3DStereo()
{
    // Without a companion name the call is ignored and an existing 5.1 mark stays.
    if (mCompanionName.empty())
        return;
    mStateFlags = (mStateFlags & ~uint32_t(SOUND_51)) | STEREO_3D;
}

void iSoundSource::set3DSubwoofer()
{
    // Forcing 2D also rules this out, a condition that set3DStereo() does not have.
    if (mCompanionName.empty() || is2DForced())
        return;
    mStateFlags = (mStateFlags & ~uint32_t(SOUND_51)) | SUBWOOFER_3D;
}

void iSoundSource::setSingleSpeaker(uint8_t bit)
{
    // The bit is added to those already set, and the zero position makes has3DInformation() false.
    mParams.singleSpeaker |= bit;
    mParams.position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

} // namespace Kel
