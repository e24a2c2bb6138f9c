/*
 * Reads separated key and value lines into an ordered multimap, answers lookups from it and writes
 * it back to the file last named in load. Repeated keys are kept side by side; the single-value
 * calls work on the first of them, getMultiSetting on the whole group. Comment lines and skipped
 * lines never enter the map, so a load followed by a save drops them.
 */
#include "configFile.h"

#include "kelException.h"
#include "logManager.h"

#include "fileHelpers.h"
#include "textFile.h"

#include <cstring>

namespace Kel {

namespace {

// Far more than any settings file holds; an endless input (a pipe that never
// closes) ends here instead of filling the memory.
constexpr size_t kMaxPieces = size_t(1) << 20;

// Also ends a load that runs past kMaxPieces. The log line is written only if a LogManager exists;
// the exception is raised either way.
[[noreturn]] void fileNotFound(const String& fileName)
{
    if (LogManager* manager = LogManager::InstancePtr())
        manager->logMessage(String("ConfigFile::load() file not found: ") + fileName + "\n", 2);
    throw Exception(8, String("'") + fileName + "' file not found!", "ConfigFile::load", "configFile", 70);
}

} // namespace

void ConfigFile::load(const String& fileName, const String& separator)
{
    // Clearing comes before opening, so a failed load leaves no settings, while mFileName already
    // names the new file.
    mSettings.clear();
    mFileName = fileName;

    std::FILE* file = os::openTextFile(fileName.c_str(), "r");
    if (!file)
        fileNotFound(fileName);

    char buffer[100];
    size_t pieces = 0;
    while (std::fgets(buffer, sizeof buffer, file)) {
        if (++pieces > kMaxPieces) {
            // fileNotFound does not return, so the stream must be closed and the partial settings
            // dropped first.
            std::fclose(file);
            mSettings.clear();
            fileNotFound(fileName);
        }
        const String piece(buffer, std::strlen(buffer));
        // The trimmed copy only decides about empty and comment lines; key and
        // value come from the piece itself, so " =x" keeps its (blank) key.
        String trimmed(piece);
        trimmed.trim(true, true);
        if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == '@' || trimmed.front() == '\n')
            continue;
        // The first separator splits the piece: "a=b=c" gives key "a" and value "b=c".
        const size_t at = piece.find(separator);
        if (at == String::npos)
            continue;
        String key(piece, 0, at);
        String value;
        const size_t valueStart = at + separator.size();
        const size_t lineFeed = piece.find('\n', valueStart);
        if (lineFeed != String::npos)
            value = String(piece, valueStart, lineFeed - valueStart);
        // This test runs before trimming, so "k=" with nothing after it is skipped, while "k= " is
        // stored with a blank value.
        if (key.empty() || value.empty())
            continue;
        key.trim(true, true);
        value.trim(true, true);
        // A multimap puts a new entry after those with an equal key, so repeated keys stay in file
        // order.
        mSettings.emplace(std::move(key), std::move(value));
    }
    std::fclose(file);
}

bool ConfigFile::save()
{
    os::FileReplacement* replacement = os::beginReplace(mFileName.c_str());
    std::FILE* file = os::replacementStream(replacement);
    if (!file)
        return false;
    for (const auto& [key, value] : mSettings)
        if (std::fprintf(file, "%s %s %s\n", key.c_str(), "=", value.c_str()) < 0) {
            // A failed write gives up the replacement, so the half-written text never takes the
            // old file's place.
            os::abandonReplace(replacement);
            return false;
        }
    return os::commitReplace(replacement);
}

String ConfigFile::getSetting(const String& key) const
{
    // lower_bound gives the first entry not less than key, which may be a different, later key,
    // hence the comparison below.
    const auto found = mSettings.lower_bound(key);
    return found == mSettings.end() || found->first != key ? String() : found->second;
}

StringVector ConfigFile::getMultiSetting(const String& key) const
{
    StringVector values;
    const auto [first, end] = mSettings.equal_range(key);
    for (auto entry = first; entry != end; ++entry)
        values.push_back(entry->second);
    return values;
}

void ConfigFile::setSetting(const String& key, const String& value)
{
    // lower_bound, not find: find may give any of several equal keys.
    const auto found = mSettings.lower_bound(key);
    if (found != mSettings.end() && found->first == key)
        found->second = value;
    else
        mSettings.emplace(key, value);
}

void ConfigFile::setSetting(const String& key, uint32_t value)
{
    setSetting(key, String(static_cast<unsigned int>(value)));
}

ConfigFile::MapIterator ConfigFile::getSettingsIterator()
{
    // Both iterators point into mSettings, so a later load, which clears it, leaves them invalid.
    return MapIterator{mSettings.begin(), mSettings.end()};
}

} // namespace Kel
