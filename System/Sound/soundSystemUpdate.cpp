// The per-frame update, stopping, fades, ducking and the destruction of the
// streams, 3D sources and clips the sound system holds.
#include "soundSystem.h"

#include "clock.h"
#include "oggStream.h"
#include "sound3DStereo.h"
#include "soundChannel.h"
#include "soundClip.h"
#include "soundLog.h"
#include "soundSource.h"
#include "soundSubwoofer.h"

#include <algorithm>
#include <cstdint>

namespace Kel {

namespace {

unsigned long hexHandle(const void* pointer)
{
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pointer));
}

// Takes the object out of the list without deleting it. The result says whether it was there,
// which lets destroyVorbis_work delete only a stream the list still held.
template <class T>
bool removeFromList(std::vector<T*>& list, T* object)
{
    auto found = std::find(list.begin(), list.end(), object);
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

// Applies the fade to every channel in use that plays the unique id (0: every
// channel); true when there was one.
template <class Fade>
bool fadeEach(const std::vector<iSoundChannel*>& inUse, unsigned uniqueId, Fade fade)
{
    bool found = false;
    for (iSoundChannel* channel : inUse) {
        if (channel && (uniqueId == 0 || channel->getUniqueID() == uniqueId)) {
            fade(*channel);
            found = true;
        }
    }
    return found;
}

} // namespace

// Advances and cleans up in a fixed order: 3D sources, Vorbis streams, clips, channels, then the
// wait list. A channel freed earlier in the pass can thus serve a waiting sound in the same call.
void iSoundSystem::update(float seconds)
{
    if (!mInited)
        return;

    if (!m3DStereoSources.empty()) {
        D3DXVECTOR3 position, at, up;
        getListener(position, at, up);
        cStereoCalc calc;
        calc.listenerPosition = position;
        D3DXVec3Cross(&calc.right, &at, &up);
        D3DXVec3Normalize(&calc.right, &calc.right);
        for (iSound3DStereo* object : m3DStereoSources) {
            // One calc serves all the sources, so the half distance is set anew before each
            // update; a maximum distance of 20 gives 10.
            calc.setHalfDistance(0.5f * object->getMaxDistance());
            object->update(seconds, &calc);
        }
        // Finished sources go in a loop of their own, since erasing would break the range loop
        // above. After an erase i stays put, because the next source has moved into that place.
        for (size_t i = 0; i < m3DStereoSources.size();) {
            iSound3DStereo* object = m3DStereoSources[i];
            if (!object->isFinished()) {
                ++i;
                continue;
            }
            // The streams outlive the source that held them. Once stand-alone they are picked up
            // by the stream loops below, which update them and delete them when finished; without
            // this those loops would pass them over.
            for (iSoundVorbis* stream : {object->getLeftVorbis(), object->getRightVorbis(), object->getLFEVorbis()})
                if (stream)
                    stream->setStandAlone();
            soundLog(1, "cFinishedDestroy: destroyed 3DStereo #%d.\n", int(object->getUniqueID()));
            m3DStereoSources.erase(m3DStereoSources.begin() + i);
            delete object;
        }
    }

    for (iSound3DSubwoofer* object : m3DSubwooferSources)
        object->update(seconds);
    for (size_t i = 0; i < m3DSubwooferSources.size();) {
        iSound3DSubwoofer* object = m3DSubwooferSources[i];
        if (!object->isFinished()) {
            ++i;
            continue;
        }
        // As with 3D stereo, the streams must be released while the object can still be asked for
        // them. Because this comes before the stream loops, they are already updated in this same
        // call.
        for (iSoundVorbis* stream : {object->getVorbis(), object->getLFEVorbis()})
            if (stream)
                stream->setStandAlone();
        soundLog(1, "cFinishedDestroy: destroyed 3DSubwoofer #%d.\n", int(object->getUniqueID()));
        m3DSubwooferSources.erase(m3DSubwooferSources.begin() + i);
        delete object;
    }

    for (iSoundVorbis* stream : mVorbisStreams)
        if (stream->isStandAlone())
            stream->update(seconds);
    for (size_t i = 0; i < mVorbisStreams.size();) {
        iSoundVorbis* stream = mVorbisStreams[i];
        // A stream that is not stand-alone stays on the list even when finished, as a 3D source
        // may still hold a pointer to it.
        if (!stream->isStandAlone() || !stream->isFinished()) {
            ++i;
            continue;
        }
        soundLog(1, "cFinishedDestroy: destroyed vorbis stream #%d.\n", int(stream->getUniqueID()));
        mVorbisStreams.erase(mVorbisStreams.begin() + i);
        delete stream;
    }

    for (iSoundClip* clip : mClips)
        if (clip)
            clip->update(seconds);
    mClips.erase(std::remove(mClips.begin(), mClips.end(), nullptr), mClips.end());

    // The loop goes by index because stopChannel empties the slot of the channel it frees. The
    // list keeps its length, so the index stays good.
    for (size_t id = 0; id < mChannelsInUse.size(); ++id) {
        iSoundChannel* channel = mChannelsInUse[id];
        if (!channel || channel->isStream())
            continue;
        channel->update(seconds);
        if (channel->isFinished())
            stopChannel(unsigned(id), 0);
    }

    if (!mPaused && !mWaitList.empty()) {
        // One waiting sound is tried per update, the one with the smallest priority number, and
        // the strict comparison lets the earlier entry win a tie. Of 7, 3 and 3 the second entry
        // is chosen. Numbers from 15 up are passed over. If play returns false, the sound stays on
        // the list for a later update.
        iSoundSource* chosen = nullptr;
        for (iSoundSource* waiting : mWaitList)
            if (waiting->getBasePriority() < 15 && (!chosen || waiting->getBasePriority() < chosen->getBasePriority()))
                chosen = waiting;
        // play may put the source back on the list (in its place): remove it by pointer afterwards.
        if (chosen && play(chosen) && removeFromList(mWaitList, chosen))
            soundLog(1, "iSoundSystem::update: sound #%d removed from waitlist.\n", int(chosen->getUniqueID()));
    }

    mSurplusTimer += seconds;
    if (mSurplusTimer > kSurplusInterval) {
        // Subtracted rather than set to 0, so the time past the interval counts towards the next
        // round.
        mSurplusTimer -= kSurplusInterval;
        freeSurplus2D51Channels();
    }
}

// Tries the kinds of sound in turn: stream or clip, 3D stereo, 3D subwoofer, plain channel, wait
// list. A step that does not know the source falls through to the next. With a fade, true means
// that the stop was accepted, not that the sound is already silent.
bool iSoundSystem::stop(iSoundSource* source, unsigned fadeMs)
{
    if (!mInited || !source)
        return false;
    if (source->isStream() && (destroyVorbis(source, fadeMs) || destroySoundClip(source, fadeMs)))
        return true;
    if (source->is3DStereo() && destroy3DStereo(source, fadeMs))
        return true;
    if (source->is3DSubwoofer() && destroy3DSubwoofer(source, fadeMs))
        return true;
    const unsigned id = getChannelID(source->getUniqueID());
    if (id != 0)
        return stopChannel(id, fadeMs);
    // A waiting sound must be stoppable too: left on the list it would start
    // later, after the host was told it was not playing and freed it.
    const auto waiting = std::find_if(mWaitList.begin(), mWaitList.end(), [source](const iSoundSource* entry) {
        return entry->getUniqueID() == source->getUniqueID();
    });
    if (waiting != mWaitList.end()) {
        (*waiting)->setStopped();
        mWaitList.erase(waiting);
        soundLog(1, "iSoundSystem::stop: sound #%d removed from waitlist.\n", int(source->getUniqueID()));
        return true;
    }
    soundLog(3, "iSoundSystem::stop - could not find soundsource #%d (%s)!\n", int(source->getUniqueID()),
             source->getResourceName().c_str());
    return false;
}

// Works in two phases. With a fade, and while not paused, it only tells the channel to stop and
// leaves it in use; update calls again with 0 once the channel reports that it has finished. While
// paused, or with a fade of 0, the channel is released at once.
bool iSoundSystem::stopChannel(unsigned id, unsigned fadeMs)
{
    iSoundChannel* channel = mInited ? channelInUse(id) : nullptr;
    if (!channel)
        return false;
    channel->stop(fadeMs);
    if (!mPaused && fadeMs != 0)
        return true;
    if (channel->hasDuckingRequested()) {
        // The counter must not fall below 0, since updateDucking takes any value other than 0 for
        // an open request.
        if (mDuckingCounter)
            --mDuckingCounter;
        soundLog(1, "iSoundSystem::stopChannel(): duckingcounter--\n");
        updateDucking();
    }
    mChannelsInUse[id] = nullptr;
    // A crossfade slot keeps its channel, playing nothing: a free slot is one
    // whose channel has no source.
    if (isCrossfadeChannel(channel))
        channel->resetChannelInited();
    else
        returnToPool(channel);
    return true;
}

bool iSoundSystem::stopAll(unsigned group)
{
    if (!mInited)
        return false;
    const auto inGroup = [group](unsigned soundGroup) { return group == 0 || soundGroup == group; };

    // The wait list comes before the fade: fadeOut waits by running update, which could otherwise
    // start one of these sounds in the middle of it.
    for (size_t i = 0; i < mWaitList.size();) {
        if (inGroup(mWaitList[i]->getSoundGroup())) {
            mWaitList[i]->setStopped();
            mWaitList.erase(mWaitList.begin() + i);
        } else {
            ++i;
        }
    }

    // Waits only when some channel is in use.
    fadeOut(0, 0.0f, 400, true);

    bool found = !m3DStereoSources.empty() || !m3DSubwooferSources.empty() || !mClips.empty() || !mVorbisStreams.empty();
    const auto sweep = [&](auto& list) {
        for (size_t i = 0; i < list.size();) {
            auto* object = list[i];
            if (object && !inGroup(object->getSoundGroup())) {
                ++i;
                continue;
            }
            // The entry leaves the list before its object is deleted, so the list holds no dead
            // pointer meanwhile. A null entry is dropped too, as deleting null does nothing.
            list.erase(list.begin() + i);
            delete object;
        }
    };
    // The 3D sources first: they stop the streams they were given.
    sweep(m3DStereoSources);
    sweep(m3DSubwooferSources);
    sweep(mClips);
    sweep(mVorbisStreams);

    for (size_t id = 0; id < mChannelsInUse.size(); ++id) {
        iSoundChannel* channel = mChannelsInUse[id];
        if (channel && inGroup(channel->getSoundGroup())) {
            stopChannel(unsigned(id), 0);
            found = true;
        }
    }
    if (found) {
        if (group)
            soundLog(1, "iSoundSystem::stopAll: stopped soundgroup %d.\n", int(group));
        else
            soundLog(1, "iSoundSystem::stopAll: stopped all soundgroups.\n");
    }
    mDuckingCounter = 0;
    return found;
}

// Works on channels already in use and starts no sound; false means that no channel played the ID.
// With wait the call blocks the caller's thread.
bool iSoundSystem::fadeIn(unsigned uniqueId, float volume, unsigned ms, bool wait)
{
    if (!mInited)
        return false;
    const bool found =
        fadeEach(mChannelsInUse, uniqueId, [=](iSoundChannel& channel) { channel.fadeUp(volume, ms); });
    if (found && wait && ms)
        waitForFade(ms);
    return found;
}

bool iSoundSystem::fadeOut(unsigned uniqueId, float volume, unsigned ms, bool wait)
{
    if (!mInited)
        return false;
    const bool found =
        fadeEach(mChannelsInUse, uniqueId, [=](iSoundChannel& channel) { channel.fadeDown(volume, ms); });
    if (found && wait && ms)
        waitForFade(ms);
    return found;
}

// Runs update while the caller is blocked, so that the channels go on being advanced. As update
// can delete finished streams and 3D sources, pointers to them taken before the wait may be dead
// after it.
void iSoundSystem::waitForFade(unsigned ms)
{
    if (!mInited || ms == 0)
        return;
    // One step per 10 ms: 400 ms gives steps = 40, so 41 rounds or about 410 ms, plus the last
    // update. The cap of 500 ends the wait after about 5 seconds, even if the fade is longer.
    const unsigned steps = std::min(unsigned(ms * 0.1), 500u);
    for (unsigned i = 0; i <= steps; ++i) {
        os::sleepMilliseconds(10);
        update(0.01f);
    }
    update(0.01f);
}

// Brings the channels in line with mDuckingCounter. True means that some channel was told to duck
// or to recover, even if it was ducked already.
bool iSoundSystem::updateDucking()
{
    if (!mInited || getNumPlayingChannels() == 0)
        return false;
    bool changed = false;
    for (iSoundChannel* channel : mChannelsInUse) {
        if (!channel)
            continue;
        const bool requested = channel->hasDuckingRequested();
        const bool local = channel->isChannelInited() && channel->isLocalDuckingOn();
        // While the counter is above 0, channels that did not ask for ducking are lowered. Local
        // ducking lowers its channel whatever the counter says. If speech asks for ducking and
        // music does not, a counter of 1 ducks the music, and at 0 the branch below restores it,
        // unless the music has local ducking on.
        if ((mDuckingCounter != 0 && !requested) || (local && (mDuckingCounter == 0 || requested))) {
            channel->setDucking();
            changed = true;
        } else if (mDuckingCounter == 0 && channel->isDucked() && !requested && !local) {
            channel->resetDucking();
            changed = true;
        }
    }
    return changed;
}

bool iSoundSystem::isDuckingRequested() const
{
    return mDuckingCounter != 0;
}

// --- Destroying the play objects ------------------------------------------------

bool iSoundSystem::destroySoundClip(iSoundSource* source, unsigned fadeMs)
{
    if (!mInited)
        return false;
    // Returns from inside the loop, because the call may erase from the very list being walked.
    for (iSoundClip* clip : mClips)
        if (clip && source && clip->getUniqueID() == source->getUniqueID())
            return destroySoundClip(clip, fadeMs);
    soundLog(3, "destroySoundClip() #1: soundsource handle not found in vClips! (%lx)\n", hexHandle(source));
    return false;
}

bool iSoundSystem::destroySoundClip(iSoundClip* clip, unsigned fadeMs)
{
    if (!mInited)
        return false;
    // The pointer is only compared until it has been found in the list, so an outdated one is
    // refused without being read.
    if (!clip || std::find(mClips.begin(), mClips.end(), clip) == mClips.end()) {
        soundLog(3, "destroySoundClip() #2: soundsource handle not found in vClips! (%lx)\n", hexHandle(clip));
        return false;
    }
    clip->stop(fadeMs);
    soundLog(1, "iSoundSystem::destroySoundClip(): destroyed soundclip ID %d.\n", int(clip->getUniqueID()));
    if (fadeMs == 0) {
        removeFromList(mClips, clip);
        delete clip;
    }
    return true;
}

bool iSoundSystem::destroyVorbis(iSoundSource* source, unsigned fadeMs)
{
    if (!mInited)
        return false;
    for (iSoundVorbis* stream : mVorbisStreams)
        if (source && stream->getUniqueID() == source->getUniqueID())
            return destroyVorbis_work(stream, fadeMs);
    soundLog(3, "destroyVorbis() #1: soundsource handle not found in vVorbis! (%lx)\n", hexHandle(source));
    return false;
}

bool iSoundSystem::destroyVorbis(iSoundVorbis* stream, unsigned fadeMs)
{
    if (!mInited)
        return false;
    if (!stream || std::find(mVorbisStreams.begin(), mVorbisStreams.end(), stream) == mVorbisStreams.end()) {
        soundLog(3, "destroyVorbis() #2: soundsource handle not found in vVorbis! (%lx)\n", hexHandle(stream));
        return false;
    }
    return destroyVorbis_work(stream, fadeMs);
}

// With a fade the stream stays on the list, and update deletes it once it is stand-alone and
// finished. With 0 it is deleted before the return, and the caller's pointer is dead.
bool iSoundSystem::destroyVorbis_work(iSoundVorbis* stream, unsigned fadeMs)
{
    if (!mInited || !stream)
        return false;
    soundLog(1, "iSoundSystem::destroyVorbis(): destroyed vorbis stream #%d.\n", int(stream->getUniqueID()));
    if (fadeMs) {
        stream->stop(fadeMs);
        return true;
    }
    if (removeFromList(mVorbisStreams, stream))
        delete stream;
    return true;
}

bool iSoundSystem::destroy3DStereo(iSoundSource* source, unsigned fadeMs)
{
    if (!mInited)
        return false;
    for (iSound3DStereo* object : m3DStereoSources)
        if (source && object->getUniqueID() == source->getUniqueID())
            return destroy3DStereo(object, fadeMs);
    soundLog(3, "destroy3DStereo() #1: soundsource handle not found in v3DStereo! (%lx)\n", hexHandle(source));
    return false;
}

bool iSoundSystem::destroy3DStereo(iSound3DStereo* object, unsigned fadeMs)
{
    if (!mInited)
        return false;
    if (!object || std::find(m3DStereoSources.begin(), m3DStereoSources.end(), object) == m3DStereoSources.end()) {
        soundLog(3, "destroy3DStereo() #2: soundsource handle not found in v3DStereo! (%lx)\n", hexHandle(object));
        return false;
    }
    // A fading source stays on the list so that update can carry it on, release its streams and
    // delete it when finished. With 0 it is deleted right here.
    if (fadeMs) {
        object->stop(fadeMs);
        return true;
    }
    soundLog(1, "iSoundSystem::destroy3DStereo(): destroyed 3DStereo source #%d.\n", int(object->getUniqueID()));
    removeFromList(m3DStereoSources, object);
    delete object;
    return true;
}

bool iSoundSystem::destroy3DSubwoofer(iSoundSource* source, unsigned fadeMs)
{
    if (!mInited)
        return false;
    for (iSound3DSubwoofer* object : m3DSubwooferSources)
        if (source && object->getUniqueID() == source->getUniqueID())
            return destroy3DSubwoofer(object, fadeMs);
    soundLog(3, "destroy3DSubwoofer() #1: soundsource handle not found in v3DSubwoofer! (%lx)\n", hexHandle(source));
    return false;
}

bool iSoundSystem::destroy3DSubwoofer(iSound3DSubwoofer* object, unsigned fadeMs)
{
    if (!mInited)
        return false;
    if (!object ||
        std::find(m3DSubwooferSources.begin(), m3DSubwooferSources.end(), object) == m3DSubwooferSources.end()) {
        soundLog(3, "destroy3DSubwoofer() #2: soundsource handle not found in v3DSubwoofer! (%lx)\n",
                 hexHandle(object));
        return false;
    }
    // The same split as for 3D stereo: update deletes the fading object later, so the caller must
    // not delete it.
    if (fadeMs) {
        object->stop(fadeMs);
        return true;
    }
    soundLog(1, "iSoundSystem::destroy3DSubwoofer(): destroyed 3DSubwoofer source #%d.\n", int(object->getUniqueID()));
    removeFromList(m3DSubwooferSources, object);
    delete object;
    return true;
}

void iSoundSystem::destroyPlayObjects()
{
    // Nothing is stopped now: with the system no longer inited, the objects'
    // own stops leave the channels where they are for the caller to delete.
    mInited = false;
    for (iSoundClip* clip : mClips)
        delete clip;
    mClips.clear();
    // The 3D sources go before the Vorbis streams, the order stopAll keeps too, since they may
    // still hold pointers to them.
    for (iSound3DStereo* object : m3DStereoSources)
        delete object;
    m3DStereoSources.clear();
    for (iSound3DSubwoofer* object : m3DSubwooferSources)
        delete object;
    m3DSubwooferSources.clear();
    for (iSoundVorbis* stream : mVorbisStreams)
        delete stream;
    mVorbisStreams.clear();
}

} // namespace Kel
