// The sample host: shows what the library does, one subsystem at a time.
#include "frameListener.h"
#include "imageDemo.h"
#include "kelException.h"
#include "particleSystemMgr.h"
#include "processorInfo.h"
#include "profilerDemo.h"
#include "resourceDemo.h"
#include "soundDemo.h"
#include "root.h"
#include "startup.h"
#include "stringTools.h"

#include "MemMgr.h"
#include "dynamicLibrary.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

void printContexts()
{
    MemMgr::ContextStats stats[64];
    // The array has room for 64 entries. The loop below tests both the returned count and 64, so a
    // larger count cannot lead it past the end, and a context without a name prints a substitute
    // instead of passing null to printf.
    const size_t count = MemMgr::all_context_stats(stats, 64);
    std::printf("Memory contexts:\n");
    for (size_t i = 0; i < count && i < 64; ++i)
        std::printf("  0x%08X %-24s live %8llu bytes in %5llu blocks, peak %8llu bytes\n", stats[i].id,
                    stats[i].name ? stats[i].name : "(unnamed)", static_cast<unsigned long long>(stats[i].liveBytes),
                    static_cast<unsigned long long>(stats[i].liveBlocks),
                    static_cast<unsigned long long>(stats[i].peakBytes));
}

// Stops the loop after a fixed run time and keeps the slowest frame.
class RunFor final : public Kel::FrameListener
{
public:
    explicit RunFor(uint32_t milliseconds) : mMilliseconds(milliseconds) {}

    bool frameStarted(const Kel::FrameEvent& event) override
    {
        ++mPasses;
        // Starting from zero, the first positive frame time replaces the initial value.
        if (event.timeSinceLastFrame > mSlowest)
            mSlowest = event.timeSinceLastFrame;
        // With a start at 500 ms and a run of 2000 ms, this turns false once the clock reaches
        // 2500. The pass that returns false has already been counted.
        return Kel::Root::Instance().getTimeSinceInit().getMilliseconds() < mStartedAt + mMilliseconds;
    }

    // The clock counts from the Root's initialisation, so call this right before the loop;
    // otherwise the setup time is taken off the run.
    void start() { mStartedAt = Kel::Root::Instance().getTimeSinceInit().getMilliseconds(); }
    float slowest() const { return mSlowest; }
    uint32_t passes() const { return mPasses; }

private:
    uint32_t mMilliseconds;
    uint32_t mStartedAt = 0;
    float mSlowest = 0.0f;
    uint32_t mPasses = 0;
};

int runFrameLoop()
{
    const std::string folder = os::applicationFolder();
    // Declared outside the try block because it is still needed after the sound demo is gone.
    bool played = false;
    std::fflush(stdout); // the log echoes to the error stream
    // Has to come before the Root and the sound system start, as it may set an environment
    // variable that OpenAL reads when it opens.
    sample::SoundDemo::prepareOutput(folder);
    try {
        // Declared first in the block and so destroyed last, also when an exception is thrown: the
        // objects below use its subsystems. For the same reason the reader, which keeps a
        // reference to the text manager, is declared after it.
        Kel::Root root((folder + "plugins.cfg").c_str(), (folder + "debug.log").c_str(), true);
        const Kel::ProcessorInfo& cpu = Kel::ProcessorInfo::Instance();
        std::printf("\nProcessor: %s (%s), %u logical / %u physical, clock %.0f MHz\n", cpu.getCpuName(),
                    cpu.getVendor(), cpu.getLogicalCPUs(), cpu.getPhysicalCPUs(), cpu.getMHZ());
        sample::TextManager texts;
        texts.addArchive((folder + "data").c_str(), "FILESYSTEM");
        Kel::StringVector files;
        texts.getFileList(files, "*.txt");
        std::vector<std::string> names(files.begin(), files.end());
        std::printf("\nResources: %zu text files under %sdata through the FILESYSTEM plug-in, budget %u bytes\n",
                    names.size(), folder.c_str(), texts.getMemoryBudget());
        sample::ResourceReader reader(texts, names);
        sample::ProfilerDemo profiling(folder + "profile.txt", folder + "watched");

        Kel::ParticleSystemMgr& particles = Kel::ParticleSystemMgr::Instance();
        const std::string script = folder + "data/Particles/fountain.particle";
        Kel::ParticleSystem* fountain = nullptr;
        // Without a parsed script and a "fountain" template the pointer stays null, and the report
        // and the destruction after the loop are skipped.
        if (particles.parseScript(script.c_str()) && particles.getTemplate("fountain"))
            fountain = particles.createSystem("fountain", "fountain");
        std::printf("Particles: %s from %s through the particleFx plug-in\n",
                    fountain ? "system 'fountain'" : "no system", script.c_str());

        // The 2.0 s match the listener's 2000 ms below, so the voice reaches the right side about
        // when the run ends.
        sample::SoundDemo sound(folder, 2.0f);
        played = sound.hasSound();

        RunFor listener(2000);
        root.addFrameListener(&listener);
        root.addFrameListener(&sound);
        root.addFrameListener(&particles);
        root.addFrameListener(&reader);
        root.addFrameListener(&profiling);
        // 1000 / 60 is 16.67 ms; taken as 16 whole milliseconds it allows about 62 frames per
        // second, the figure printed next.
        root.setMaxFrameRate(60);
        std::printf("Frame loop: 2 s at a limit of 60 frames per second (1000/16 ms = 62)\n");
        listener.start();
        root.run();
        const Kel::Root::KelStats* stats = root.getStats();
        uint32_t frames = 0;
        // A record without a positive frame time counts as not filled yet.
        for (const auto& record : stats->history)
            frames += record.frameTime > 0.0f ? 1 : 0;
        std::printf("  %u frames started; frame count (render + idle events) %u\n", listener.passes(),
                    stats->frameCount);
        std::printf("  current frame rate %.1f fps, average over the history %.1f fps (%u of 256 records filled)\n",
                    stats->currentFrameRate, root.getFrameRateAvg(), frames);
        std::printf("  last frame %.3f s, slowest %.3f s\n", stats->history[Kel::Root::KelStats::kHistory - 1].frameTime,
                    listener.slowest());
        // The listeners were registered by address, so each is removed before the end of the block
        // destroys it, in the reverse order of adding.
        root.removeFrameListener(&profiling);
        root.removeFrameListener(&reader);
        root.removeFrameListener(&particles);
        root.removeFrameListener(&sound);
        root.removeFrameListener(&listener);
        if (fountain) {
            // The bounds are a reference, so they are printed before the system is destroyed.
            const Kel::cBoundingBoxAA& bounds = fountain->getBoundingBox();
            std::printf("  fountain: %u particles of a quota of %u, age %.2f s, bounds (%.2f, %.2f, %.2f) to "
                        "(%.2f, %.2f, %.2f)\n",
                        fountain->getParticleCount(), fountain->getParticleQuota(), fountain->getAge(),
                        bounds.getMinimum().x, bounds.getMinimum().y, bounds.getMinimum().z, bounds.getMaximum().x,
                        bounds.getMaximum().y, bounds.getMaximum().z);
            particles.destroySystem(fountain);
        }
        std::printf("  %u reads, %u evictions; %u bytes still loaded\n", reader.reads(), texts.evictions(),
                    texts.getMemoryUsage());
        profiling.print();
        // The destructors run next and may log to the error stream; flushing first keeps the
        // output in order.
        std::fflush(stdout);
    } catch (const Kel::Exception& e) {
        // The block's objects, the Root included, are already destroyed when this runs.
        std::printf("Root failed: %s\n", e.getFullDescription().c_str());
        return 1;
    }
    // Placed after the block so that the recording is read once the sound demo and the Root are
    // gone.
    sample::SoundDemo::printRecording(folder, played);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::printf("kelSystem sample host\n\n");
    // Runs before the Root exists, so the figures cover only what start-up has allocated.
    printContexts();

    std::printf("\nName hashes (through the path table, as resource names are keyed):\n");
    // The first two names differ only in letter case and slash direction, so their hashes show
    // whether the path table treats them as one name.
    const char* defaults[] = {"Data\\Sounds\\Music.OGG", "data/sounds/music.ogg", "plugins.cfg"};
    // Arguments replace the defaults: with two of them argc is 3, the count is 2, and argv[1] and
    // argv[2] are hashed.
    const int count = argc > 1 ? argc - 1 : 3;
    for (int i = 0; i < count; ++i) {
        const char* name = argc > 1 ? argv[i + 1] : defaults[i];
        std::printf("  0x%08X  %s\n", Kel::StringTools::calcHash(name, Kel::StringTools::getMapTable(Kel::StringTools::MAP_PATH)),
                    name);
    }
    // The result is ignored: a missing font does not stop the host or change its exit code.
    sample::writePictures(os::applicationFolder());
    return runFrameLoop();
}
