/*
 * Fills the list and the map together: emplace reports whether the name was new, and only then is
 * the definition listed.
 */
#include "paramDictionary.h"

namespace Kel {

void ParamDictionary::addParameter(const ParameterDef& definition, ParamCommand* command)
{
    if (mCommands.emplace(definition.name, command).second)
        mParameters.push_back(definition);
}

ParamCommand* ParamDictionary::getParamCommand(const String& name) const
{
    const auto found = mCommands.find(name);
    return found == mCommands.end() ? nullptr : found->second;
}

} // namespace Kel
