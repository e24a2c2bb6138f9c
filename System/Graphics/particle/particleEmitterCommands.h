// The handlers of the emitter base parameters, one class per parameter: each
// converts through the emitter's virtual getter and setter, so a type's
// overrides take effect. Stateless constant objects (see startup.cpp). Main
// thread only. Any text is accepted: numbers that do not parse give 0.
#pragma once

#include "kelExport.h"
#include "paramCommand.h"

namespace Kel {
namespace EmitterCommands {

// Carries a single number through getSize and setSize. The emitter to work on comes in as the
// target of each call, so one object can serve any number of emitters.
class KEL_API CmdSize : public ParamCommand
{
public:
    // Being constexpr, the constructor lets a static handler be initialised before any dynamic
    // initialiser runs, so code that registers it does not depend on start-up order. A member that
    // needs run-time set-up would take that away; the same holds for the classes below.
    constexpr CmdSize() = default;
    // The target must be a ParticleEmitter, since the definition downcasts it without a check.
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

// Forms a pair with CmdSize, in which the plain name is the partner of the Max.
class KEL_API CmdSizeMax : public ParamCommand
{
public:
    constexpr CmdSizeMax() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

// Works on the emission angle, a different emitter value from the one behind CmdAngle.
class KEL_API CmdEmissionAngle : public ParamCommand
{
public:
    constexpr CmdEmissionAngle() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

// Partner of CmdEmissionAngle. Here the plain name goes with a Min, while CmdSize and CmdAngle go
// with a Max.
class KEL_API CmdEmissionAngleMin : public ParamCommand
{
public:
    constexpr CmdEmissionAngleMin() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

// Pairs with CmdAngleMax and makes no call that concerns the emission angle.
class KEL_API CmdAngle : public ParamCommand
{
public:
    constexpr CmdAngle() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

class KEL_API CmdAngleMax : public ParamCommand
{
public:
    constexpr CmdAngleMax() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

// The value is a vector and not a single number, so it is read with parseVector3d.
class KEL_API CmdDirection : public ParamCommand
{
public:
    constexpr CmdDirection() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

// A single number with no Min or Max partner among these classes.
class KEL_API CmdEmissionRate : public ParamCommand
{
public:
    constexpr CmdEmissionRate() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

// Goes through getMinParticleVelocity and setMinParticleVelocity; together with CmdMaxVelocity it
// exposes a range as two independent parameters.
class KEL_API CmdMinVelocity : public ParamCommand
{
public:
    constexpr CmdMinVelocity() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

class KEL_API CmdMaxVelocity : public ParamCommand
{
public:
    constexpr CmdMaxVelocity() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

// TTL is time to live: the calls behind it are getMinTimeToLive and setMinTimeToLive.
class KEL_API CmdMinTTL : public ParamCommand
{
public:
    constexpr CmdMinTTL() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

class KEL_API CmdMaxTTL : public ParamCommand
{
public:
    constexpr CmdMaxTTL() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

// A vector in the same text form as CmdDirection.
class KEL_API CmdPosition : public ParamCommand
{
public:
    constexpr CmdPosition() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

// One end of the duration range; keeping it at or below the value of CmdMaxDuration is not checked
// by either handler.
class KEL_API CmdMinDuration : public ParamCommand
{
public:
    constexpr CmdMinDuration() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

class KEL_API CmdMaxDuration : public ParamCommand
{
public:
    constexpr CmdMaxDuration() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

// The repeat delay has three handlers, this plain one and a Min and a Max, each bound to a getter
// and setter of its own.
class KEL_API CmdRepeatDelay : public ParamCommand
{
public:
    constexpr CmdRepeatDelay() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

class KEL_API CmdMinRepeatDelay : public ParamCommand
{
public:
    constexpr CmdMinRepeatDelay() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

class KEL_API CmdMaxRepeatDelay : public ParamCommand
{
public:
    constexpr CmdMaxRepeatDelay() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

// Unlike the repeat delay, the start delay has only its two bounds here and no plain handler.
class KEL_API CmdMinStartDelay : public ParamCommand
{
public:
    constexpr CmdMinStartDelay() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

class KEL_API CmdMaxStartDelay : public ParamCommand
{
public:
    constexpr CmdMaxStartDelay() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

// A flag, converted with parseBool and not as a number.
class KEL_API CmdIntenseFlag : public ParamCommand
{
public:
    constexpr CmdIntenseFlag() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

// The only handler here that converts nothing: the material name is passed through as text in both
// directions.
class KEL_API CmdMaterial : public ParamCommand
{
public:
    constexpr CmdMaterial() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

// A real number, so fractions are kept, whereas the frame count of CmdAnimFrames is whole.
class KEL_API CmdAnimSpeed : public ParamCommand
{
public:
    constexpr CmdAnimSpeed() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

// The emitter takes the count as an unsigned char, so only 0 to 255 pass through unchanged.
class KEL_API CmdAnimFrames : public ParamCommand
{
public:
    constexpr CmdAnimFrames() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

class KEL_API CmdBrightness : public ParamCommand
{
public:
    constexpr CmdBrightness() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

class KEL_API CmdCentered : public ParamCommand
{
public:
    constexpr CmdCentered() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

// Takes its text through parseBool on the way in, like CmdCentered and CmdIntenseFlag.
class KEL_API CmdPerspective : public ParamCommand
{
public:
    constexpr CmdPerspective() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

class KEL_API CmdEmitAndDisable : public ParamCommand
{
public:
    constexpr CmdEmitAndDisable() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

// Independent of CmdStreakSize: each has its own number and its own setter.
class KEL_API CmdStreakLength : public ParamCommand
{
public:
    constexpr CmdStreakLength() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

class KEL_API CmdStreakSize : public ParamCommand
{
public:
    constexpr CmdStreakSize() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

} // namespace EmitterCommands
} // namespace Kel
