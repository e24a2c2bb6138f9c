// iSound3DSubwoofer: plays one request on two voices at once, the source itself
// on its main voice and its companion data on a second voice routed to the LFE
// speaker only. It owns the LFE copy of the caller's source, not the caller's
// source, the channels or the streams. Main thread only; a missing source or
// voice makes open report false.
#pragma once

#include "kelExport.h"
#include "soundSource.h"

namespace Kel {

class iSoundChannel;
class iSoundSystem;
class iSoundVorbis;

class KEL_API iSound3DSubwoofer
{
public:
    explicit iSound3DSubwoofer(iSoundSystem* system);
    iSound3DSubwoofer(const iSound3DSubwoofer&) = default;
    iSound3DSubwoofer& operator=(const iSound3DSubwoofer&) = default;
    virtual ~iSound3DSubwoofer();

    virtual bool open(iSoundSource* source, iSoundChannel* main, iSoundChannel* lfe, iSoundVorbis* mainStream,
                      iSoundVorbis* lfeStream);
    virtual void close();
    virtual bool play();
    virtual void update(float seconds);
    virtual void stop(unsigned fadeMs);
    virtual bool isFinished();
    virtual iSoundVorbis* getVorbis() const { return mMainStream; }
    virtual iSoundVorbis* getLFEVorbis() const { return mLFEStream; }
    virtual uint32_t getUniqueID() const;
    virtual unsigned getSoundGroup() const;

    bool isOpened() const { return mOpened; }
    iSoundChannel* getMainChannel() const { return mMain; }
    iSoundChannel* getLFEChannel() const { return mLFE; }
    const iSoundSource& getLFESource() const { return mLFECopy; }

private:
    bool hasStreams() const { return mMainStream && mLFEStream; }

    iSoundSystem* mSystem;
    iSoundSource* mSource = nullptr;
    iSoundChannel* mMain = nullptr;
    iSoundChannel* mLFE = nullptr;
    iSoundVorbis* mMainStream = nullptr;
    iSoundVorbis* mLFEStream = nullptr;
    bool mOpened = false;
    iSoundSource mLFECopy;
};

} // namespace Kel
