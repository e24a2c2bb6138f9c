// The play request: format detection, refusals, voice stealing, the wait list
// and handing the sound to a channel, an Ogg Vorbis stream or a 3D source.
#include "soundSystem.h"

#include "oggStream.h"
#include "sound3DStereo.h"
#include "soundChannel.h"
#include "soundLog.h"
#include "soundSource.h"
#include "soundSubwoofer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kel {

namespace {

// Builds the number lowest byte first, whatever the host's byte order or the pointer's alignment.
// Each byte is widened before its shift, as 0x80 shifted by 24 would not fit a signed int. The
// caller must have checked that four bytes are there.
uint32_t readU32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Two bytes, lowest first: 44 AC (hex) gives 0xAC44, which is 44100.
uint16_t readU16(const uint8_t* bytes)
{
    return uint16_t(bytes[0] | bytes[1] << 8);
}

// Forced to 2D, multichannel or without a place, a sound plays on a 2D/5.1 channel.
bool takes3DVoice(const iSoundSource& source)
{
    return !source.is2DForced() && !source.is51Sound() && source.has3DInformation();
}

// A first guess from the name, needed because playWork asks for the Ogg flag before the data has
// been checked. Another extension leaves the flags as they were.
void formatFromName(iSoundSource& source)
{
    const String& name = source.getResourceName();
    if (name.match("*.ogg", false))
        source.setOGGHeader();
    else if (name.match("*.wav", false))
        source.setWAVHeader(false);
    else if (name.match("*.mp3", false))
        source.setMP3Header();
}

} // namespace

// Turns playWork's result into a bool. False covers a sound put on the wait list as well as a
// refused one, so after false the system may still hold the pointer.
bool iSoundSystem::play(iSoundSource* source)
{
    if (!mInited || !source)
        return false;
    if (mPaused && !source->playOnPause()) {
        soundLog(1, "iSoundSystem::play(): soundsystem is paused, sound '%s' will not be played.\n",
                 source->getResourceName().c_str());
        return false;
    }
    const eSoundPlayReturn result = playWork(source);
    if (result == SOUNDPLAY_WAITLIST) {
        soundLog(2, "iSoundSystem::play(): sound '%s' set on waitlist.\n", source->getResourceName().c_str());
        return false;
    }
    if (result == SOUNDPLAY_PLAYING) {
        if (source->is3DStereo())
            soundLog(1, "iSoundSystem::play(): playing sounds '%s' & '%s'\n", source->getResourceName().c_str(),
                     source->getCompanionName().c_str());
        else
            soundLog(1, "iSoundSystem::play(): playing sound '%s'\n", source->getResourceName().c_str());
        return true;
    }
    // The fallback is for a source without data, not for one refused for want of a voice. Its name
    // becomes the resource name before the recursion, so the retry cannot come back here with the
    // same fallback.
    const String fallback = source->getFallbackName();
    if (!fallback.empty() && fallback != source->getResourceName() && !source->hasData()) {
        soundLog(2, "iSoundSystem::play(): try fallback sound '%s'!\n", fallback.c_str());
        source->setResourceName(fallback);
        source->resetFallbackName();
        return play(source);
    }
    return false;
}

// Checks the request, finds voices and only then starts the sound. The order matters: the format
// and speaker checks settle how many voices are needed, checkPriority works with that count, and
// ducking is counted once the channels are in use.
eSoundPlayReturn iSoundSystem::playWork(iSoundSource* source)
{
    if (!mInited || !source)
        return SOUNDPLAY_FAILED;
    formatFromName(*source);

    for (iSoundChannel* channel : mChannelsInUse) {
        if (channel && channel->getUniqueID() == source->getUniqueID()) {
            soundLog(3, "iSoundSystem::play(): sound source ID #%d is already in use!\n", int(source->getUniqueID()));
            return SOUNDPLAY_FAILED;
        }
    }

    // A plain sound needs 1 voice, 3D stereo 2, and 3D stereo with a subwoofer 3 on a multichannel
    // setup. A subwoofer sound that is not stereo needs 2; without multichannel output its flag is
    // dropped and it plays as a plain sound with 1.
    unsigned voicesNeeded = 1;
    if (!source->is51Sound()) {
        // An Ogg file with more than two channels becomes a 5.1 sound here, so the refusals below
        // apply to it too. The call also stores the channel count in the source, where
        // checkSoundfileAndPlay reads it later.
        if (source->hasOGGHeader() && getNumChannels_Vorbis(source) > 2)
            source->set51Sound();
        if (source->is3DStereo())
            voicesNeeded = source->is3DSubwoofer() && mParams.multichannel ? 3 : 2;
        else if (source->is3DSubwoofer()) {
            if (mParams.multichannel)
                voicesNeeded = 2;
            else
                source->reset3DSubwoofer();
        }
    }
    if (source->is51Sound()) {
        if (!mParams.multichannel) {
            soundLog(3, "iSoundSystem::play(): multichannel file '%s' does not work on '%s' speaker settings!\n",
                     source->getResourceName().c_str(), getCurrent3DCapsDesc().c_str());
            return SOUNDPLAY_FAILED;
        }
        if (source->is3DStereo()) {
            soundLog(3, "iSoundSystem::play(): impossible to play file '%s' as 3D stereo soundsource!\n",
                     source->getResourceName().c_str());
            return SOUNDPLAY_FAILED;
        }
        if (source->is3DSubwoofer()) {
            soundLog(3, "iSoundSystem::play(): impossible to play file '%s' as 3D subwoofer soundsource!\n",
                     source->getResourceName().c_str());
            return SOUNDPLAY_FAILED;
        }
    }
    if (source->isSingleSpeaker() && !mParams.multichannel) {
        soundLog(3, "iSoundSystem::play(): single-speaker file '%s' does not work on '%s' speaker settings!\n",
                 source->getResourceName().c_str(), getCurrent3DCapsDesc().c_str());
        return SOUNDPLAY_FAILED;
    }

    std::vector<unsigned> stolen;
    if (!checkPriority(voicesNeeded, stolen, source)) {
        if (!source->isPriorityWait())
            return SOUNDPLAY_FAILED;
        // The list keeps one entry per unique ID: a repeated request replaces the pointer in place
        // and keeps its position. These are bare pointers, so a waiting source must stay alive
        // until it has started or been stopped.
        auto same = std::find_if(mWaitList.begin(), mWaitList.end(), [source](const iSoundSource* waiting) {
            return waiting->getUniqueID() == source->getUniqueID();
        });
        if (same != mWaitList.end()) {
            *same = source;
        } else {
            mWaitList.push_back(source);
            soundLog(2, "iSoundSystem::play(): soundsource #%d is on waitlist.\n", int(source->getUniqueID()));
        }
        return SOUNDPLAY_WAITLIST;
    }

    // Swaps each stolen voice with the spare of a free crossfade slot. The spare joins the free 3D
    // voices for the new sound, while the victim moves into the slot and fades out over 400 ms, so
    // the new sound need not wait for the old one to end.
    if (!stolen.empty() && mCrossfadeChannels.size() >= stolen.size()) {
        for (unsigned id : stolen) {
            const unsigned slot = getFreeCrossfadeChannel();
            if (slot == 0 || !mCrossfadeChannels[slot - 1])
                continue;
            iSoundChannel* victim = getChannel(id);
            if (!victim)
                continue;
            // Must come before the next line overwrites the slot, or the spare channel would be
            // lost.
            mFree3DVoices.push_back(mCrossfadeChannels[slot - 1]);
            mCrossfadeChannels[slot - 1] = victim;
            if (victim->isPlaying())
                stop(victim->getSoundSource(), 400);
        }
    }

    if (!checkSoundfileAndPlay(source, false))
        return SOUNDPLAY_FAILED;
    if (source->is51Sound()) {
        const sSoundParams& params = source->getSoundParams();
        setSpeakerSettings(source->getUniqueID(), params.isFrontSpeakersOn(), params.isRearSpeakersOn(),
                           params.isCenterLFEOn());
    }
    mLatestPlaying = source->getResourceName();
    if (source->hasDuckingRequested()) {
        // Counted per voice: each voice of a 3D stereo or subwoofer source
        // lowers the counter when it stops, so counting the sound once would
        // end the ducking that other sounds still ask for.
        unsigned voices = 0;
        for (const iSoundChannel* channel : mChannelsInUse)
            if (channel && channel->hasDuckingRequested() && channel->getUniqueID() == source->getUniqueID())
                ++voices;
        for (unsigned i = 0; i < std::max(voices, 1u); ++i) {
            ++mDuckingCounter;
            soundLog(1, "iSoundSystem::playWork(): duckingcounter++\n");
        }
    }
    updateDucking();
    return SOUNDPLAY_PLAYING;
}

// Decides whether the source can have its 3D voices and, if they must be taken from others, lists
// those channels in stolenIds. Nothing is stopped here; playWork makes the swap. With enough free
// voices the list is left as it is.
bool iSoundSystem::checkPriority(unsigned voicesNeeded, std::vector<unsigned>& stolenIds, iSoundSource* source)
{
    if (!source)
        return false;
    // A request that will not take a 3D voice must neither wait for one nor
    // take one from a playing sound.
    const bool needs3D = takes3DVoice(*source);
    if (!needs3D || mFree3DVoices.size() >= voicesNeeded)
        return true;
    D3DXVECTOR3 listener, at, up;
    getListener(listener, at, up);
    const D3DXVECTOR3& position = source->getPosition();
    const D3DXVECTOR3 toListener = position - listener;
    const float listenerDistance = std::sqrt(D3DXVec3Dot(&toListener, &toListener));

    std::vector<iSoundChannel*> lower, farther;
    for (iSoundChannel* channel : mChannelsInUse) {
        // A channel in a crossfade slot is already giving way to an earlier request, so it is not
        // a candidate again.
        if (!channel || !channel->is3DChannel() || !channel->isPlaying() || isCrossfadeChannel(channel))
            continue;
        // A higher number means a less important sound: a channel of priority 5 gives way to a
        // source of base priority 3.
        if (channel->getPriority() > source->getBasePriority()) {
            lower.push_back(channel);
        } else if (channel->getPriority() == source->getBasePriority() && channel->isChannelInited()) {
            const iSoundSource* other = channel->getSoundSource();
            if (!other->has3DInformation())
                continue;
            const D3DXVECTOR3 between = other->getPosition() - position;
            if (std::sqrt(D3DXVec3Dot(&between, &between)) > listenerDistance)
                farther.push_back(channel);
        }
    }
    // All or nothing: a refused request adds no ID, so no sound is cut off for one that cannot
    // play.
    if (lower.size() + farther.size() < voicesNeeded) {
        soundLog(3, "iSoundSystem::checkPriority(): not enough 3D channels found for #%d ('%s')!\n",
                 int(source->getUniqueID()), source->getResourceName().c_str());
        return false;
    }
    unsigned taken = 0;
    // Lower priorities go first, in channel order, and equal ones fill what is still missing. With
    // 3 voices needed, 2 channels in lower and 4 in farther, both of the first and one of the
    // second are taken.
    for (iSoundChannel* channel : lower) {
        if (taken == voicesNeeded)
            break;
        stolenIds.push_back(channel->getChannel());
        ++taken;
        soundLog(2, "iSoundSystem::checkPriority(): '%s' steals 3D channel #%d from '%s' (lower priority)\n",
                 source->getResourceName().c_str(), int(channel->getChannel()), channel->getResourceName().c_str());
    }
    for (iSoundChannel* channel : farther) {
        if (taken == voicesNeeded)
            break;
        stolenIds.push_back(channel->getChannel());
        ++taken;
        soundLog(2,
                 "iSoundSystem::checkPriority(): '%s' steals 3D channel #%d from '%s' (equal priority, but higher "
                 "distance)\n",
                 source->getResourceName().c_str(), int(channel->getChannel()), channel->getResourceName().c_str());
    }
    return true;
}

// Gives a slot number counted from 1, so that 0 can mean none; the caller subtracts 1 to index the
// list. A slot is free when its channel is there but not inited.
unsigned iSoundSystem::getFreeCrossfadeChannel()
{
    for (size_t i = 0; i < mCrossfadeChannels.size(); ++i) {
        const iSoundChannel* channel = mCrossfadeChannels[i];
        if (channel && !channel->isChannelInited())
            return unsigned(i + 1);
    }
    return 0;
}

bool iSoundSystem::checkSoundfileAndPlay(iSoundSource* source, bool quiet)
{
    if (!source || !source->hasData() || source->isStream())
        return false;
    checkSoundfile(source, true);
    bool played = false;
    if (source->hasOGGHeader()) {
        // Only a mono sound with a place goes to a 3D voice. force2D must come before the channel
        // is chosen, because takes3DVoice and want3D read the flag it sets.
        if (!source->has3DInformation() || source->getNumChannels() > 1)
            source->force2D();
        played = createAndPlayVorbis(source) != nullptr;
    } else if (source->is3DStereo()) {
        played = createAndPlay3DStereo(source) != nullptr;
    } else if (source->is3DSubwoofer()) {
        played = createAndPlay3DSubwoofer(source) != nullptr;
    } else if (source->hasWAVHeader()) {
        if (!source->has3DInformation() || source->getNumChannels() > 1)
            source->force2D();
        // The channel taken here must end up either in use or back in its pool; otherwise no later
        // sound could get it.
        const bool want3D = !source->is2DForced();
        if (iSoundChannel* channel = getFreeChannel(want3D)) {
            played = channel->init_play(source, source->getFadeInTimeMS());
            if (played)
                setChannelInUse(channel);
            else
                returnToPool(channel);
        }
    }
    if (!played && !quiet)
        soundLog(3, "iSoundSystem::checkSoundfileAndPlay(): unable to play file '%s'!\n",
                 source->getResourceName().c_str());
    return played;
}

// Sets the format flags from the content and, for a WAV, walks the chunks to find the sample
// format and the payload. With useDataChunk false the payload is left alone.
void iSoundSystem::checkSoundfile(iSoundSource* source, bool useDataChunk)
{
    if (!source)
        return;
    formatFromName(*source);
    // From the file's start, not the data pointer: a WAV that played before
    // points at its payload, and its header must be read again.
    uint32_t size = 0;
    const uint8_t* data = source->getFileData(size);
    if (!data || size == 0)
        return;
    const bool riffWave = size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
    // The signature beats the extension: data that starts with OggS under a .wav name loses the
    // WAV flag and plays as Ogg.
    if (!riffWave) {
        source->resetWAVHeader();
        if (size >= 4 && std::memcmp(data, "OggS", 4) == 0)
            source->setOGGHeader();
        else
            source->resetOGGHeader();
        return;
    }
    // Chunk lengths come from the file: every step is checked against the data's end.
    const uint8_t* payload = nullptr;
    uint32_t payloadSize = 0;
    // Skips RIFF, the size and WAVE, 12 bytes in all. A chunk has an 8-byte head, four bytes of
    // name and four of length. A 16-byte fmt chunk at 12 puts the next head at 12 + 8 + 16 = 36,
    // and if that is the data chunk, its payload begins at 44.
    size_t offset = 12;
    while (offset + 8 <= size) {
        const uint8_t* chunk = data + offset;
        const uint32_t length = readU32(chunk + 4);
        const uint8_t* body = chunk + 8;
        const size_t bodyRoom = size - offset - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && bodyRoom >= 16) {
            source->setNumChannels(body[2]);
            source->setSamplerate(readU16(body + 4));
            const uint16_t bits = readU16(body + 14);
            source->setWAVHeader(bits < 8);
        } else if (std::memcmp(chunk, "data", 4) == 0 && useDataChunk) {
            // A length past the end keeps only the bytes that are there.
            payload = body;
            payloadSize = uint32_t(length < bodyRoom ? length : bodyRoom);
        }
        offset += 8 + size_t(length);
    }
    if (payload)
        source->setPayload(payload, payloadSize);
}

// Marks the channel free and puts it in the pool of its kind. It must not stay in mChannelsInUse
// as well, or it could be given to a second sound while update still handles it for the first.
void iSoundSystem::returnToPool(iSoundChannel* channel)
{
    channel->resetChannelInited();
    (channel->isVoice3D() ? mFree3DVoices : mFree2D51Channels).push_back(channel);
}

// The new stream belongs to mVorbisStreams at once, so the caller must not delete it directly.
iSoundVorbis* iSoundSystem::createVorbisStream()
{
    if (!mInited)
        return nullptr;
    auto* stream = new iSoundVorbis(this);
    mVorbisStreams.push_back(stream);
    return stream;
}

iSoundVorbis* iSoundSystem::createAndPlayVorbis(iSoundSource* source)
{
    iSoundVorbis* stream = createVorbisStream();
    if (!stream || !source)
        return nullptr;
    const bool want3D = takes3DVoice(*source);
    iSoundChannel* channel = getFreeChannel(want3D);
    if (openVorbis(stream, source, channel) && stream->play())
        return stream;
    if (channel) {
        // openVorbis may have put the channel into use before play failed, or may have failed
        // earlier. The slot is cleared only if it holds this very channel, and before the channel
        // goes back to the pool.
        if (channelInUse(channel->getChannel()) == channel)
            mChannelsInUse[channel->getChannel()] = nullptr;
        returnToPool(channel);
    }
    destroyVorbis(stream, 0);
    return nullptr;
}

// On false the channel has not been put into use, and the caller has to return it. On success the
// stream is prefilled but not yet playing.
bool iSoundSystem::openVorbis(iSoundVorbis* stream, iSoundSource* source, iSoundChannel* channel)
{
    if (!stream || !source || !channel || !stream->open(source, channel))
        return false;
    setChannelInUse(channel);
    stream->prefill();
    return true;
}

iSound3DStereo* iSoundSystem::create3DStereo()
{
    if (!mInited)
        return nullptr;
    auto* object = new iSound3DStereo(this);
    m3DStereoSources.push_back(object);
    return object;
}

iSound3DStereo* iSoundSystem::createAndPlay3DStereo(iSoundSource* source)
{
    iSound3DStereo* object = create3DStereo();
    if (!object || !source)
        return nullptr;
    const bool want3D = takes3DVoice(*source);
    iSoundChannel* left = getFreeChannel(want3D);
    iSoundChannel* right = getFreeChannel(want3D);
    iSoundChannel* lfe = nullptr;
    // The LFE voice is optional here: with no 2D/5.1 channel free, the two main voices play
    // without it.
    if (source->is3DSubwoofer() && mParams.multichannel && !mFree2D51Channels.empty())
        lfe = getFreeChannel(false);
    // Channels go into use only after open and play have both worked, so a failure has no slot to
    // clear, unlike in createAndPlayVorbis.
    if (left && right && object->open(source, left, right, lfe, nullptr, nullptr, nullptr) && object->play()) {
        for (iSoundChannel* channel : {left, right, lfe})
            if (channel)
                setChannelInUse(channel);
        return object;
    }
    for (iSoundChannel* channel : {left, right, lfe})
        if (channel)
            returnToPool(channel);
    destroy3DStereo(object, 0);
    return nullptr;
}

iSound3DSubwoofer* iSoundSystem::create3DSubwoofer()
{
    if (!mInited)
        return nullptr;
    auto* object = new iSound3DSubwoofer(this);
    m3DSubwooferSources.push_back(object);
    return object;
}

iSound3DSubwoofer* iSoundSystem::createAndPlay3DSubwoofer(iSoundSource* source)
{
    iSound3DSubwoofer* object = create3DSubwoofer();
    if (!object || !source)
        return nullptr;
    const bool want3D = takes3DVoice(*source);
    iSoundChannel* main = getFreeChannel(want3D);
    iSoundChannel* lfe = nullptr;
    if (mParams.multichannel && !mFree2D51Channels.empty())
        lfe = getFreeChannel(false);
    // Unlike 3D stereo, this sound cannot do without its LFE channel: if there is none, it fails
    // and the main voice goes back.
    if (main && lfe && object->open(source, main, lfe, nullptr, nullptr) && object->play()) {
        setChannelInUse(main);
        setChannelInUse(lfe);
        return object;
    }
    if (main)
        returnToPool(main);
    if (lfe)
        returnToPool(lfe);
    destroy3DSubwoofer(object, 0);
    return nullptr;
}

unsigned iSoundSystem::getNumChannels_Vorbis(iSoundSource* source)
{
    if (!source)
        return 0;
    const uint8_t channels = iSoundVorbis::getNumChannels(source);
    source->setNumChannels(channels);
    return channels;
}

} // namespace Kel
