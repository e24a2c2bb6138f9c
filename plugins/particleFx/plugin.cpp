// Registers the "Point" emitter and the "LinearForce" affector with the
// particle system manager. The factories live as long as the plug-in, which
// Root stops only after it has deleted the manager.
#include "linearForceAffector.h"
#include "particleSystemMgr.h"
#include "pointEmitter.h"

namespace {

kelParticleFx::PointEmitterFactory gPointFactory;
kelParticleFx::LinearForceAffectorFactory gLinearForceFactory;

} // namespace

extern "C" __attribute__((visibility("default"))) void dllStartPlugin()
{
    if (!Kel::ParticleSystemMgr::InstanceActive())
        return;
    Kel::ParticleSystemMgr::Instance().addEmitterFactory(&gPointFactory);
    Kel::ParticleSystemMgr::Instance().addAffectorFactory(&gLinearForceFactory);
}

extern "C" __attribute__((visibility("default"))) void dllStopPlugin()
{
}
