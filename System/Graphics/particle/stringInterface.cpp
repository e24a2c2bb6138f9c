/*
 * Turns a parameter name and a text value into a call on the object that owns the parameter. Each
 * access walks the same chain: the object's dictionary name, the dictionary, the command, then
 * doSet or doGet with the object itself. Until createParamDictionary has recorded a name that
 * exists in the map, there is normally nothing to find.
 */
#include "stringInterface.h"

#include "stringTools.h"

namespace Kel {

namespace {

// Equal length and equal bytes after both go through the table; compared in
// place, so the linear pass copies no names.
bool equalThrough(const String& a, const String& b, StringTools::MapTable table)
{
    if (a.size() != b.size())
        return false;
    // The size test above lets one index serve both strings. The cast keeps bytes above 127 from
    // becoming negative table indexes where char is signed.
    for (size_t i = 0; i < a.size(); ++i)
        if (table[uint8_t(a[i])] != table[uint8_t(b[i])])
            return false;
    return true;
}

} // namespace

StringInterface::~StringInterface() = default;

bool StringInterface::createParamDictionary(const String& className)
{
    mParamDictName = className;
    // try_emplace leaves an existing dictionary, with the parameters already in it, untouched.
    return msDictionary.try_emplace(className).second;
}

ParamDictionary* StringInterface::getParamDictionary(const String& name, bool exactOnly)
{
    const auto found = msDictionary.find(name);
    if (found != msDictionary.end())
        return &found->second;
    if (exactOnly)
        return nullptr;
    const StringTools::MapTable lower = StringTools::getMapTable(StringTools::MAP_LOWERCASE);
    // This linear pass runs only after the exact lookup has missed.
    for (auto& [dictionaryName, dictionary] : msDictionary)
        if (equalThrough(dictionaryName, name, lower))
            return &dictionary;
    return nullptr;
}

const ParameterList& StringInterface::emptyList()
{
    // The static object lets callers keep the returned reference.
    static const ParameterList list;
    return list;
}

const ParameterList& StringInterface::getParameters() const
{
    const ParamDictionary* dictionary = getParamDictionary();
    return dictionary ? dictionary->getParameters() : emptyList();
}

bool StringInterface::setParameter(const String& name, const String& value)
{
    const ParamDictionary* dictionary = getParamDictionary();
    ParamCommand* command = dictionary ? dictionary->getParamCommand(name) : nullptr;
    if (!command)
        return false;
    // The result of true means that a command was found; whether it accepted the text is not
    // reported.
    command->doSet(this, value);
    return true;
}

String StringInterface::getParameter(const String& name) const
{
    const ParamDictionary* dictionary = getParamDictionary();
    const ParamCommand* command = dictionary ? dictionary->getParamCommand(name) : nullptr;
    // An unknown parameter and one whose value is empty look the same to the caller.
    return command ? command->doGet(this) : String();
}

String StringInterface::getDictionaryList()
{
    String list;
    for (const auto& entry : msDictionary) {
        list += entry.first;
        list += '\n';
    }
    return list;
}

} // namespace Kel
