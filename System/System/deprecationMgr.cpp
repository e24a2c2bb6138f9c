/*
 * Gathers calls in a map from a function name's address to an entry whose set of return addresses
 * gives the number of distinct calling places, and prints it all from the destructor. The texts
 * are kept as pointers, so they must stay readable until then.
 */
#include "deprecationMgr.h"

#include "kelString.h"

#include "debugger.h"

namespace Kel {

template class tSingleton<DeprecationMgr>;

DeprecationMgr::DeprecationMgr() = default;

DeprecationMgr::DeprecationMgr(const DeprecationMgr& other) : tSingleton<DeprecationMgr>(other), mFunctions(other.mFunctions) {}

DeprecationMgr& DeprecationMgr::operator=(const DeprecationMgr& other)
{
    // Replaces the collected entries; the singleton base is not assigned.
    mFunctions = other.mFunctions;
    return *this;
}

DeprecationMgr::~DeprecationMgr()
{
    // A copied manager holds the same entries and prints its own report.
    if (!mFunctions.empty()) {
        const char* const rule = "*************************************************************\n";
        os::debugOutput(rule);
        os::debugOutput("WARNING. You are using the following deprecated functions:\n");
        String line;
        for (const auto& [key, entry] : mFunctions) {
            line.sprintf("* Function %s called from %i different places.\n", entry.name, int(entry.places.size()));
            os::debugOutput(line.c_str());
            line.sprintf("  Instead use %s.\n", entry.replacement);
            os::debugOutput(line.c_str());
        }
        os::debugOutput(rule);
    }
    mFunctions.clear();
}

bool DeprecationMgr::addDeprecatedFunction(const char* name, const char* replacement, const void* callingPlace)
{
    const uintptr_t place = reinterpret_cast<uintptr_t>(callingPlace);
    const auto found = mFunctions.find(name);
    if (found != mFunctions.end()) {
        // The set drops a repeated place, and the replacement text given first is kept.
        found->second.places.insert(place);
        return false;
    }
    mFunctions.emplace(name, Entry{name, replacement, {place}});
    return true;
}

} // namespace Kel
