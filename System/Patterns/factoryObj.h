// Base of the type-named factories. A manager files each factory under its
// type name (compared exactly; the first registration of a name stays) and
// never deletes it: a factory stays owned by whoever registered it and must
// outlive its registration.
#pragma once

#include "kelString.h"

namespace Kel {

template <class T>
class FactoryObj
{
public:
    FactoryObj() = default;
    FactoryObj(const FactoryObj&) = default;
    FactoryObj& operator=(const FactoryObj&) = default;
    virtual ~FactoryObj() = default;

    virtual String getType() = 0;
    // Makes one product; a factory may ignore the name.
    virtual T* create(const String& name) = 0;
};

} // namespace Kel
