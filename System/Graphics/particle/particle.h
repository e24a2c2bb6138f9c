// One live particle: a plain record kept by value in its system's particle
// array, filled by emitters, changed by affectors and read field by field by
// renderers, so the field order and widths are fixed. Owns nothing; used on
// the main thread with its system. Cannot fail: out-of-range inputs clamp.
#pragma once

#include "kelExport.h"

#include "d3dxMath.h"

#include <cstddef>
#include <cstdint>

namespace Kel {

class KEL_API Particle
{
public:
    static constexpr uint8_t kFlagIntense = 1;
    static constexpr uint8_t kFlagAnimated = 2;
    static constexpr unsigned kAllEmitters = 255;

    D3DXVECTOR3 position;
    float size;
    D3DXVECTOR3 velocity;
    float timeToLive;
    float totalTimeToLive;
    float rotationSpeed;
    float rotation;
    uint32_t packed;
    uint8_t currentFrame;
    uint8_t emitterIndex;   // set at emission
    uint8_t flags;
    uint8_t brightness;     // set at emission
    uint16_t rotationIndex;

    // Expired until an emitter gives it a lifetime.
    Particle()
        : position(0.0f, 0.0f, 0.0f), size(1.0f), velocity(0.0f, 0.0f, 0.0f), timeToLive(-0.01f),
          totalTimeToLive(-0.01f), rotationSpeed(0.0f), rotation(0.0f), packed(0xFFFFFFFFu), currentFrame(0),
          flags(0), rotationIndex(0)
    {
    }

    float getSize() const { return size; }
    void setSize(float newSize) { size = newSize; }
    float getRotationSpeed() const { return rotationSpeed; }
    void setRotationSpeed(float speed) { rotationSpeed = speed; }
    float getRotation() const { return rotation; }
    // The index is the angle scaled by 4095 / 2pi, kept to its low 12 bits.
    void setRotation(float angle);
    unsigned char getCurrentFrame() const { return currentFrame; }
    void setCurrentFrame(unsigned char frame) { currentFrame = frame; }
    // 0..1 kept as a byte 0..255.
    void setBrightness(float value) { brightness = brightnessByte(value); }
    float getBrightness() const { return float(brightness) * 0.003921569f; }
    // Exactly 0 still lives.
    bool isExpired() const { return timeToLive < 0.0f; }
    bool canAffect(unsigned int emitter) const { return emitter == emitterIndex || emitter == kAllEmitters; }

    // value × 255 clamped to 0..255 and truncated; not a number gives 0.
    static uint8_t brightnessByte(float value);
};

static_assert(offsetof(Particle, size) == 12 && offsetof(Particle, velocity) == 16);
static_assert(offsetof(Particle, packed) == 44 && offsetof(Particle, currentFrame) == 48);
static_assert(offsetof(Particle, brightness) == 51 && offsetof(Particle, rotationIndex) == 52);
static_assert(sizeof(Particle) == 56);

} // namespace Kel
