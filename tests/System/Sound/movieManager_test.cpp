/*
 * Drives MovieManager and iMovie with a stub movie and a factory that counts what it makes. The
 * factory is registered with the manager by pointer, the manager picks it by type string to create
 * a movie, and the movie goes back through the manager's destroy, which must return its block to
 * MemMgr. The last two tests leave the manager out: one walks a movie's flags through a chain of
 * state changes, the other sets the static sound system and language track and puts them back.
 */
#include "movieManager.h"

#include "movie.h"

#include "testSoundDevice.h"

#include "MemMgr.h"

#include <gtest/gtest.h>

#include <new>

using namespace Kel;
using KelTest::SoundLogCapture;

namespace {

// A plug-in's movie: made in memory-manager memory, as destroy frees it so.
class TestMovie : public iMovie
{
public:
    using iMovie::iMovie;
    bool open(const String&) override { return true; }
    void close() override {}
    bool play() override { return true; }
    void stop() override {}
    void pause(bool) override {}
    bool update(float) override { return true; }
    bool isPlaying() const override { return false; }
    bool isFinished() const override { return true; }
    unsigned getWidth() const override { return 640; }
    unsigned getHeight() const override { return 480; }
};

class TestMovieFactory : public MovieFactory
{
public:
    explicit TestMovieFactory(String type) : mType(std::move(type)) {}
    String getType() override { return mType; }
    iMovie* create(const String& name) override
    {
        // Allocation and construction are separate, so the movie sits in a MemMgr block that plain
        // delete must not free.
        void* memory = MemMgr::std_alloc(sizeof(TestMovie), 0);
        // Counts attempts: it rises even when the allocation gave null.
        ++made;
        return memory ? new (memory) TestMovie(name, mType) : nullptr;
    }
    int made = 0;

private:
    String mType;
};

struct MovieManagerTest : ::testing::Test
{
    SoundLogCapture log;
};

TEST_F(MovieManagerTest, CreatesByTypeAndDestroysIntoTheMemoryManager)
{
    // Declared outside the inner scope so that both factories outlive the manager that holds their
    // addresses.
    TestMovieFactory factory("BINK"), second("BINK");
    {
        MovieManager manager;
        EXPECT_EQ(&MovieManager::Instance(), &manager);
        manager.addMovieFactory(&factory);
        manager.addMovieFactory(&second);
        EXPECT_TRUE(SoundLogCapture::saw("MovieFactory type BINK registered.\n"));
        // Taken after both registrations, so the movie's create and destroy are all that lies
        // between the two readings.
        const uint64_t before = MemMgr::context_stats(0).liveBlocks;

        iMovie* movie = manager.create("intro", "BINK");
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(factory.made, 1);
        EXPECT_EQ(second.made, 0) << "the first factory of a type stays";
        EXPECT_EQ(movie->getName(), "intro");
        EXPECT_EQ(movie->getFactoryName(), "BINK");
        EXPECT_EQ(movie->getWidth(), 640u);
        manager.destroy(movie);
        manager.destroy(nullptr);
        EXPECT_EQ(MemMgr::context_stats(0).liveBlocks, before);
    }
    EXPECT_FALSE(MovieManager::InstanceActive());
}

TEST_F(MovieManagerTest, UnknownTypeGivesNull)
{
    MovieManager manager;
    // No factory is registered here, so the lookup fails and the log repeats the type as it was
    // asked for.
    EXPECT_EQ(manager.create("intro", "bink"), nullptr);
    EXPECT_TRUE(SoundLogCapture::saw("MovieFactory type bink Unknown!\n"));
}

TEST(Movie, StateSwitchesItsFourFlags)
{
    TestMovie movie;
    EXPECT_EQ(movie.getName(), "INVALID");
    EXPECT_TRUE(movie.getFactoryName().empty());
    EXPECT_FALSE(movie.isLooping());
    EXPECT_TRUE(movie.isSoundOn() && movie.isVideoOn() && movie.isSubtitlesOn());

    struct Case
    {
        unsigned state;
        unsigned value;
        bool looping, sound, video, subtitles;
    };
    // The rows build on each other, so their order matters. State 1 with value 7 turns looping on,
    // since any non-zero value counts as on, and looping stays on until the last row sends 1 with
    // 0. States 2, 4 and 5 switch sound, video and subtitles in the same way.
    const Case cases[] = {
        {3, 1, false, true, true, true},   // nothing
        {1, 7, true, true, true, true},
        {2, 0, true, false, true, true},
        {4, 0, true, false, false, true},
        {5, 0, true, false, false, false},
        {6, 1, true, false, false, false},   // nothing
        {5, 2, true, false, false, true},
        {1, 0, false, false, false, true},
    };
    for (const Case& c : cases) {
        movie.setMovieState(iMovie::eMovieState(c.state), c.value);
        EXPECT_EQ(movie.isLooping(), c.looping) << c.state << "," << c.value;
        EXPECT_EQ(movie.isSoundOn(), c.sound) << c.state << "," << c.value;
        EXPECT_EQ(movie.isVideoOn(), c.video) << c.state << "," << c.value;
        EXPECT_EQ(movie.isSubtitlesOn(), c.subtitles) << c.state << "," << c.value;
    }
    TestMovie copy(movie);
    EXPECT_TRUE(copy.isLooping() == movie.isLooping() && copy.isSubtitlesOn() == movie.isSubtitlesOn());
}

TEST(Movie, ProcessWideSettings)
{
    // Holds just while other tests in the process leave the pointer null.
    EXPECT_EQ(iMovie::soundSystem, nullptr);
    KelTest::TestSoundSystem system;
    iMovie::setSoundSystem(&system);
    iMovie::setLanguageTrack(3);
    EXPECT_EQ(iMovie::soundSystem, &system);
    EXPECT_EQ(iMovie::languageTrack, 3u);
    // The system is a local object, so the static pointer would dangle after this test if it were
    // not cleared.
    iMovie::setSoundSystem(nullptr);
    iMovie::setLanguageTrack(0);
}

} // namespace
