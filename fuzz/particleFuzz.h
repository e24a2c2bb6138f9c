// Shared by the particle fuzz targets: a manager with the test types
// registered, untrusted bytes handed over as a file, and live systems made
// from every template and advanced a few frames.
#pragma once

#include "../tests/System/Graphics/particle/particleTestTypes.h"

#include "kelException.h"
#include "particleSystemMgr.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace particleFuzz {

inline std::string tempPath(const char* suffix)
{
    return "/tmp/kelParticleFuzz-" + std::to_string(getpid()) + suffix;
}

inline void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

struct Manager
{
    particleTest::TestEmitterFactory point{"Point"};
    particleTest::TestAffectorFactory force{"Force"};
    Kel::ParticleSystemMgr manager;

    Manager()
    {
        particleTest::journal().clear();
        manager.addEmitterFactory(&point);
        manager.addAffectorFactory(&force);
    }

    // Quotas are the host's to bound; the fuzzer keeps its memory small.
    void runTemplates()
    {
        Kel::StringVector names;
        manager.getParticleTemplateList().split(names, "\n");
        for (const Kel::String& name : names) {
            Kel::ParticleSystem* source = manager.getTemplate(name);
            if (!source || source->getParticleQuota() > 4096)
                continue;
            Kel::ParticleSystem* live = manager.createSystem("live", name);
            for (int frame = 0; frame < 3; ++frame)
                manager.update(0.05f);
            if (live->getParticleCount() > live->getParticleQuota())
                __builtin_trap();
            manager.destroySystem(live);
            particleTest::journal().clear();
        }
    }
};

} // namespace particleFuzz
