// The "LinearForce" affector of the particleFx plug-in: adds its force vector,
// per second, to the velocity of every particle it may touch. Made and
// destroyed by LinearForceAffectorFactory; owns nothing. Main thread only, as
// its system. Cannot fail: a force text that does not parse gives (0, 0, 0).
#pragma once

#include "paramCommand.h"
#include "particleAffector.h"
#include "particleAffectorFactory.h"

namespace kelParticleFx {

class LinearForceAffector : public Kel::ParticleAffector
{
public:
    explicit LinearForceAffector(Kel::ParticleAffectorFactory* factory);

    void _initAffector() override {}
    void _deserialize(Kel::cFile& stream) override;
    void _serialize(Kel::cFile& stream) const override;
    void _affect(Kel::ParticleSystem* system, float elapsed) override;
    void copyParametersToBinary(Kel::ParticleAffector* target) const override;

    const D3DXVECTOR3& getForce() const { return mForce; }
    void setForce(const D3DXVECTOR3& force) { mForce = force; }

    class CmdForce : public Kel::ParamCommand
    {
    public:
        constexpr CmdForce() = default;
        Kel::String doGet(const Kel::StringInterface* target) const override;
        void doSet(Kel::StringInterface* target, const Kel::String& value) override;
    };

private:
    D3DXVECTOR3 mForce{0.0f, -1.0f, 0.0f};
};

class LinearForceAffectorFactory : public Kel::ParticleAffectorFactory
{
public:
    const char* getName() const override { return "LinearForce"; }
    Kel::ParticleAffector* createAffector() override { return new LinearForceAffector(this); }
    Kel::ParticleAffector* createAffector(Kel::cFile& stream) override;
};

} // namespace kelParticleFx
