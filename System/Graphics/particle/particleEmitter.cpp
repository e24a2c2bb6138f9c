/*
 * Works out how many particles are due and gives each new one its starting values.
 * genConstantEmissionCount advances the timers and switches between emitting and pausing through
 * setEnabled, which draws the length of the next period. For a particle, genEmissionDirection has
 * to fill the vector before genEmissionVelocity scales it in place. The stream methods store
 * fields directly, while several setters also normalise, convert units, raise a maximum or restart
 * a timer.
 */
#include "particleEmitter.h"

#include "file.h"
#include "particle.h"
#include "particleBinary.h"
#include "particleEmitterCallback.h"
#include "particleEmitterFactory.h"
#include "rand.h"
#include "truncateToInt.h"

#include <cmath>

namespace Kel {

namespace {

// Angles cross the public interface in degrees and are used in radians, so a value read back can
// differ from the one set by float rounding.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

// The low 16 bits of the truncated count.
unsigned short wholeParticles(float count)
{
    return static_cast<unsigned short>(truncateToInt(count));
}

// The upper 3x3 of m applied to v as a row vector.
D3DXVECTOR3 rotated(const D3DXVECTOR3& v, const D3DXMATRIX& m)
{
    // The translation row is left out, so a direction turns without being shifted.
    return D3DXVECTOR3(v.x * m._11 + v.y * m._21 + v.z * m._31, v.x * m._12 + v.y * m._22 + v.z * m._32,
                       v.x * m._13 + v.y * m._23 + v.z * m._33);
}

} // namespace

// An emitter left at these values sends ten particles a second along +X, with no spread, each
// living five seconds. A duration maximum of 0 means it never times out, and a repeat maximum of 0
// means it does not restart by itself.
ParticleEmitter::ParticleEmitter(ParticleEmitterFactory* factory)
    : mFactory(factory), mPosition(0.0f, 0.0f, 0.0f), mDirection(1.0f, 0.0f, 0.0f), mUp(0.0f, 0.0f, 1.0f),
      mEmissionRemainder(0.0f), mEmissionRate(10.0f), mEmissionAngle(0.0f), mEmissionAngleMin(0.0f), mAngle(0.0f),
      mAngleMax(0.0f), mVelocityMin(1.0f), mVelocityMax(1.0f), mTimeToLiveMin(5.0f), mTimeToLiveMax(5.0f),
      mReserved(0.0f), mDurationMin(0.0f), mDurationMax(0.0f), mDurationRemaining(0.0f), mRepeatDelayMin(0.0f),
      mRepeatDelayMax(0.0f), mRepeatDelayRemaining(0.0f), mEnabled(true), mMaterialModified(false), mSize(1.0f),
      mSizeMax(1.0f), mBrightness(0.0f), mAnimSpeed(1.0f), mCentered(true), mPerspective(false),
      mEmitAndDisable(false), mCallback(nullptr), mStartDelayMin(0.0f), mStartDelayMax(0.0f), mStartDelay(0.0f),
      mFlags(0), mAnimFrames(1), mStreakLength(0.0f), mStreakSize(1.0f)
{
}

ParticleEmitter::~ParticleEmitter() = default;

float ParticleEmitter::drawIn(float a, float b)
{
    // Equal bounds take no number from the generator, so a fixed value does not shift the sequence
    // that later draws see. Reversed bounds also work, because b - a is then negative: from 4 to 2
    // with a draw of 0.25 gives 3.5.
    if (a == b)
        return a;
    return a + (b - a) * cRand::mt.Random01();
}

void ParticleEmitter::genEmissionDirection(D3DXVECTOR3& direction)
{
    // A maximum of exactly 0 switches the spread off whatever the minimum is. The stored direction
    // is copied as it stands, without normalising and without any draw.
    if (mEmissionAngle == 0.0f) {
        direction = mDirection;
        return;
    }
    D3DXVECTOR3 base;
    // _deserialize can store a direction of any length, and the rotations below preserve length,
    // so the result is a unit vector only if the base is one.
    D3DXVec3Normalize(&base, &mDirection);
    const D3DXVECTOR3 unitX(1.0f, 0.0f, 0.0f);
    const D3DXVECTOR3 unitY(0.0f, 1.0f, 0.0f);
    D3DXVECTOR3 axis;
    D3DXVec3Cross(&axis, &base, &unitX);
    // The tilt axis must be perpendicular to the base. A base along X, such as the default
    // direction, gives a zero cross product with unit X, so Y is used: (1,0,0) x (0,1,0) =
    // (0,0,1).
    if (axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f)
        D3DXVec3Cross(&axis, &base, &unitY);
    D3DXVec3Normalize(&axis, &axis);

    // The tilt is drawn even when both angles are equal; the spin after it.
    const float tilt = mEmissionAngleMin + (mEmissionAngle - mEmissionAngleMin) * cRand::mt.Random01();
    // A random part of a full turn in radians. The tilt is uniform in angle, not in area, so
    // directions lie denser near the middle of the cone.
    const float spin = cRand::mt.Random01() * 6.2831855f;
    D3DXMATRIX tiltRotation, spinRotation;
    D3DXMatrixRotationAxis(&tiltRotation, &axis, tilt);
    D3DXMatrixRotationAxis(&spinRotation, &base, spin);
    // The tilt has to come first: it moves the vector off the base, and the spin about the base
    // then keeps that angle. Spinning first would leave the base where it is, and every particle
    // would lean the same way.
    direction = rotated(rotated(base, tiltRotation), spinRotation);
}

void ParticleEmitter::genEmissionVelocity(D3DXVECTOR3& velocity)
{
    // One speed is drawn for all three components, so the vector keeps its line and only its
    // length changes.
    const float speed = drawIn(mVelocityMin, mVelocityMax);
    velocity.x *= speed;
    velocity.y *= speed;
    velocity.z *= speed;
}

float ParticleEmitter::genEmissionTTL()
{
    return drawIn(mTimeToLiveMin, mTimeToLiveMax);
}

unsigned short ParticleEmitter::genConstantEmissionCount(float elapsed)
{
    // Burst mode takes the rate as a plain count and ignores elapsed: a rate of 50 returns 50 at
    // once and disables the emitter. If a repeat delay is set, the pause below later enables it
    // for another burst.
    if (mEnabled && mEmitAndDisable) {
        setEnabled(false);
        return wholeParticles(mEmissionRate);
    }
    if (mEnabled) {
        // The fraction left over is carried between calls, so slow rates still emit at short frame
        // times. At rate 10 and 0.25 s per call, 2.5 are due: 2 leave and 0.5 stays; the next call
        // has 3.0 due and emits 3.
        const float due = mEmissionRate * elapsed + mEmissionRemainder;
        const unsigned short count = wholeParticles(due);
        mEmissionRemainder = due - float(count);
        // Only the maximum decides whether the period is limited. The step in which the time runs
        // out still returns its full count, since the count was taken before.
        if (mDurationMax != 0.0f) {
            mDurationRemaining -= elapsed;
            if (mDurationRemaining <= 0.0f)
                setEnabled(false);
        }
        return count;
    }
    // With no repeat maximum the emitter stays off until setEnabled is called. The step that ends
    // the pause returns 0; emission starts with the next call.
    if (mRepeatDelayMax != 0.0f) {
        mRepeatDelayRemaining -= elapsed;
        if (mRepeatDelayRemaining <= 0.0f)
            setEnabled(true);
    }
    return 0;
}

float ParticleEmitter::genRotationAngle()
{
    return drawIn(mAngle, mAngleMax);
}

void ParticleEmitter::_initEmitter()
{
}

// The order of reads is the file layout and must match _serialize field for field. Values bypass
// the setters, so nothing is normalised, no maximum is raised and no timer is drawn. The factory
// and callback are not part of the stream.
void ParticleEmitter::_deserialize(cFile& stream)
{
    stream.read_string(mMaterialName);
    stream.read_vec3d(mPosition);
    stream.read_vec3d(mDirection);
    stream.read_vec3d(mUp);
    for (float* field : {&mEmissionRemainder, &mEmissionRate, &mEmissionAngle, &mEmissionAngleMin, &mAngle,
                         &mAngleMax, &mVelocityMin, &mVelocityMax, &mTimeToLiveMin, &mTimeToLiveMax, &mReserved,
                         &mDurationMin, &mDurationMax, &mDurationRemaining, &mRepeatDelayMin, &mRepeatDelayMax,
                         &mRepeatDelayRemaining})
        stream.read_float(*field);
    readFlag(stream, mEnabled);
    readFlag(stream, mMaterialModified);
    for (float* field : {&mSize, &mSizeMax, &mBrightness, &mAnimSpeed})
        stream.read_float(*field);
    readFlag(stream, mCentered);
    readFlag(stream, mPerspective);
    readFlag(stream, mEmitAndDisable);
    for (float* field : {&mStartDelayMin, &mStartDelayMax, &mStartDelay})
        stream.read_float(*field);
    readByte(stream, mFlags);
    readByte(stream, mAnimFrames);
    stream.read_float(mStreakLength);
    stream.read_float(mStreakSize);
}

// The emission remainder and the running timers are written too, so an emitter read back continues
// in the middle of its period. mReserved has to stay in both lists, or every field after it would
// shift.
void ParticleEmitter::_serialize(cFile& stream) const
{
    stream.write_string(mMaterialName);
    stream.write_vec3d(mPosition);
    stream.write_vec3d(mDirection);
    stream.write_vec3d(mUp);
    for (float field : {mEmissionRemainder, mEmissionRate, mEmissionAngle, mEmissionAngleMin, mAngle, mAngleMax,
                        mVelocityMin, mVelocityMax, mTimeToLiveMin, mTimeToLiveMax, mReserved, mDurationMin,
                        mDurationMax, mDurationRemaining, mRepeatDelayMin, mRepeatDelayMax, mRepeatDelayRemaining})
        stream.write_float(field);
    stream.write_8(char(mEnabled));
    stream.write_8(char(mMaterialModified));
    for (float field : {mSize, mSizeMax, mBrightness, mAnimSpeed})
        stream.write_float(field);
    stream.write_8(char(mCentered));
    stream.write_8(char(mPerspective));
    stream.write_8(char(mEmitAndDisable));
    for (float field : {mStartDelayMin, mStartDelayMax, mStartDelay})
        stream.write_float(field);
    stream.write_8(char(mFlags));
    stream.write_8(char(mAnimFrames));
    stream.write_float(mStreakLength);
    stream.write_float(mStreakSize);
}

const char* ParticleEmitter::getType() const
{
    return mFactory ? mFactory->getName() : "";
}

// Fills only the common fields of a particle that must not be null; position, velocity, rotation
// and lifetime are left to the caller.
void ParticleEmitter::_initParticle(Particle* particle, const D3DXVECTOR3&)
{
    // This assignment replaces all flags, so it must come before the animated flag is added below.
    particle->flags = mFlags;
    particle->packed = 0xFFFFFFFFu;
    particle->setBrightness(mBrightness);
    // The callback receives the address of the emitter's own position, not the particle's, and
    // runs before the size is drawn.
    if (mCallback)
        mCallback->onInitParticle(&mPosition);
    particle->setSize(drawIn(mSize, mSizeMax));
    // Frames count from 0, so 4 frames pass 3 as the upper bound. With 0 or 1 frames nothing is
    // drawn and currentFrame keeps its value.
    if (mAnimFrames > 1) {
        particle->flags |= Particle::kFlagAnimated;
        particle->setCurrentFrame(static_cast<unsigned char>(cRand::random(0, mAnimFrames - 1)));
    }
}

// The data is ignored here; a type that needs it overrides this.
void ParticleEmitter::setEmitterData(const MemMgr::MemBlk*)
{
}

void ParticleEmitter::setEnabled(bool enabled)
{
    mEnabled = enabled;
    if (enabled) {
        // A fraction left from the previous period is dropped, so each period starts counting from
        // zero.
        mEmissionRemainder = 0.0f;
        // A pause that ran out ends at or below 0, and the excess is taken off the new period: a
        // pause ending at -0.1 with a fixed duration of 2 leaves 1.9. This keeps the cycle from
        // drifting with the frame time. The branch below does the same for the pause.
        mDurationRemaining = drawIn(mDurationMin, mDurationMax) - std::fabs(mRepeatDelayRemaining);
    } else {
        mRepeatDelayRemaining = drawIn(mRepeatDelayMin, mRepeatDelayMax) - std::fabs(mDurationRemaining);
    }
}

void ParticleEmitter::setDirection(const D3DXVECTOR3& direction)
{
    D3DXVec3Normalize(&mDirection, &direction);
    const D3DXVECTOR3 unitX(1.0f, 0.0f, 0.0f);
    const D3DXVECTOR3 unitY(0.0f, 1.0f, 0.0f);
    // Any vector perpendicular to the direction serves as up: (0,0,1) gives (0,1,0). Close to the
    // X axis this product nearly vanishes and could not be normalised reliably, so Y takes over;
    // (1,0,0) then gives (0,0,1), the constructor's default.
    D3DXVec3Cross(&mUp, &mDirection, &unitX);
    if (D3DXVec3Dot(&mUp, &mUp) < 1e-12f)
        D3DXVec3Cross(&mUp, &mDirection, &unitY);
    D3DXVec3Normalize(&mUp, &mUp);
}

void ParticleEmitter::setEmissionAngle(float degrees)
{
    mEmissionAngle = degrees * kDegreesToRadians;
}

float ParticleEmitter::getEmissionAngle() const
{
    return mEmissionAngle * kRadiansToDegrees;
}

void ParticleEmitter::setEmissionAngleMin(float degrees)
{
    mEmissionAngleMin = degrees * kDegreesToRadians;
}

float ParticleEmitter::getEmissionAngleMin() const
{
    return mEmissionAngleMin * kRadiansToDegrees;
}

void ParticleEmitter::setAngle(float degrees)
{
    mAngle = degrees * kDegreesToRadians;
    // The comparison is in radians, but setAngleMax converts for itself and so must be given
    // degrees. With a maximum of 45, setAngle(90) makes the range 90 to 90.
    if (mAngle > mAngleMax)
        setAngleMax(degrees);
}

float ParticleEmitter::getAngle() const
{
    return mAngle * kRadiansToDegrees;
}

// The minimum is not adjusted; a maximum below it is still a usable range for drawIn.
void ParticleEmitter::setAngleMax(float degrees)
{
    mAngleMax = degrees * kDegreesToRadians;
}

float ParticleEmitter::getAngleMax() const
{
    return mAngleMax * kRadiansToDegrees;
}

void ParticleEmitter::setSize(float size)
{
    mSize = size;
    // The maximum is raised but never lowered. From the default range of 1 to 1, setSize(3) gives
    // a fixed size of 3, while setSize(0.5) gives random sizes from 0.5 to 1 until setSizeMax is
    // called.
    if (size > mSizeMax)
        setSizeMax(size);
}

void ParticleEmitter::setParticleVelocity(float minimum, float maximum)
{
    mVelocityMin = minimum;
    mVelocityMax = maximum;
}

void ParticleEmitter::setTimeToLive(float minimum, float maximum)
{
    mTimeToLiveMin = minimum;
    mTimeToLiveMax = maximum;
}

// Stores the range only. The time remaining is not drawn again until the next setEnabled, unlike
// in the two setters below.
void ParticleEmitter::setDuration(float minimum, float maximum)
{
    mDurationMin = minimum;
    mDurationMax = maximum;
}

void ParticleEmitter::setMinDuration(float seconds)
{
    mDurationMin = seconds;
    // While the emitter is enabled this restarts its period and clears the remainder; while it is
    // disabled, a new pause is drawn instead.
    setEnabled(mEnabled);
}

void ParticleEmitter::setMaxDuration(float seconds)
{
    mDurationMax = seconds;
    setEnabled(mEnabled);
}

// A pause already running keeps its drawn length, but a maximum of 0 stops its countdown at once.
void ParticleEmitter::setRepeatDelay(float minimum, float maximum)
{
    mRepeatDelayMin = minimum;
    mRepeatDelayMax = maximum;
}

// Other bits of mFlags are kept. _initParticle copies the byte straight into new particles, so
// this bit must equal Particle::kFlagIntense; particles already alive do not change.
void ParticleEmitter::setIntense(bool intense)
{
    if (intense)
        mFlags |= kFlagIntense;
    else
        mFlags &= uint8_t(~kFlagIntense);
}

// The assignment includes the borrowed factory and callback pointers and the running timers, but
// only this base part; a type with its own fields has to copy those itself.
void ParticleEmitter::copyParametersToBinary(ParticleEmitter* target) const
{
    if (!target)
        return;
    *target = *this;
    // Must follow the assignment, which would overwrite it with the source's flag.
    target->mMaterialModified = true;
}

void ParticleEmitter::setMaterialName(const String& name)
{
    mMaterialName = name;
    mMaterialModified = true;
}

bool ParticleEmitter::isMaterialModified()
{
    // The value is saved before clearing, so one change is reported to one caller only; a second
    // reader gets false.
    const bool modified = mMaterialModified;
    mMaterialModified = false;
    return modified;
}

void ParticleEmitter::addBaseParameters()
{
    ParamDictionary* dictionary = getParamDictionary();
    if (!dictionary)
        return;
    // The names are the keys used by script text, so their spelling, including the mixed animSpeed
    // style, must stay. The handlers are static objects shared by all emitters, so they must keep
    // no state of a single emitter.
    const struct
    {
        const char* name;
        const char* description;
        ParameterType type;
        ParamCommand* command;
    } parameters[] = {
        {"size", "The size in which the emitted particles are initially created ", PT_FLOAT, &msSizeCmd},
        {"size_max", "The max size in which the emitted particles are initially created ", PT_FLOAT, &msSizeMaxCmd},
        {"emissionangle",
         "The max angle up to which particles may vary in their initial direction from the emitters direction, in "
         "degrees.",
         PT_FLOAT, &msEmissionAngleCmd},
        {"emissionanglemin",
         "The min angle up to which particles may vary in their initial direction from the emitters direction, in "
         "degrees.",
         PT_FLOAT, &msEmissionAngleMinCmd},
        {"angle", "Min Rotation of Particle at Emission , in degrees.", PT_FLOAT, &msAngleCmd},
        {"angle_max", "Max Rotation of Particle at Emission, in degrees.", PT_FLOAT, &msAngleMaxCmd},
        {"direction", "The base direction of the emitter.", PT_VECTOR3, &msDirectionCmd},
        {"emission_rate", "The number of particles emitted per second.", PT_FLOAT, &msEmissionRateCmd},
        {"velocity_min", "The minimum initial velocity to be assigned to each particle.", PT_FLOAT,
         &msMinVelocityCmd},
        {"velocity_max", "The maximum initial velocity to be assigned to each particle.", PT_FLOAT,
         &msMaxVelocityCmd},
        {"time_to_live_min", "The minimum lifetime of each particle in seconds.", PT_FLOAT, &msMinTTLCmd},
        {"time_to_live_max", "The maximum lifetime of each particle in seconds.", PT_FLOAT, &msMaxTTLCmd},
        {"position", "The position of the emitter relative to the particle system center.", PT_VECTOR3,
         &msPositionCmd},
        {"duration_min", "The minimum length of time in seconds which an emitter stays enabled for.", PT_FLOAT,
         &msMinDurationCmd},
        {"duration_max", "The maximum length of time in seconds which an emitter stays enabled for.", PT_FLOAT,
         &msMaxDurationCmd},
        {"repeat_delay", "If set, after disabling an emitter will repeat (reenable) after this many seconds.",
         PT_FLOAT, &msRepeatDelayCmd},
        {"repeat_delay_min",
         "If set, after disabling an emitter will repeat (reenable) after this minimum number of seconds.", PT_FLOAT,
         &msMinRepeatDelayCmd},
        {"repeat_delay_max",
         "If set, after disabling an emitter will repeat (reenable) after this maximum number of seconds.", PT_FLOAT,
         &msMaxRepeatDelayCmd},
        {"start_delay_min", "minimum time, the particle system will be delayed on startup.", PT_FLOAT,
         &msMinStartDelayCmd},
        {"start_delay_max", "maximum time, the particle system will be delayed on startup.", PT_FLOAT,
         &msMaxStartDelayCmd},
        {"intense", "If set, the emitted particles will glow", PT_BOOL, &msIntenseFlagCmd},
        {"material", "The name of the material to be used to render all particles of this emitter", PT_MATERIAL,
         &msMaterialCmd},
        {"animSpeed", "The number of frames/second for animated particles", PT_FLOAT, &msAnimSpeedCmd},
        {"animFrames", "The max number of frames for animated particles", PT_INT, &msAnimFramesCmd},
        {"brightness", "The initial particle brightness", PT_FLOAT, &msBrightnessCmd},
        {"centered", "Position of rotation center of particles", PT_BOOL, &msCenteredCmd},
        {"perspective", "Particle is rendered with perspective, NO billboard!", PT_BOOL, &msPerspectiveCmd},
        {"emit_and_disable",
         "Once the emitter gets enabled, it fills up the quota of the system and disables itself", PT_BOOL,
         &msEmitAndDisableCmd},
        {"streak_length", "The length of the streaks relative to their speed", PT_FLOAT, &msStreakLengthCmd},
        {"streak_size", "The size of the streaks", PT_FLOAT, &msStreakSizeCmd},
    };
    for (const auto& parameter : parameters)
        dictionary->addParameter(ParameterDef(parameter.name, parameter.description, parameter.type),
                                 parameter.command);
}

} // namespace Kel
