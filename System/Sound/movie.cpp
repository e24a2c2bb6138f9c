/*
 * Keeps what movie.h's inline getters report: setMovieState turns any nonzero value into true for
 * one of four flags, while MOVIESTATE_NONE or an unlisted state leaves them all as they were.
 */
#include "movie.h"

namespace Kel {

iSoundSystem* iMovie::soundSystem = nullptr;
unsigned iMovie::languageTrack = 0;

iMovie::iMovie() : mName("INVALID") {}

iMovie::iMovie(const String& name, const String& factoryName) : mName(name), mFactoryName(factoryName) {}

void iMovie::setMovieState(eMovieState state, unsigned value)
{
    const bool on = value != 0;
    switch (state) {
    case MOVIESTATE_LOOPING: mLooping = on; break;
    case MOVIESTATE_SOUND: mSoundOn = on; break;
    case MOVIESTATE_VIDEO: mVideoOn = on; break;
    case MOVIESTATE_SUBTITLES: mSubtitlesOn = on; break;
    default: break;
    }
}

} // namespace Kel
