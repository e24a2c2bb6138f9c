// The particleFx plug-in as a host meets it: named in a plug-in list, its
// types used from a script and the template file, its templates still held
// when the root object goes.
#include "particle.h"
#include "particleSystemMgr.h"
#include "root.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Runs the same simulation under two successive roots. The first parses the text script and saves
// its templates to a binary file; the second loads only that file, so equal results show that the
// template survives the round trip and that the plug-in registers again after a full teardown.
TEST(ParticleFxPlugin, FountainRisesSlowsAndOutlivesNothing)
{
    const fs::path folder = fs::temp_directory_path() / ("kelParticleFx-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The unnamed stream closes at the end of the statement, so the bytes are on disk before Root
    // reads the list.
    std::ofstream(folder / "plugins.cfg") << "Plugin=plugin_particleFx\n";
    // Equal minimum and maximum velocity fix the launch speed at 2, which the speed check below
    // relies on.
    std::ofstream(folder / "fountain.particle") << "version 1\n"
                                                   "particlesystem fountain\n{\n  \"quota 100\"\n"
                                                   "  emitter Point\n  {\n    \"direction 0 1 0\"\n"
                                                   "    \"emission_rate 20\"\n    \"velocity_min 2\"\n"
                                                   "    \"velocity_max 2\"\n  }\n"
                                                   "  affector LinearForce\n  {\n    \"force_vector 0 -1 0\"\n  }\n}\n";
    const std::string config = (folder / "plugins.cfg").string(), log = (folder / "debug.log").string();
    const std::string templates = (folder / "templates.bin").string();

    for (int round = 0; round < 2; ++round) {
        Kel::Root root(config.c_str(), log.c_str(), false);
        Kel::ParticleSystemMgr& manager = Kel::ParticleSystemMgr::Instance();
        // Comparing whole lists also catches a factory registered twice or left over from the
        // first round.
        EXPECT_EQ(manager.getEmitterFactories(), (std::vector<Kel::String>{"Point"}));
        EXPECT_EQ(manager.getAffectorFactories(), (std::vector<Kel::String>{"LinearForce"}));
        if (round == 0) {
            ASSERT_TRUE(manager.parseScript((folder / "fountain.particle").string().c_str()));
            manager.SerializeTemplates(templates.c_str());
        } else {
            ASSERT_TRUE(manager.DeserializeTemplates(templates.c_str()));
        }
        Kel::ParticleSystem* fountain = manager.createSystem("jet", "fountain");
        for (int frame = 0; frame < 10; ++frame)
            manager.update(0.05f);
        // Ten steps of 0.05 s make 0.5 s, and 20 particles a second over that time give 10, well
        // under the quota of 100.
        ASSERT_EQ(fountain->getParticleCount(), 10u) << round;
        const Kel::Particle* particles = fountain->getParticles();
        const Kel::cBoundingBoxAA& bounds = fountain->getBoundingBox();
        for (unsigned i = 0; i < fountain->getParticleCount(); ++i) {
            EXPECT_LT(particles[i].velocity.y, 2.0f) << "the force slowed it";
            EXPECT_GT(particles[i].position.y, 0.0f);
            EXPECT_LE(particles[i].position.y + 1.0f, bounds.getMaximum().y);
        }
        // Direction and force act along y alone, so x stays 0 and the box reaches exactly one unit
        // to each side.
        EXPECT_EQ(bounds.getMinimum().x, -1.0f);
        EXPECT_EQ(bounds.getMaximum().x, 1.0f);
        manager.destroySystem(fountain);
        // The template stays: Root deletes the manager while the plug-in is loaded.
    }
    fs::remove_all(folder);
}

} // namespace
