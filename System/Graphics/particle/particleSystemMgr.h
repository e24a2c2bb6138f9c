// The particle system manager: the singleton made by Root that keeps the
// emitter and affector factories plug-ins register (borrowed, never deleted),
// the templates (owned, by name) and the live systems (by name; deleted only by
// destroySystem), advances every live system each frame, and reads and writes
// ".particle" scripts and the binary template file. Main thread only. An
// unknown type or template throws Exception number 4; unreadable files give
// false; bad script lines are logged and skipped.
#pragma once

#include "frameListener.h"
#include "kelExport.h"
#include "kelString.h"
#include "particleSystem.h"
#include "singleton.h"

#include <map>
#include <vector>

namespace Kel {

class ParticleAffector;
class ParticleAffectorFactory;
class ParticleEmitter;
class ParticleEmitterFactory;
class TextTokenizer;
class cFile;

class KEL_API ParticleSystemMgr : public FrameListener, public tSingleton<ParticleSystemMgr>
{
public:
    ParticleSystemMgr() = default;
    // A copy would be a second manager sharing the same factories and systems.
    ParticleSystemMgr(const ParticleSystemMgr&) = delete;
    ParticleSystemMgr& operator=(const ParticleSystemMgr&) = delete;
    // Destroys the templates; live systems the host did not destroy are left alone.
    virtual ~ParticleSystemMgr();

    void initialize() {}

    // --- Live systems ---
    // When the name is taken the new system is returned unregistered: the caller owns it.
    ParticleSystem* createSystem(const String& name, unsigned int quota);
    // A copy of the template under the given name.
    ParticleSystem* createSystem(const String& name, const String& templateName);
    void destroySystem(ParticleSystem* system);
    ParticleSystem* getSystem(const String& name) const;
    int getParticleSystemCount() const { return int(mSystems.size()); }
    // Names in name order, each followed by "\n".
    String getParticleSystemList() const;

    // --- Templates ---
    // Replaces a template of that name.
    ParticleSystem* createTemplate(const String& name);
    void addTemplate(const String& name, const ParticleSystem& system);
    ParticleSystem* getTemplate(const String& name);
    void destroyTemplate(const String& name);
    int getParticleTemplateCount() const { return int(mTemplates.size()); }
    String getParticleTemplateList() const;

    // Kept for the host; nothing here applies it. Negative values are ignored.
    void setTimeFactor(float factor);
    float getTimeFactor() const { return mTimeFactor; }

    // Every live system in name order.
    void update(float elapsed);
    bool frameStarted(const FrameEvent& event) override;

    // --- The binary template file ---
    // Replaces the file whole; false, with the old file kept, when it could
    // not be written in full.
    bool SerializeTemplates(const String& path) const;
    // Replaces every template by the file's; false, with the templates kept,
    // when the file cannot be read, has no count or ends before its entries.
    // An unknown type throws Exception number 4 and also keeps the templates
    // as they were.
    bool DeserializeTemplates(const String& path);

    // --- ".particle" scripts ---
    // False only when the file cannot be read; the path is listed either way.
    bool parseScript(const String& path);
    // directory ends in its separator; true when it holds at least one script.
    bool parseScriptDirectory(const String& directory);
    // Every template into one file, replacing it whole; false, with the old
    // file kept, when it could not be written in full.
    bool saveScript(const String& path);
    // One file per template, named after it; a name that is no plain file
    // name is skipped. False when any file could not be written (the others
    // are still written).
    bool saveScriptDirectory(const String& directory, bool onlyModified);
    // Reads the scripts again (all, or the one file of that template) and
    // copies the templates anew into the live systems made from them.
    void rebind(const String& templateName);
    const std::vector<String>& getScriptList() const { return mScripts; }
    // The file each template was read from.
    const std::map<String, String>& getTemplateFiles() const { return mTemplateFiles; }

    // A later factory of the same name replaces the earlier one.
    void addEmitterFactory(ParticleEmitterFactory* factory);
    void addAffectorFactory(ParticleAffectorFactory* factory);
    // Type names in name order.
    std::vector<String> getEmitterFactories() const;
    std::vector<String> getAffectorFactories() const;

    ParticleEmitter* _createEmitter(const String& type);
    ParticleEmitter* _createEmitter(const String& type, cFile& stream);
    ParticleAffector* _createAffector(const String& type);
    ParticleAffector* _createAffector(const String& type, cFile& stream);
    // Through the object's own factory; an object without one is left alone.
    void _destroyEmitter(ParticleEmitter* emitter);
    void _destroyAffector(ParticleAffector* affector);

private:
    bool parseScript(const String& path, bool reload);
    void parseEmitter(const String& type, TextTokenizer& tokenizer, ParticleSystem* system);
    void parseAffector(const String& type, TextTokenizer& tokenizer, ParticleSystem* system);
    bool saveScript_intern(String& output, ParticleSystem& system);

    ParticleEmitterFactory* emitterFactory(const String& type, int line) const;
    ParticleAffectorFactory* affectorFactory(const String& type, int line) const;

    std::map<String, ParticleSystem> mTemplates;
    std::map<String, ParticleSystem*> mSystems;
    std::map<String, ParticleEmitterFactory*> mEmitterFactories;
    std::map<String, ParticleAffectorFactory*> mAffectorFactories;
    std::vector<String> mScripts;
    std::map<String, String> mTemplateFiles;
    float mTimeFactor = 1.0f;
};

extern template class tSingleton<ParticleSystemMgr>;

} // namespace Kel
