// The base of every object whose parameters are set and read by name as text.
// An object holds only its class's dictionary name; the dictionaries live in
// the process-wide map msDictionary (made at load, see startup.cpp) and are
// never removed while the library is loaded. Main thread only: nothing is
// locked. Nothing logs or throws: an unknown dictionary or parameter makes
// setParameter false and getParameter "".
#pragma once

#include "kelExport.h"
#include "kelString.h"
#include "paramDictionary.h"

#include <map>

namespace Kel {

class KEL_API StringInterface
{
public:
    using DictionaryMap = std::map<String, ParamDictionary>;

    StringInterface() = default;
    StringInterface(const StringInterface&) = default;
    StringInterface& operator=(const StringInterface&) = default;

    virtual ~StringInterface();
    virtual bool setParameter(const String& name, const String& value);
    virtual String getParameter(const String& name) const;

    // Exact name first; unless exactOnly, then the first name in map order that
    // equals it through the lower-case table.
    static ParamDictionary* getParamDictionary(const String& name, bool exactOnly);
    ParamDictionary* getParamDictionary() const { return getParamDictionary(mParamDictName, false); }

    // emptyList when the object's dictionary does not exist.
    const ParameterList& getParameters() const;

    // Every dictionary name in map order, each followed by "\n".
    static String getDictionaryList();

    static DictionaryMap msDictionary;

protected:
    // Always records the name; true only when this call made the dictionary,
    // so the class fills it exactly once.
    bool createParamDictionary(const String& className);

private:
    static const ParameterList& emptyList();

    String mParamDictName;
};

} // namespace Kel
