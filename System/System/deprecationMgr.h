// DeprecationMgr: collects the calls of deprecated functions while the program
// runs and, when destroyed, writes a report of them to the debugger output.
// Made by the host or a module, never by the library; one thread at a time.
// Nothing fails; without a manager the report macro does nothing.
#pragma once

#include "kelExport.h"
#include "singleton.h"

#include <cstdint>
#include <map>
#include <set>

namespace Kel {

class KEL_API DeprecationMgr : public tSingleton<DeprecationMgr>
{
public:
    DeprecationMgr();
    DeprecationMgr(const DeprecationMgr& other);
    DeprecationMgr& operator=(const DeprecationMgr& other);
    ~DeprecationMgr();

    // Entries are keyed by the name's address, so the same text elsewhere is
    // another entry. callingPlace is the deprecated function's return address.
    // True when the name is new; a place already known is not counted twice.
    bool addDeprecatedFunction(const char* name, const char* replacement, const void* callingPlace);

private:
    struct Entry
    {
        const char* name;
        const char* replacement;
        std::set<uintptr_t> places;
    };
    std::map<const char*, Entry> mFunctions;
};

extern template class tSingleton<DeprecationMgr>;

} // namespace Kel

// For use inside a deprecated function that is not inlined: the calling place
// is where that function returns to.
#define KEL_REPORT_DEPRECATED(name, replacement)                                                   \
    do {                                                                                           \
        if (::Kel::DeprecationMgr* kelDeprecationMgr = ::Kel::DeprecationMgr::InstancePtr())       \
            kelDeprecationMgr->addDeprecatedFunction((name), (replacement), __builtin_return_address(0)); \
    } while (0)
