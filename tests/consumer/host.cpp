// A host built against the installed package: it makes a Root, which loads the
// installed platform and "FILESYSTEM" plug-ins, mounts a folder and reads a file
// of it through a resource manager. Exits 0 when the file's text came through.
#include "resource.h"
#include "resourceMgr.h"
#include "kelException.h"
#include "root.h"

#include <cstdio>
#include <string>

namespace {

// Keeps the whole content of a file as text, filled when the manager streams it in.
class TextResource : public Kel::cResource
{
public:
    explicit TextResource(const Kel::String& name) { setName(name); }
    std::string text;

protected:
    void unload() override { text.clear(); }
    bool stream_callback(MemMgr::MemBlk& block, Kel::eStreamCallback kind) override
    {
        cResource::stream_callback(block, kind);
        // Copied by size, so the block needs no terminating zero.
        text.assign(static_cast<const char*>(block.data), block.size);
        mSize = unsigned(block.size);
        mLoaded = true;
        return true;
    }
};

class TextManager : public Kel::cResourceManager
{
public:
    TextManager() : cResourceManager(Kel::kResourceDataContext, CACHE_UNREFERENCED_RESOURCES) {}
    // Has to run here: destroy() is overridden in this class, and a virtual call made from the
    // base destructor would no longer reach it.
    ~TextManager() override { unloadAndDestroyAll(); }
    Kel::cResource* create(const Kel::String& fileName, void*) override { return new TextResource(fileName); }
    void destroy(Kel::cResource* resource) override { delete resource; }
};

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 means wrong usage, 1 a failed read or a different text.
    if (argc != 3) {
        std::fprintf(stderr, "usage: kelConsumer <data folder> <expected first line>\n");
        return 2;
    }
    try {
        Kel::Root root("plugins.cfg", "debug.log", false);
        // Declared after root and so destroyed before it, while the plug-ins that root loaded are
        // still there.
        TextManager texts;
        texts.addArchive(argv[1], "FILESYSTEM");
        // Requested in mixed case and looked up in lower case below, so the run also checks that
        // case in names doesn't matter.
        if (!texts.streamResourceByName("Greeting.TXT", Kel::PRIORITY_IMMEDIATE)) {
            std::fprintf(stderr, "greeting.txt could not be read\n");
            return 1;
        }
        // The cast holds because create() makes nothing but TextResource objects.
        const auto* greeting = static_cast<const TextResource*>(texts.getByName("greeting.txt"));
        // Without a newline find() returns npos, and substr() then takes the whole text.
        const std::string line = greeting->text.substr(0, greeting->text.find('\n'));
        if (line != argv[2]) {
            std::fprintf(stderr, "read '%s', expected '%s'\n", line.c_str(), argv[2]);
            return 1;
        }
        std::printf("kelConsumer: read '%s' through the installed FILESYSTEM plug-in\n", line.c_str());
        return 0;
    } catch (const Kel::Exception& e) {
        std::fprintf(stderr, "%s\n", e.getFullDescription().c_str());
        return 1;
    }
}
