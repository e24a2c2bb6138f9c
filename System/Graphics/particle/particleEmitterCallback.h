// What a host hears from an emitter just before it sets up a particle: a
// pointer to the emitter position, which it may move. Owned by the host, which
// keeps it alive while the emitter holds it. Main thread only; cannot fail.
#pragma once

#include "d3dxMath.h"

namespace Kel {

class ParticleEmitterCallback
{
public:
    virtual void onInitParticle(D3DXVECTOR3* position) = 0;

protected:
    ~ParticleEmitterCallback() = default;
};

} // namespace Kel
