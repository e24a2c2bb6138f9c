// The ".particle" script reader of ParticleSystemMgr: "particlesystem" blocks
// with system parameter lines and nested "emitter" and "affector" blocks, read
// from memory through the text tokenizer. Every loop ends with the tokens.
#include "particleSystemMgr.h"

#include "fileSystem.h"
#include "fileTempMem.h"
#include "logManager.h"
#include "particleAffector.h"
#include "particleEmitter.h"
#include "textTokenizer.h"

namespace Kel {

namespace {

// The name, then the rest of the line after the blanks behind it. A line
// that begins with a blank gives one part only.
StringVector splitLine(const String& line)
{
    StringVector parts;
    // The limit of one split keeps values with several parts together: "position 1 2 3" gives
    // "position" and "1 2 3".
    line.split(parts, "\t ", 1);
    return parts;
}

// The lines of one emitter or affector block up to its '}'.
template <class Object>
void parseBlock(TextTokenizer& tokenizer, Object* object, const String& type, const char* kind)
{
    // Starts right after the type name, so the block's own '{' comes through this loop and is
    // dropped by the string test below. The closing '}' is consumed here, so the caller goes on
    // with the token behind it.
    for (TextToken token = tokenizer.getNextToken();
         token.getType() != TextToken::TT_END && token.getType() != TextToken::TT_BRACE_CLOSE;
         token = tokenizer.getNextToken()) {
        if (token.getType() != TextToken::TT_STRING)
            continue;
        const StringVector parts = splitLine(token.convertToString());
        if (parts.size() < 2) {
            // A line without a value is noted only at the detailed log level and reading goes on;
            // parts may be empty, hence the guard before parts[0].
            if (LogManager::checkDefLogLevel(1))
                LogManager::defLevelMessage("   - %s [error]\n", parts.empty() ? "" : parts[0].c_str());
        } else if (object->setParameter(parts[0], parts[1])) {
            if (LogManager::checkDefLogLevel(1))
                LogManager::defLevelMessage("   - %s %s\n", parts[0].c_str(), parts[1].c_str());
        } else {
            // A parameter the object refuses is logged at level 3 and skipped, so one bad line
            // does not cost the rest of the block.
            logMessage(String("Bad particle ") + kind + " attribute line: '" + token.getExactText() + "' for " +
                           kind + " " + type + "\n",
                       3);
        }
    }
}

// Receives whatever token in a system block is not a nested block or a '}', without a check of its
// type, so a stray single word ends up in the missing parameter message. The system must not be
// null.
void parseSystemLine(const TextToken& token, ParticleSystem* system)
{
    const String line = token.convertToString();
    const StringVector parts = splitLine(line);
    if (parts.size() < 2) {
        logMessage("Missing Parameter in line: '" + line + "' in " + system->getName() + "\n", 3);
    } else if (!system->setParameter(parts[0], parts[1])) {
        logMessage("Bad particle system attribute line: '" + line + "' in " + system->getName() + "\n", 3);
    } else if (LogManager::checkDefLogLevel(1)) {
        LogManager::defLevelMessage(" - %s %s\n", parts[0].c_str(), parts[1].c_str());
    }
}

} // namespace

// A first load, which records the path and the template's file for later use by rebind.
bool ParticleSystemMgr::parseScript(const String& path)
{
    return parseScript(path, false);
}

bool ParticleSystemMgr::parseScript(const String& path, bool reload)
{
    // On reload the path is already listed. Adding it again would also lengthen mScripts while
    // rebind walks it, and that loop would never end. The path is recorded before the file is
    // opened, so a file that cannot be opened now is tried again by a full rebind.
    if (!reload)
        mScripts.push_back(path);
    cFileTempMem file;
    // Failing to open is the only case that returns false; bad lines are logged and the result is
    // still true.
    if (!file.open(path.c_str()))
        return false;
    TextTokenizer tokenizer(file);
    TextToken token = tokenizer.getNextToken();
    tokenizer.skipComment_oneLine(true);
    tokenizer.skipComment_block(true);
    for (; token.getType() != TextToken::TT_END; token = tokenizer.getNextToken()) {
        if (token.isExactText("version")) {
            tokenizer.getNextToken();   // the number is not used
            continue;
        }
        // Unknown tokens outside a block are passed over one at a time until the next known
        // keyword.
        if (!token.isExactText("particlesystem"))
            continue;
        const String name = tokenizer.getNextToken().convertToString();
        logMessage("registering particleTemplate: '" + name + "'\n", 2);
        ParticleSystem* system = createTemplate(name);
        system->setTemplateName(name);
        // Lets rebind find the file of a single template. If two files define the same name, the
        // one loaded last is remembered.
        if (!reload)
            mTemplateFiles[name] = path;
        tokenizer.readUntilToken(TextToken(TextToken::TT_BRACE_OPEN));
        // After a nested block that parseBlock has read, its '}' is already gone, so the next '}'
        // seen here closes the system.
        for (TextToken line = tokenizer.getNextToken(); line.getType() != TextToken::TT_END;
             line = tokenizer.getNextToken()) {
            if (line.isExactText("emitter"))
                parseEmitter(tokenizer.getNextToken().convertToString(), tokenizer, system);
            else if (line.isExactText("affector"))
                parseAffector(tokenizer.getNextToken().convertToString(), tokenizer, system);
            else if (line.getType() == TextToken::TT_BRACE_CLOSE)
                break;
            else
                parseSystemLine(line, system);
        }
    }
    return true;
}

void ParticleSystemMgr::parseEmitter(const String& type, TextTokenizer& tokenizer, ParticleSystem* system)
{
    if (!system)
        return;
    logMessage(" * emitter: '" + type + "'\n", 1);
    // The parameter lines are read only when addEmitter returns an object to receive them.
    if (ParticleEmitter* emitter = system->addEmitter(type))
        parseBlock(tokenizer, emitter, type, "emitter");
}

void ParticleSystemMgr::parseAffector(const String& type, TextTokenizer& tokenizer, ParticleSystem* system)
{
    if (!system)
        return;
    logMessage(" * affector: '" + type + "'\n", 1);
    if (ParticleAffector* affector = system->addAffector(type))
        parseBlock(tokenizer, affector, type, "affector");
}

// The directory must end with its separator, because the pattern is simply appended to it. The
// result tells whether any script was found, not whether each one could be opened.
bool ParticleSystemMgr::parseScriptDirectory(const String& directory)
{
    StringVector files;
    if (FileSystem::getFiles(directory + "*.*", files, "*.particle", false))
        for (const String& file : files)
            parseScript(file, false);
    return !files.empty();
}

} // namespace Kel
