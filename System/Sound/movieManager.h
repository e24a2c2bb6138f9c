// MovieManager: keeps the movie plug-ins' MovieFactory objects by type name
// and creates and destroys movies through them. It owns no factory and keeps
// no list of movies. Main thread only; Root makes the one instance. Unknown
// types are logged and give null.
#pragma once

#include "kelExport.h"
#include "kelString.h"
#include "singleton.h"

#include <map>

namespace Kel {

class iMovie;
class MovieFactory;

class KEL_API MovieManager : public tSingleton<MovieManager>
{
public:
    MovieManager() = default;
    virtual ~MovieManager();
    MovieManager(const MovieManager&) = delete;
    MovieManager& operator=(const MovieManager&) = delete;

    // Runs iMovie's destructor and frees the memory with MemMgr::std_free(movie, 0).
    virtual void destroy(iMovie* movie);
    virtual iMovie* create(const String& name, const String& type);

    // The first factory of a type name stays.
    void addMovieFactory(MovieFactory* factory);

private:
    std::map<String, MovieFactory*> mFactories;
};

extern template class tSingleton<MovieManager>;

} // namespace Kel
