/*
 * Converts floats to the narrow integers a particle stores; a negative angle wraps, so -1 radian
 * gives -651 & 0xFFF = 3445.
 */
#include "particle.h"

#include "truncateToInt.h"

namespace Kel {

void Particle::setRotation(float angle)
{
    rotation = angle;
    rotationIndex = uint16_t(truncateToInt(angle * 651.7395f) & 0xFFF);
}

uint8_t Particle::brightnessByte(float value)
{
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255 : uint8_t(scaled);
}

} // namespace Kel
