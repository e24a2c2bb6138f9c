// The handler of one named parameter: converts between text and the typed
// getter and setter of the class it belongs to. Stateless; one constant
// instance per parameter, shared by every object of that class and never
// owned by a dictionary. Main thread only, as its target objects are. A text
// it cannot parse is the handler's own business (the library's give 0).
#pragma once

#include "kelExport.h"
#include "kelString.h"

namespace Kel {

class StringInterface;

// The target is the object setParameter or getParameter was called on; a
// handler casts it down to the class it belongs to.
class KEL_API ParamCommand
{
public:
    // Constant, so the handlers exist as soon as the library is loaded.
    constexpr ParamCommand() = default;

    virtual String doGet(const StringInterface* target) const = 0;
    virtual void doSet(StringInterface* target, const String& value) = 0;
    virtual ~ParamCommand() = default;
};

} // namespace Kel
