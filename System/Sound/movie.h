// iMovie: the movie a movie plug-in plays, and MovieFactory, the plug-in's
// factory for it. The library calls none of the pure operations; it only
// offers the interface, the state switch and two process-wide settings (the
// sound system and the audio language track). A movie owns its two names only.
// Main thread only. MovieManager::destroy runs just this base's destructor and
// frees the memory, so a plug-in allocates its movies with
// MemMgr::std_alloc(size, 0) and releases what they hold beforehand.
#pragma once

#include "factoryObj.h"
#include "kelExport.h"
#include "kelString.h"

namespace Kel {

class iSoundSystem;

class KEL_API iMovie
{
public:
    enum eMovieState : unsigned
    {
        MOVIESTATE_LOOPING = 1,
        MOVIESTATE_SOUND = 2,
        MOVIESTATE_NONE = 3,
        MOVIESTATE_VIDEO = 4,
        MOVIESTATE_SUBTITLES = 5,
    };

    iMovie();
    iMovie(const String& name, const String& factoryName);
    iMovie(const iMovie& other) = default;
    iMovie& operator=(const iMovie& other) = default;
    // Not virtual: MovieManager::destroy runs only this part.
    ~iMovie() = default;

    virtual bool open(const String& fileName) = 0;
    virtual void close() = 0;
    virtual bool play() = 0;
    virtual void stop() = 0;
    virtual void pause(bool pause) = 0;
    virtual bool update(float seconds) = 0;
    virtual void setMovieState(eMovieState state, unsigned value);
    virtual bool isPlaying() const = 0;
    virtual bool isFinished() const = 0;
    virtual unsigned getWidth() const = 0;
    virtual unsigned getHeight() const = 0;

    const String& getName() const { return mName; }
    const String& getFactoryName() const { return mFactoryName; }
    bool isLooping() const { return mLooping; }
    bool isSoundOn() const { return mSoundOn; }
    bool isVideoOn() const { return mVideoOn; }
    bool isSubtitlesOn() const { return mSubtitlesOn; }

    static void setSoundSystem(iSoundSystem* system) { soundSystem = system; }
    static void setLanguageTrack(unsigned track) { languageTrack = track; }

    static iSoundSystem* soundSystem;
    static unsigned languageTrack;

protected:
    String mName;
    String mFactoryName;
    bool mLooping = false;
    bool mSoundOn = true;
    bool mVideoOn = true;
    bool mSubtitlesOn = true;
};

class KEL_API MovieFactory : public FactoryObj<iMovie>
{
public:
    MovieFactory() = default;
    MovieFactory(const MovieFactory&) = default;
    MovieFactory& operator=(const MovieFactory&) = default;
    ~MovieFactory() override = default;
};

} // namespace Kel
