// The ".particle" script writer of ParticleSystemMgr, and rebind, which reads
// the scripts again and copies the new templates into the live systems.
#include "particleSystemMgr.h"

#include "fileDisk.h"
#include "logManager.h"
#include "particleAffector.h"
#include "particleEmitter.h"

#include <algorithm>

namespace Kel {

namespace {

// Width to which the indent, the opening quote and the name are filled. For "size" the line holds
// 9 characters and gets 15 blanks; a name of 19 characters or more gets none.
constexpr size_t kValueColumn = 24;

String versionLine()
{
    String line;
    // The reader accepts this line at the top of a file and skips the number.
    line.sprintf("version %d\n", 1);
    return line;
}

// One block of an emitter or affector: head, a filled line per parameter of
// its type's dictionary, end.
void appendBlock(String& output, const char* kind, const StringInterface& object, const String& type,
                 const char* dictionarySuffix)
{
    output += String("  ") + kind + " " + type + "\n  {\n";
    // The dictionary is looked up by type plus suffix, so type "Point" with "Emitter" asks for
    // "PointEmitter". Without a dictionary the block is still written, but with no parameter
    // lines.
    if (const ParamDictionary* dictionary = StringInterface::getParamDictionary(type + dictionarySuffix, false))
        for (const ParameterDef& parameter : dictionary->getParameters()) {
            String line = "    \"" + parameter.name;
            if (line.size() < kValueColumn)
                line.append(kValueColumn - line.size(), ' ');
            // The two blanks are added even after a long name that got no filling; without them
            // the reader could not tell name from value.
            output += line + "  " + object.getParameter(parameter.name) + "\"\n";
        }
    output += "\n  }\n";
}

// Writes the version line once, ahead of the whole body, however many systems the body holds. The
// && chain reaches close only after both writes were complete.
bool writeScript(const String& path, const String& body)
{
    cFileDisk file;
    if (!file.open(path.c_str(), cFileDisk::OPEN_REPLACE))
        return false;
    const String version = versionLine();
    // Left unclosed on a short write, the stream drops the new file and keeps the old.
    return file.write(version.data(), unsigned(version.size())) == version.size() &&
           file.write(body.data(), unsigned(body.size())) == body.size() && file.close();
}

// A template name becomes a file name inside the directory: anything that
// could lead out of it is refused.
bool isPlainFileName(const String& name)
{
    // Refuses "", ".", "..", "a/b" and "a\b", while a dot inside a name, as in "fire.big", is
    // allowed.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == String::npos;
}

} // namespace

// Replaces the content of output and does not append, so a caller that gathers several systems
// needs a fresh string for each. Text goes out in the order the reader expects: system parameters,
// then emitters, then affectors.
bool ParticleSystemMgr::saveScript_intern(String& output, ParticleSystem& system)
{
    output = "\n";
    output += "particlesystem \"" + system.getTemplateName() + "\"";
    output += "\n{\n";
    if (const ParamDictionary* dictionary = system.getParamDictionary())
        for (const ParameterDef& parameter : dictionary->getParameters())
            output += "  \"" + parameter.name + "  " + system.getParameter(parameter.name) + "\"\n";
    output += "\n";
    const unsigned short emitters = system.getNumEmitters();
    for (unsigned short i = 0; i < emitters; ++i)
        if (const ParticleEmitter* emitter = system.getEmitter(i))
            appendBlock(output, "emitter", *emitter, emitter->getType(), "Emitter");
    const unsigned short affectors = system.getNumAffectors();
    for (unsigned short i = 0; i < affectors; ++i)
        if (const ParticleAffector* affector = system.getAffector(i))
            appendBlock(output, "affector", *affector, affector->getType(), "Affector");
    output += "\n}\n";
    return true;
}

// Puts all templates into one file, whereas saveScriptDirectory gives each its own. The path is
// not added to the list that rebind reads.
bool ParticleSystemMgr::saveScript(const String& path)
{
    String body;
    for (auto& entry : mTemplates) {
        String text;
        saveScript_intern(text, entry.second);
        body += text;
    }
    return writeScript(path, body);
}

// Returns false if any file could not be written, but still tries the others. Templates left out,
// either as unmodified or because their name cannot serve as a file name, do not affect the
// result. The directory needs its trailing separator.
bool ParticleSystemMgr::saveScriptDirectory(const String& directory, bool onlyModified)
{
    bool allWritten = true;
    for (auto& [name, system] : mTemplates) {
        if (onlyModified && !system.isEditorScriptModified())
            continue;
        if (!isPlainFileName(name))
            continue;
        const String path = directory + name + ".particle";
        // Listing the path makes a full rebind read the saved file too; the search keeps a
        // repeated save from listing it twice.
        if (std::find(mScripts.begin(), mScripts.end(), path) == mScripts.end())
            mScripts.push_back(path);
        String text;
        saveScript_intern(text, system);
        // writeScript stands on the left of && so that it runs even after an earlier failure; the
        // other way round, the first failure would stop all later writes.
        allWritten = writeScript(path, text) && allWritten;
    }
    return allWritten;
}

// An empty name rereads all listed scripts and refreshes each live system whose template is found;
// a given name rereads just the file that defined it and refreshes only the systems made from that
// template.
void ParticleSystemMgr::rebind(const String& templateName)
{
    const bool verbose = LogManager::checkDefLogLevel(1);
    if (verbose)
        LogManager::defLevelMessage("ParticleSystemMgr::rebind()\n");
    if (templateName.empty()) {
        // The map holds the templates by value, so pointers to them taken earlier are invalid from
        // here on.
        mTemplates.clear();
        for (size_t i = 0; i < mScripts.size(); ++i) {
            const String path = mScripts[i];
            parseScript(path, true);
            if (verbose)
                LogManager::defLevelMessage("- reload %s\n", path.c_str());
        }
    } else {
        const auto file = mTemplateFiles.find(templateName);
        if (file != mTemplateFiles.end()) {
            const String path = file->second;
            // The whole file is parsed again, including any other templates in it, but the name
            // test in the loop below keeps their live systems as they are.
            parseScript(path, true);
            if (verbose)
                LogManager::defLevelMessage("- reload %s\n", path.c_str());
        }
    }
    for (auto& [name, system] : mSystems) {
        // A system whose template no longer exists after the reload keeps its present state.
        const ParticleSystem* source = getTemplate(system->getTemplateName());
        if (!source) {
            if (verbose)
                LogManager::defLevelMessage("- name='%s' (template='%s') unknown\n", system->getName().c_str(),
                                            system->getTemplateName().c_str());
            continue;
        }
        if (!templateName.empty() && templateName != system->getTemplateName())
            continue;
        if (verbose)
            LogManager::defLevelMessage("- name='%s' (template='%s')\n", system->getName().c_str(),
                                        system->getTemplateName().c_str());
        // The assignment overwrites the name along with everything else, so the live system's own
        // name is saved first and put back afterwards.
        const String keep = system->getName();
        *system = *source;
        system->setName(keep);
        // Assignment rebuilds the emitters without their streak flags; createSystem rechecks too.
        system->recheck();
    }
}

} // namespace Kel
