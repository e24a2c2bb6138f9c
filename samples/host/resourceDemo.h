// The sample host's resources: text files from a data folder beside the host,
// mounted through the "FILESYSTEM" plug-in and read across frames under a
// small memory budget, so the least recently used are evicted as it goes.
#pragma once

#include "frameListener.h"
#include "resourceMgr.h"

#include <string>
#include <vector>

namespace sample {

class TextManager : public Kel::cResourceManager
{
public:
    TextManager();
    ~TextManager() override;

    Kel::cResource* create(const Kel::String& fileName, void* parameter) override;
    void destroy(Kel::cResource* resource) override;

    unsigned evictions() const { return mEvictions; }
    // The names evicted since the last call.
    std::vector<std::string> takeEvicted();

private:
    unsigned mEvictions = 0;
    std::vector<std::string> mEvicted;
    bool mClosing = false;
};

// Every few frames asks for a file of the data folder: every other time the
// first one, which therefore stays cached, and otherwise the next of the rest.
class ResourceReader final : public Kel::FrameListener
{
public:
    ResourceReader(TextManager& manager, std::vector<std::string> names);
    bool frameStarted(const Kel::FrameEvent& event) override;

    unsigned reads() const { return mReads; }

private:
    TextManager& mManager;
    std::vector<std::string> mNames;
    unsigned mFrame = 0;
    unsigned mReads = 0;
};

} // namespace sample
