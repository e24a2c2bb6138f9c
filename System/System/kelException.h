// Exception: the engine's only exception type, thrown by value for fatal
// conditions. Making one from values reports it: its full description goes to
// the default log at level 2 (when a LogManager exists) and a copy of it is kept
// as the last exception until the library unloads, so a terminate handler can
// still show it after the thrown object is gone. Any thread may make one; the
// kept copy is guarded. Construction never fails for reporting reasons.
#pragma once

#include "kelExport.h"
#include "kelString.h"

#include <cstdint>

namespace Kel {

class KEL_API Exception
{
public:
    using FunctionStack = StringVector;

    Exception(int64_t number, const String& description, const String& source);
    Exception(int64_t number, const String& description, const String& source, const char* file, int32_t line);
    // Copies neither log nor become the last exception.
    Exception(const Exception& other);
    void operator=(const Exception& other);
    ~Exception();

    String getFullDescription() const;
    int64_t getNumber() const;

    // A copy of the exception made last from values, taken under the guard and
    // valid on the calling thread until its next call; null before the first.
    static Exception* getLastException();
    // Its full description, for the terminate handler, kept the same way.
    static const String* getLastFullDescription();

    // Kept for callers; the library never fills the stack.
    static void _pushFunction(const String& name);
    static void _popFunction();

    // Points at the kept copy, never at a thrown object that may be gone.
    // Written under the guard: other threads read it through getLastException.
    static Exception* last;
    // Function names a host may push; listed in every full description.
    static FunctionStack msFunctionStack;

private:
    Exception() = default;
    void report();

    int32_t line = 0;
    int64_t number = 0;
    String description;
    String source;
    String file;
};

} // namespace Kel
