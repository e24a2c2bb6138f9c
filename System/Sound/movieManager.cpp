/*
 * Maps type names to plug-in factories: addMovieFactory fills the map, create looks a type up and
 * passes the name on to its factory, and destroy ends a movie without going back to that factory.
 */
#include "movieManager.h"

#include "logManager.h"
#include "movie.h"

#include "MemMgr.h"

namespace Kel {

template class tSingleton<MovieManager>;

namespace {

void logFactory(const String& type, const char* what)
{
    // Instance() would dereference null while no LogManager lives, so the message is dropped then.
    if (LogManager::InstanceActive())
        LogManager::Instance().logMessage("MovieFactory type " + type + what, 2);
}

} // namespace

MovieManager::~MovieManager()
{
    mFactories.clear();
}

void MovieManager::addMovieFactory(MovieFactory* factory)
{
    if (!factory)
        return;
    mFactories.emplace(factory->getType(), factory);
    logFactory(factory->getType(), " registered.\n");
}

iMovie* MovieManager::create(const String& name, const String& type)
{
    const auto found = mFactories.find(type);
    if (found == mFactories.end()) {
        logFactory(type, " Unknown!\n");
        return nullptr;
    }
    return found->second->create(name);
}

void MovieManager::destroy(iMovie* movie)
{
    if (!movie)
        return;
    movie->~iMovie();
    MemMgr::std_free(movie, 0);
}

} // namespace Kel
