// One class's table of named parameters: their definitions in registration
// order and the handler of each name. The handlers are shared statics and are
// not owned. Main thread only. Nothing fails: a second registration of a name
// is ignored, an unknown name gives a null handler.
#pragma once

#include "kelExport.h"
#include "kelString.h"
#include "paramCommand.h"
#include "parameterDef.h"

#include <map>
#include <vector>

namespace Kel {

using ParameterList = std::vector<ParameterDef>;

class KEL_API ParamDictionary
{
public:
    // The first registration of a name stays, definition and handler alike.
    void addParameter(const ParameterDef& definition, ParamCommand* command);
    const ParameterList& getParameters() const { return mParameters; }

protected:
    // Names compare exactly, case included.
    ParamCommand* getParamCommand(const String& name) const;

private:
    friend class StringInterface;

    ParameterList mParameters;
    std::map<String, ParamCommand*> mCommands;
};

} // namespace Kel
