// The handler of the affector base parameter "onemitter". A stateless constant
// object (see startup.cpp). Main thread only. Any text is accepted: a number
// that does not parse gives 0, and only its low 8 bits are kept.
#pragma once

#include "kelExport.h"
#include "paramCommand.h"

namespace Kel {
namespace AffectorCommands {

class KEL_API CmdOnEmitter : public ParamCommand
{
public:
    constexpr CmdOnEmitter() = default;
    String doGet(const StringInterface* target) const override;
    void doSet(StringInterface* target, const String& value) override;
};

} // namespace AffectorCommands
} // namespace Kel
