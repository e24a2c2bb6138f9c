/*
 * Reads text files under a tight memory budget and prints what each read did. On every sixth frame
 * the reader asks the manager for a file; the manager makes a TextResource through create, and the
 * stream callback fills in its text and size. Evicted resources come back through destroy, which
 * notes their names for the reader's next line.
 */
#include "resourceDemo.h"

#include <cstdio>
#include <string>

namespace sample {

namespace {

// Keeps its file's text; the manager charges its size while it is loaded.
class TextResource : public Kel::cResource
{
public:
    explicit TextResource(const Kel::String& name) { setName(name); }
    const std::string& text() const { return mText; }

protected:
    void unload() override { mText.clear(); }
    bool stream_callback(MemMgr::MemBlk& block, Kel::eStreamCallback kind) override
    {
        cResource::stream_callback(block, kind);
        // Copies the bytes, so the text does not depend on the block after the callback.
        mText.assign(static_cast<const char*>(block.data), block.size);
        mSize = unsigned(block.size);
        mLoaded = true;
        return true;
    }

private:
    std::string mText;
};

size_t lineCount(const std::string& text)
{
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

} // namespace

TextManager::TextManager() : cResourceManager(Kel::kResourceDataContext, CACHE_UNREFERENCED_RESOURCES)
{
    setMemoryBudget(3000);
}

TextManager::~TextManager()
{
    // Set first, so that resources destroyed at shutdown do not count as evictions. The unloading
    // must happen in this destructor: from the base's destructor, virtual calls would no longer
    // reach TextManager::destroy.
    mClosing = true;
    unloadAndDestroyAll();
}

Kel::cResource* TextManager::create(const Kel::String& fileName, void*)
{
    return new TextResource(fileName);
}

void TextManager::destroy(Kel::cResource* resource)
{
    if (!mClosing) {
        ++mEvictions;
        // The name has to be copied before the resource is deleted.
        mEvicted.push_back(resource->getName().c_str());
    }
    delete resource;
}

std::vector<std::string> TextManager::takeEvicted()
{
    // Moving from the vector leaves it empty, so the next call starts afresh.
    return std::move(mEvicted);
}

ResourceReader::ResourceReader(TextManager& manager, std::vector<std::string> names)
    : mManager(manager), mNames(std::move(names))
{
}

bool ResourceReader::frameStarted(const Kel::FrameEvent&)
{
    // Reads on passes 0, 6, 12; the increment makes the printed numbers 1, 7, 13.
    if (mNames.empty() || mFrame++ % 6 != 0)
        return true;
    // With four names the picks run 0, 1, 0, 2, 0, 3, 0, 1. A single name is handled apart, since
    // the modulo would divide by zero.
    const size_t pick = mReads % 2 == 0 || mNames.size() == 1 ? 0 : 1 + (mReads / 2) % (mNames.size() - 1);
    const std::string& name = mNames[pick];
    ++mReads;
    // Must be asked before streaming, after which the file is loaded either way.
    const bool cached = mManager.isResourceLoaded(name.c_str());
    if (!mManager.streamResourceByName(name.c_str(), Kel::PRIORITY_IMMEDIATE)) {
        std::printf("  frame %3u: %s could not be read\n", mFrame, name.c_str());
        return true;
    }
    // The cast holds because create makes only TextResource objects.
    const auto* text = static_cast<const TextResource*>(mManager.getByName(name.c_str()));
    std::printf("  frame %3u: %-18s %s %4u bytes, %2zu lines; usage %4u of %u", mFrame, name.c_str(),
                cached ? "cached" : "loaded", text->getSize(), lineCount(text->text()), mManager.getMemoryUsage(),
                mManager.getMemoryBudget());
    const std::vector<std::string> evicted = mManager.takeEvicted();
    for (size_t i = 0; i < evicted.size(); ++i)
        std::printf("%s%s", i == 0 ? "; evicted " : ", ", evicted[i].c_str());
    std::printf("\n");
    return true;
}

} // namespace sample
