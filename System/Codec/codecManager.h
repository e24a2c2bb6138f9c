// CodecManager: the process-wide registry of codec factories by type name
// (compared exactly) and the one shared codec made for each name. Registers the
// library's own factories when made; owns the codecs, never the factories.
// Main thread only, no lock; a shared codec runs one call at a time.
// An unknown name is logged and gives null.
#pragma once

#include "kelExport.h"
#include "kelString.h"
#include "singleton.h"

#include <map>

namespace Kel {

class CodecFactory;
class iCodec;

class KEL_API CodecManager : public tSingleton<CodecManager>
{
public:
    CodecManager();
    // A copy shares the factories but makes codecs of its own: two managers
    // deleting one codec would free it twice.
    CodecManager(const CodecManager& other);
    CodecManager& operator=(const CodecManager& other);
    virtual ~CodecManager();

    // The first factory of a name stays; the registration is logged either way.
    void addFactory(CodecFactory* factory);
    // The same object for every call with one name; a failed creation stays null for that name.
    iCodec* getCodec(const String& name);

private:
    void releaseCodecs();

    std::map<String, CodecFactory*> mFactories;
    std::map<String, iCodec*> mCodecs;
};

extern template class tSingleton<CodecManager>;

} // namespace Kel
