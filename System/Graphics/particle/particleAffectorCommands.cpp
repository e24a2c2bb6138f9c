/*
 * Converts the on-emitter byte to text and back through the affector's virtual accessors. Both
 * casts are unchecked, so the target must be a ParticleAffector; "300" stores 44.
 */
#include "particleAffectorCommands.h"

#include "particleAffector.h"
#include "stringConverter.h"

namespace Kel {
namespace AffectorCommands {

String CmdOnEmitter::doGet(const StringInterface* target) const
{
    return StringConverter::toString(int(static_cast<const ParticleAffector*>(target)->getOnEmitter()));
}

void CmdOnEmitter::doSet(StringInterface* target, const String& value)
{
    static_cast<ParticleAffector*>(target)->setOnEmitter(static_cast<unsigned char>(StringConverter::parseInt(value)));
}

} // namespace AffectorCommands
} // namespace Kel
