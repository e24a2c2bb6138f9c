/*
 * Keeps the shared state behind a sound device: channel pools, the table of channels in use,
 * volumes, pause, listener settings and reports on them. Channel ids index the in-use table, where
 * null marks an idle id. getFreeChannel takes a channel out of a pool and setChannelInUse enters
 * it in the table, which group and wet volume changes, pause and the voice counts then walk.
 * initSoundSystem has to accept the requested caps before group volumes, pause and getSoundInfo
 * respond. shutdownSoundSystem stops the sounds first, then frees play objects and channels.
 * Several listener and driver methods are empty defaults for a device class to override.
 */
#include "soundSystem.h"

#include "soundChannel.h"
#include "soundClip.h"
#include "soundLog.h"
#include "soundSource.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Kel {

namespace {

// The first channel in use whose source carries the unique id; a channel
// without a source stands for 0.
const iSoundChannel* firstChannelOf(const std::vector<iSoundChannel*>& inUse, uint32_t uniqueId)
{
    for (const iSoundChannel* channel : inUse)
        if (channel && channel->getUniqueID() == uniqueId)
            return channel;
    return nullptr;
}

} // namespace

iSoundSystem::iSoundSystem() : iSoundSystem("INVALID", "") {}

iSoundSystem::iSoundSystem(const String& name, const String& factoryName)
{
    mName = name;
    mFactoryName = factoryName;
    // The array has no initialiser in the class, so without this fill the group volumes would
    // start out undefined.
    std::fill(std::begin(mGroupVolumes), std::end(mGroupVolumes), 1.0f);
}

iSoundSystem::~iSoundSystem()
{
    // No channel is touched here: they are the device's to free by now.
    destroyPlayObjects();
    mWaitList.clear();
}

void iSoundSystem::deleteChannels()
{
    // The streams, 3D sources and clips use the channels: they go first.
    destroyPlayObjects();
    // A channel lives in exactly one place, but a plug-in may have put a
    // crossfade channel in use too: delete each object once.
    std::vector<iSoundChannel*> all;
    all.reserve(mChannelsInUse.size() + mFree3DVoices.size() + mFree2D51Channels.size() + mCrossfadeChannels.size());
    for (iSoundChannel* channel : mChannelsInUse)
        if (channel)
            all.push_back(channel);
    all.insert(all.end(), mFree3DVoices.begin(), mFree3DVoices.end());
    all.insert(all.end(), mFree2D51Channels.begin(), mFree2D51Channels.end());
    for (iSoundChannel* channel : mCrossfadeChannels)
        if (channel)
            all.push_back(channel);
    // Sorting puts equal pointers side by side, since std::unique drops only neighbouring
    // duplicates.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    for (iSoundChannel* channel : all)
        delete channel;
    // Emptying the containers leaves no dangling pointers, so a second call finds nothing to
    // delete.
    mChannelsInUse.clear();
    mFree3DVoices.clear();
    mFree2D51Channels.clear();
    mCrossfadeChannels.clear();
}

bool iSoundSystem::load()
{
    return false;
}

void iSoundSystem::unload() {}

// --- Listener ------------------------------------------------------------------

void iSoundSystem::setListener(const D3DXVECTOR3& position, const D3DXVECTOR3& at, const D3DXVECTOR3& up)
{
    setListenerPosition(position);
    setListenerOrientation(at, up);
}

void iSoundSystem::setListenerPosition(const D3DXVECTOR3&) {}

void iSoundSystem::setListenerOrientation(const D3DXVECTOR3&, const D3DXVECTOR3&) {}

void iSoundSystem::setDefaultListener()
{
    setListener(D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, -1.0f), D3DXVECTOR3(0.0f, 1.0f, 0.0f));
}

// Leaves the arguments as they came, so a caller has to initialise them, as getSoundInfo does.
void iSoundSystem::getListener(D3DXVECTOR3&, D3DXVECTOR3&, D3DXVECTOR3&) const {}

void iSoundSystem::setCameraListener(const D3DXVECTOR3& position, const D3DXVECTOR3& at, const D3DXVECTOR3& up)
{
    // In mixed mode the camera supplies just the orientation and setTargetListener just the
    // position; in the other two modes one caller supplies both and the other is ignored. Both can
    // thus be called every frame whatever the mode.
    switch (getListenerMode()) {
    case LISTENER_MIXED: setListenerOrientation(at, up); break;
    case LISTENER_CAMERA: setListener(position, at, up); break;
    default: break;
    }
}

void iSoundSystem::setTargetListener(const D3DXVECTOR3& position, const D3DXVECTOR3& at, const D3DXVECTOR3& up)
{
    switch (getListenerMode()) {
    case LISTENER_MIXED: setListenerPosition(position); break;
    case LISTENER_TARGET: setListener(position, at, up); break;
    default: break;
    }
}

void iSoundSystem::setListenerMode(eListenerMode mode)
{
    if (mode == mParams.listenerMode)
        return;
    // An unknown mode is stored too, and after that neither setCameraListener nor
    // setTargetListener moves the listener until a known mode is set.
    mParams.listenerMode = mode;
    switch (mode) {
    case LISTENER_MIXED: soundLog(1, "iSoundSystem::setListenerMode to MIXED MODE.\n"); break;
    case LISTENER_CAMERA: soundLog(1, "iSoundSystem::setListenerMode to CAMERA MODE.\n"); break;
    case LISTENER_TARGET: soundLog(1, "iSoundSystem::setListenerMode to TARGET MODE.\n"); break;
    default: soundLog(3, "iSoundSystem::setListenerMode to unknown mode.\n"); break;
    }
}

eListenerMode iSoundSystem::getListenerMode() const
{
    return eListenerMode(mParams.listenerMode);
}

bool iSoundSystem::setListenerRoom(eListenerRoom room, bool)
{
    // With room reverb off the request is dropped and the old room stays, yet the result is still
    // true.
    if (mParams.roomReverbOn)
        mParams.listenerRoom = room;
    return true;
}

eListenerRoom iSoundSystem::getListenerRoom() const
{
    return eListenerRoom(mParams.listenerRoom);
}

String iSoundSystem::getListenerRoomDesc() const
{
    return listenerRoomText(mParams.listenerRoom);
}

// --- Pools ---------------------------------------------------------------------

iSoundChannel* iSoundSystem::channelInUse(unsigned id) const
{
    return id < mChannelsInUse.size() ? mChannelsInUse[id] : nullptr;
}

void iSoundSystem::setChannelInUse(iSoundChannel* channel)
{
    const unsigned id = channel->getChannel();
    // Ids are indexes, so the table must reach id + 1 entries: id 81 in a table of 60 grows it to
    // 82, the gap filled with null.
    if (id >= mChannelsInUse.size())
        mChannelsInUse.resize(size_t(id) + 1, nullptr);
    mChannelsInUse[id] = channel;
}

unsigned iSoundSystem::next2D51ChannelId()
{
    // Freed ids must go first for the count-based formula below to stay unique. Take 50 3D voices
    // and 33 channels numbered 51 to 83: if the cleanup deletes 55, 60 and 61, the formula would
    // give 50 + 1 + 30 = 81, which is still alive. Once those three ids are reused the count is 33
    // again and the formula gives 84.
    if (!mFreed2D51Ids.empty()) {
        // Lowest first, so the table grows no further than it must.
        const auto lowest = std::min_element(mFreed2D51Ids.begin(), mFreed2D51Ids.end());
        const unsigned id = *lowest;
        mFreed2D51Ids.erase(lowest);
        return id;
    }
    return unsigned(mParams.num3DVoices) + 1 + mParams.num2D51Channels;
}

void iSoundSystem::add2D51Channel(iSoundChannel* channel)
{
    // The count covers 2D/5.1 channels whether free or playing. The new channel's id has to be
    // worked out before it goes up.
    ++mParams.num2D51Channels;
    mFree2D51Channels.push_back(channel);
    const unsigned id = channel->getChannel();
    if (id >= mChannelsInUse.size())
        mChannelsInUse.resize(size_t(id) + 1, nullptr);
    soundLog(2, "iSoundSystem::checkSoundfileAndPlay(): created new 2D/5.1 channel.\n");
}

bool iSoundSystem::create2D51Channel()
{
    // The count is a byte: one more would wrap it and hand out ids twice.
    if (mParams.num2D51Channels == 0xFF)
        return false;
    add2D51Channel(new iSoundChannel(next2D51ChannelId(), this));
    return true;
}

void iSoundSystem::freeSurplus2D51Channels()
{
    if (mParams.num2D51Channels <= kBase2D51Channels)
        return;
    const unsigned surplus = mParams.num2D51Channels - kBase2D51Channels;
    // All or nothing: with 33 channels the surplus is 3, and if just 2 are free nothing is deleted
    // until a later call finds enough of them idle.
    if (mFree2D51Channels.size() < surplus)
        return;
    for (unsigned i = 0; i < surplus; ++i) {
        iSoundChannel* channel = mFree2D51Channels.front();
        mFree2D51Channels.pop_front();
        mFreed2D51Ids.push_back(channel->getChannel());
        delete channel;
    }
    mParams.num2D51Channels = kBase2D51Channels;
    soundLog(2, "iSoundSystem::freeSurplus2D51Channels(): deleted %d surplus channels.\n", int(surplus));
}

iSoundChannel* iSoundSystem::getFreeChannel(bool want3D)
{
    std::deque<iSoundChannel*>& pool = want3D ? mFree3DVoices : mFree2D51Channels;
    // 3D voices are a fixed supply here, so an empty pool means refusal, whereas the 2D/5.1 pool
    // below tries to grow by one.
    if (want3D && pool.empty()) {
        soundLog(3, "iSoundSystem::getFreeChannel(): no 3D voice available!\n");
        return nullptr;
    }
    if (pool.empty())
        create2D51Channel();
    if (pool.empty())
        return nullptr;
    iSoundChannel* channel = pool.front();
    // From here the channel is in no pool, so the caller has to enter it in the table or give it
    // back with returnToPool; otherwise deleteChannels can't find it.
    pool.pop_front();
    channel->mVoice3D = want3D;
    return channel;
}

// --- Life cycle ----------------------------------------------------------------

bool iSoundSystem::initSoundSystem(const sSoundSystemParams& params)
{
    if (!isLoaded() || mInited)
        return mInited;
    // Replaces the whole struct, even when the caps are then refused, so device facts written into
    // mParams earlier are lost unless the host passes them back in.
    mParams = params;
    // With the default list, which holds just SOUNDCAPS_STEREO, a default request for
    // SOUNDCAPS_WINDOWS is refused.
    mInited = std::find(mSupportedCaps.begin(), mSupportedCaps.end(), params.requestedCaps) != mSupportedCaps.end();
    if (!mInited)
        soundLog(3, "ERROR: iSoundSystem::initSoundSystem: requested soundCaps '%s' not supported by sound plugin!\n",
                 soundCapsText(params.requestedCaps));
    return mInited;
}

bool iSoundSystem::shutdownSoundSystem()
{
    if (!isLoaded() || !mInited) {
        soundLog(3, "ERROR: iSoundSystem::shutdownSoundSystem: not loaded/inited!\n");
        return mInited;
    }
    // The order matters: group 0 stops every group, the wait leaves time for fades, and the
    // channels are deleted only after both.
    stopAll(0);
    waitForFade(400);
    deleteChannels();
    // The old ids must not carry over into a later initSoundSystem, whose parameters bring a fresh
    // channel count.
    mFreed2D51Ids.clear();
    mWaitList.clear();
    // deleteChannels has cleared mInited through destroyPlayObjects, so false here means the
    // shutdown went through.
    return mInited;
}

bool iSoundSystem::fastDetect()
{
    return true;
}

// --- Volumes -------------------------------------------------------------------

void iSoundSystem::setMasterVolume(float volume)
{
    mMasterVolume = std::min(volume, 1.0f);
    soundLog(1, "iSoundSystem::setMasterVolume() to vol %f.\n", double(mMasterVolume));
}

float iSoundSystem::getMasterVolume() const
{
    return mMasterVolume;
}

void iSoundSystem::setGroupVolume(unsigned group, float volume)
{
    if (!mInited || group >= kSoundGroups)
        return;
    const float previous = mGroupVolumes[group];
    mGroupVolumes[group] = std::min(volume, 1.0f);
    // Only a jump of more than 0.1, measured after the cap, flags the group's channels: 0.8 to 0.5
    // does, while 0.8 to 0.75 is merely stored.
    if (std::abs(mGroupVolumes[group] - previous) > 0.1f)
        for (iSoundChannel* channel : mChannelsInUse)
            if (channel && channel->isChannelInited() && channel->getSoundGroup() == group)
                channel->setVolChanged();
    soundLog(1, "iSoundSystem::setGroupVolume group %d to vol %f.\n", int(group), double(mGroupVolumes[group]));
}

float iSoundSystem::getGroupVolume(unsigned group) const
{
    return group < kSoundGroups ? mGroupVolumes[group] : 0.0f;
}

float iSoundSystem::getWetVolume() const
{
    return mParams.wetVolume;
}

void iSoundSystem::setWetVolume(float volume)
{
    if (volume == mParams.wetVolume)
        return;
    mParams.wetVolume = std::min(volume, 1.0f);
    // The wet volume is shared by all channels, so every inited one in use is flagged, whatever
    // the size of the change.
    updateVolume();
}

void iSoundSystem::updateVolume()
{
    for (iSoundChannel* channel : mChannelsInUse)
        if (channel && channel->isChannelInited())
            channel->setVolChanged();
}

void iSoundSystem::setMuteOnOff(bool mute)
{
    if (mute == mMuted)
        return;
    mMuted = mute;
    // mMuted changes first so that an override of setMasterVolume can see the new state. The
    // volume itself is passed unchanged, so getMasterVolume still gives the unmuted level and
    // nothing needs restoring.
    setMasterVolume(mMasterVolume);
}

bool iSoundSystem::isMuted() const
{
    return mMuted;
}

// --- Pause ---------------------------------------------------------------------

void iSoundSystem::setPause(bool pause)
{
    if (!mInited)
        return;
    // A repeated call must stop here, so clips and channels get each pause or resume once.
    if (pause == mPaused)
        return;
    for (iSoundClip* clip : mClips)
        if (clip)
            clip->setPause(pause, true);
    for (iSoundChannel* channel : mChannelsInUse)
        if (channel)
            channel->setPause(pause, true);
    soundLog(1,
             pause ? "iSoundSystem::setPause: pause all sounds (%d/%d/%d).\n"
                   : "iSoundSystem::setPause: resume all sounds (%d/%d/%d).\n",
             int(mVorbisStreams.size()), int(mClips.size()), int(getNumPlayingChannels()));
    // Set after the loops, so a clip or channel that asks isPaused during its setPause call still
    // sees the old state.
    mPaused = pause;
}

bool iSoundSystem::isPaused() const
{
    return mPaused;
}

// --- Queries -------------------------------------------------------------------

String iSoundSystem::getVersionString() const
{
    return mVersionText;
}

unsigned iSoundSystem::countVoices_3D() const
{
    return unsigned(std::count_if(mChannelsInUse.begin(), mChannelsInUse.end(),
                                  [](const iSoundChannel* channel) { return channel && channel->is3DChannel(); }));
}

unsigned iSoundSystem::countVoices_51() const
{
    // is51Sound is asked only of inited channels; countVoices_2D uses the same test, so a non-3D
    // channel not yet inited counts as 2D.
    return unsigned(std::count_if(mChannelsInUse.begin(), mChannelsInUse.end(), [](const iSoundChannel* channel) {
        return channel && channel->isChannelInited() && channel->is51Sound();
    }));
}

unsigned iSoundSystem::countVoices_2D() const
{
    return unsigned(std::count_if(mChannelsInUse.begin(), mChannelsInUse.end(), [](const iSoundChannel* channel) {
        return channel && !channel->is3DChannel() && !(channel->isChannelInited() && channel->is51Sound());
    }));
}

unsigned iSoundSystem::getNumPlayingChannels() const
{
    return unsigned(std::count_if(mChannelsInUse.begin(), mChannelsInUse.end(),
                                  [](const iSoundChannel* channel) { return channel != nullptr; }));
}

unsigned iSoundSystem::getPlayingChannels(std::vector<iSoundChannel*>& out) const
{
    unsigned count = 0;
    for (iSoundChannel* channel : mChannelsInUse)
        if (channel) {
            out.push_back(channel);
            ++count;
        }
    return count;
}

unsigned iSoundSystem::getChannelID(uint32_t uniqueId) const
{
    const iSoundChannel* channel = firstChannelOf(mChannelsInUse, uniqueId);
    return channel ? channel->getChannel() : 0;
}

iSoundChannel* iSoundSystem::getChannel(unsigned id) const
{
    // In-use channels win, then the idle 3D voices are searched; an idle 2D/5.1 id gives null.
    if (iSoundChannel* channel = channelInUse(id))
        return channel;
    for (iSoundChannel* channel : mFree3DVoices)
        if (channel->getChannel() == id)
            return channel;
    return nullptr;
}

bool iSoundSystem::isCrossfadeChannel(const iSoundChannel* channel) const
{
    return channel && std::find(mCrossfadeChannels.begin(), mCrossfadeChannels.end(), channel) != mCrossfadeChannels.end();
}

bool iSoundSystem::isCrossfadeChannel(unsigned id) const
{
    // 0 is getChannelID's answer for not found, so it must never match a channel.
    if (id == 0)
        return false;
    return std::any_of(mCrossfadeChannels.begin(), mCrossfadeChannels.end(),
                       [id](const iSoundChannel* channel) { return channel && channel->getChannel() == id; });
}

bool iSoundSystem::isSoundSourcePlaying(const iSoundSource* source) const
{
    if (!source)
        return false;
    // A waiting sound counts as playing: the system still holds it and will
    // start it, so the host must keep it alive (or stop it) until then.
    if (std::find(mWaitList.begin(), mWaitList.end(), source) != mWaitList.end())
        return true;
    const iSoundChannel* channel = firstChannelOf(mChannelsInUse, source->getUniqueID());
    return channel && channel->isPlaying();
}

bool iSoundSystem::isSoundSourcePaused(const iSoundSource* source) const
{
    const iSoundChannel* channel = source ? firstChannelOf(mChannelsInUse, source->getUniqueID()) : nullptr;
    return channel && channel->isPaused();
}

int iSoundSystem::getSoundInfo(eSoundInfo kind, unsigned index, String* text)
{
    // The range check covers values cast from plain integers: 0 and 13 both return 0, as does any
    // query before init.
    if (!mInited || kind < SOUNDINFO_NONE || kind > SOUNDINFO_LISTENER)
        return 0;
    switch (kind) {
    case SOUNDINFO_NONE: return 0;
    case SOUNDINFO_3D_VOICES: return mParams.num3DVoices;
    case SOUNDINFO_VOICES_51: return int(countVoices_51());
    case SOUNDINFO_VOICES_3D: return int(countVoices_3D());
    case SOUNDINFO_VOICES_2D: return int(countVoices_2D());
    case SOUNDINFO_3D_STEREO: return int(m3DStereoSources.size());
    case SOUNDINFO_3D_SUBWOOFER: return int(m3DSubwooferSources.size());
    case SOUNDINFO_CLIPS: return int(mClips.size());
    case SOUNDINFO_VORBIS: return int(mVorbisStreams.size());
    case SOUNDINFO_CHANNEL: {
        // A caller can walk index upwards until -1 marks the table's end; on the way 0 is an idle
        // id and 1 a channel in use.
        if (index >= mChannelsInUse.size())
            return -1;
        const iSoundChannel* channel = mChannelsInUse[index];
        const bool crossfade = isCrossfadeChannel(index);
        if (!channel) {
            if (text)
                text->sprintf("(unused) %s", crossfade ? "[X]" : "");
            return 0;
        }
        if (text) {
            // L shows when the channel filters on its own account, or when ducking low-pass and
            // local ducking are both on.
            const bool lowPass =
                channel->useLowPassFiltering() || (channel->isDuckingLowPassOn() && channel->isLocalDuckingOn());
            text->sprintf("PLAYING [%s] [%s%s%s%s%s%s] '%s'", channel->getTypeDesc().c_str(),
                          channel->isDucked() ? "D" : "", lowPass ? "L" : "", channel->hasDuckingRequested() ? "R" : "",
                          channel->isFadingUp() ? "_FU_" : "", channel->isFadingDown() ? "_FD_" : "",
                          crossfade ? "X" : "", channel->getResourceName().c_str());
        }
        return 1;
    }
    case SOUNDINFO_ROOM:
        if (text)
            *text = getListenerRoomDesc();
        return 0;
    case SOUNDINFO_LISTENER:
        if (text) {
            D3DXVECTOR3 position(0.0f, 0.0f, 0.0f), at(0.0f, 0.0f, 0.0f), up(0.0f, 0.0f, 0.0f);
            getListener(position, at, up);
            text->sprintf("LISTENER pos[%04.2f, %04.2f, %04.2f] at[%04.2f, %04.2f, %04.2f], up[%04.2f, %04.2f, %04.2f]",
                          double(position.x), double(position.y), double(position.z), double(at.x), double(at.y),
                          double(at.z), double(up.x), double(up.y), double(up.z));
        }
        return 0;
    }
    return 0;
}

eSoundCaps iSoundSystem::getStereoCaps(eSoundCaps)
{
    return SOUNDCAPS_STEREO;
}

bool iSoundSystem::setSpeakerSettings(unsigned uniqueId, bool front, bool rear, bool centerLFE)
{
    for (iSoundClip* clip : mClips)
        if (clip && clip->getUniqueID() == uniqueId)
            return clip->setSpeakerSettings(front, rear, centerLFE);
    return false;
}

uint64_t iSoundSystem::getSoundDriverHandle1()
{
    return 0;
}

uint64_t iSoundSystem::getSoundDriverHandle2()
{
    return 0;
}

uint64_t iSoundSystem::getSoundDriverHandle3()
{
    return 0;
}

String iSoundSystem::getCurrent3DCapsDesc()
{
    String text = soundCapsText(mParams.current3DCaps);
    // Marks a mode reached through the Windows configuration: a request of SOUNDCAPS_WINDOWS with
    // a current value of SOUNDCAPS_51 reads "5.1 Digital (windows)".
    if (mParams.requestedCaps == SOUNDCAPS_WINDOWS && mParams.current3DCaps != SOUNDCAPS_WINDOWS)
        text += " (windows)";
    return text;
}

String iSoundSystem::getCurrent51CapsDesc()
{
    return soundCapsText(mParams.current51Caps);
}

String iSoundSystem::getSoundCapsDesc(eSoundCaps caps)
{
    return soundCapsText(caps);
}

bool iSoundSystem::checkForError(const String&, bool)
{
    return false;
}

const char* iSoundSystem::soundCapsText(unsigned caps)
{
    // Indexed by eSoundCaps, so the order must follow the enum: 4 gives "5.1 Digital". 0 and
    // values from 10 up give an empty text, never null.
    static const char* const kTexts[] = {"",
                                         "Windows configuration",
                                         "Stereo",
                                         "4.0 Digital",
                                         "5.1 Digital",
                                         "6.1 Digital",
                                         "7.1 Digital",
                                         "8.1 Digital",
                                         "Creative EAX 4.0 ADVANCED HD",
                                         "Creative EAX 5.0 ADVANCED HD"};
    return caps < std::size(kTexts) ? kTexts[caps] : "";
}

const char* iSoundSystem::listenerRoomText(unsigned room)
{
    // Indexed by eListenerRoom in the same way: 3 gives "Big House", 9 and above an empty text.
    static const char* const kTexts[] = {"No room", "Outside",  "House",   "Big House", "Church",
                                         "Hallway", "Bathroom", "Dungeon", "Special room"};
    return room < std::size(kTexts) ? kTexts[room] : "";
}

} // namespace Kel
