/*
 * Converts emitter parameters between their typed values and text, with one getter and setter pair
 * per parameter. A doGet casts the target to an emitter, calls the matching getter and formats the
 * result; a doSet casts likewise, parses the text and hands the value to the matching setter.
 * Nothing is stored here, so range limits and links between values are up to the emitter's
 * setters. Since doSet returns nothing, its caller cannot tell parsed text from text that fell
 * back to a default.
 */
#include "particleEmitterCommands.h"

#include "particleEmitter.h"
#include "stringConverter.h"

namespace Kel {
namespace EmitterCommands {

namespace {

// The cast is unchecked: target must really be a ParticleEmitter, because calling a handler on any
// other StringInterface is undefined behaviour. This overload serves the doGet methods and keeps
// the emitter const, so only const getters can be called through it.
const ParticleEmitter* emitter(const StringInterface* target)
{
    // The downcast compiles only with the full class definition in view, which is why
    // particleEmitter.h is included; a forward declaration would not show the inheritance.
    return static_cast<const ParticleEmitter*>(target);
}

// Chosen by the non-const target of the doSet methods, under the same precondition as the const
// overload.
ParticleEmitter* emitter(StringInterface* target)
{
    return static_cast<ParticleEmitter*>(target);
}

} // namespace

// The return type of the getter picks the toString overload here and in the handlers below, so
// changing a getter's type can change the written text without an error in this file.
String CmdSize::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getSize());
}

// Text that is not a number does not leave the old size in place: for "abc" the emitter receives
// setSize(0).
void CmdSize::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setSize(StringConverter::parseReal(value));
}

String CmdSizeMax::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getSizeMax());
}

// The maximum is passed on without comparing it with the size, so this handler itself puts no
// order on the two parameters.
void CmdSizeMax::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setSizeMax(StringConverter::parseReal(value));
}

String CmdEmissionAngle::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getEmissionAngle());
}

void CmdEmissionAngle::doSet(StringInterface* target, const String& value)
{
    // The number goes to the setter in whatever unit the text uses; no angle conversion takes
    // place on this path, nor in the getter above.
    emitter(target)->setEmissionAngle(StringConverter::parseReal(value));
}

String CmdEmissionAngleMin::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getEmissionAngleMin());
}

void CmdEmissionAngleMin::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setEmissionAngleMin(StringConverter::parseReal(value));
}

String CmdAngle::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getAngle());
}

// Sets the plain angle, which has its own setter and is separate from the emission angle handled
// above.
void CmdAngle::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setAngle(StringConverter::parseReal(value));
}

String CmdAngleMax::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getAngleMax());
}

void CmdAngleMax::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setAngleMax(StringConverter::parseReal(value));
}

String CmdDirection::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getDirection());
}

// A value with blanks between its components still arrives whole, because the script reader splits
// a line only once, after the parameter name.
void CmdDirection::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setDirection(StringConverter::parseVector3d(value));
}

String CmdEmissionRate::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getEmissionRate());
}

void CmdEmissionRate::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setEmissionRate(StringConverter::parseReal(value));
}

String CmdMinVelocity::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getMinParticleVelocity());
}

// Calls the setter of the lower end only. A script that gives both ends does so in two lines, and
// each line is a separate call.
void CmdMinVelocity::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setMinParticleVelocity(StringConverter::parseReal(value));
}

String CmdMaxVelocity::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getMaxParticleVelocity());
}

// A maximum below the minimum is not caught here; the number reaches the emitter as parsed.
void CmdMaxVelocity::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setMaxParticleVelocity(StringConverter::parseReal(value));
}

String CmdMinTTL::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getMinTimeToLive());
}

// As with the other numbers, unreadable text becomes a minimum of 0 and is not skipped.
void CmdMinTTL::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setMinTimeToLive(StringConverter::parseReal(value));
}

String CmdMaxTTL::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getMaxTimeToLive());
}

void CmdMaxTTL::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setMaxTimeToLive(StringConverter::parseReal(value));
}

String CmdPosition::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getPosition());
}

// Uses the same vector parsing as CmdDirection, so both parameters accept the same text form.
void CmdPosition::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setPosition(StringConverter::parseVector3d(value));
}

String CmdMinDuration::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getMinDuration());
}

void CmdMinDuration::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setMinDuration(StringConverter::parseReal(value));
}

String CmdMaxDuration::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getMaxDuration());
}

void CmdMaxDuration::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setMaxDuration(StringConverter::parseReal(value));
}

String CmdRepeatDelay::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getRepeatDelay());
}

// The plain delay and the two bounds below have a setter each. When a script names more than one
// of them, the calls follow the order of its lines, so any effect one setter has on another's
// value depends on that order.
void CmdRepeatDelay::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setRepeatDelay(StringConverter::parseReal(value));
}

String CmdMinRepeatDelay::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getMinRepeatDelay());
}

void CmdMinRepeatDelay::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setMinRepeatDelay(StringConverter::parseReal(value));
}

String CmdMaxRepeatDelay::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getMaxRepeatDelay());
}

void CmdMaxRepeatDelay::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setMaxRepeatDelay(StringConverter::parseReal(value));
}

String CmdMinStartDelay::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getMinStartDelay());
}

void CmdMinStartDelay::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setMinStartDelay(StringConverter::parseReal(value));
}

String CmdMaxStartDelay::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getMaxStartDelay());
}

void CmdMaxStartDelay::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setMaxStartDelay(StringConverter::parseReal(value));
}

String CmdIntenseFlag::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->isIntense());
}

// parseBool alone decides which words count as true, so this flag and the other flags in this file
// accept the same spellings.
void CmdIntenseFlag::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setIntense(StringConverter::parseBool(value));
}

// The name is already text and is returned without any conversion.
String CmdMaterial::doGet(const StringInterface* target) const
{
    return emitter(target)->getMaterialName();
}

// The text is handed on exactly as received, so unlike the numeric handlers there is no fallback
// value, and blanks inside the name survive.
void CmdMaterial::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setMaterialName(value);
}

String CmdAnimSpeed::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getAnimSpeed());
}

void CmdAnimSpeed::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setAnimSpeed(StringConverter::parseReal(value));
}

// The count is widened to int so that it is formatted as a number; a character type passed
// straight on could be taken for a single character.
String CmdAnimFrames::doGet(const StringInterface* target) const
{
    return StringConverter::toString(int(emitter(target)->getAnimFrames()));
}

// The parsed int is cut to its low eight bits, so usable counts run from 0 to 255. For example 16
// stays 16, while 256 becomes 0, 300 becomes 44 and -1 becomes 255.
void CmdAnimFrames::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setAnimFrames(static_cast<unsigned char>(StringConverter::parseInt(value)));
}

String CmdBrightness::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getBrightness());
}

void CmdBrightness::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setBrightness(StringConverter::parseReal(value));
}

String CmdCentered::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->isCentered());
}

void CmdCentered::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setCentered(StringConverter::parseBool(value));
}

String CmdPerspective::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getPerspective());
}

// The setter side works on a bool like the other flags, even though the getter is named
// getPerspective and not in the "is" form.
void CmdPerspective::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setPerspective(StringConverter::parseBool(value));
}

String CmdEmitAndDisable::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->isEmitAndDisable());
}

void CmdEmitAndDisable::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setEmitAndDisable(StringConverter::parseBool(value));
}

String CmdStreakLength::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getStreakLength());
}

// Length and size of the streak travel separately; setting one here makes no call for the other.
void CmdStreakLength::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setStreakLength(StringConverter::parseReal(value));
}

String CmdStreakSize::doGet(const StringInterface* target) const
{
    return StringConverter::toString(emitter(target)->getStreakSize());
}

void CmdStreakSize::doSet(StringInterface* target, const String& value)
{
    emitter(target)->setStreakSize(StringConverter::parseReal(value));
}

} // namespace EmitterCommands
} // namespace Kel
