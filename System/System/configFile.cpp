#include "configFile.h"

#include "kelException.h"
#include "logManager.h"

#include "textFile.h"

#include <cstring>

namespace Kel {

void ConfigFile::load(const String& fileName, const String& separator)
{
    mSettings.clear();
    mFileName = fileName;

    std::FILE* file = os::openTextFile(fileName.c_str(), "r");
    if (!file) {
        if (LogManager* manager = LogManager::InstancePtr())
            manager->logMessage(String("ConfigFile::load() file not found: ") + fileName + "\n", 2);
        throw Exception(8, String("'") + fileName + "' file not found!", "ConfigFile::load", "configFile", 70);
    }

    char buffer[100];
    while (std::fgets(buffer, sizeof buffer, file)) {
        const String piece(buffer, std::strlen(buffer));
        // The trimmed copy only decides about empty and comment lines; key and
        // value come from the piece itself, so " =x" keeps its (blank) key.
        String trimmed(piece);
        trimmed.trim(true, true);
        if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == '@' || trimmed[0] == '\n')
            continue;
        const size_t at = piece.find(separator);
        if (at == String::npos)
            continue;
        String key(piece, 0, at);
        String value;
        const size_t valueStart = at + separator.size();
        const size_t lineFeed = piece.find('\n', valueStart);
        if (lineFeed != String::npos)
            value = String(piece, valueStart, lineFeed - valueStart);
        if (key.empty() || value.empty())
            continue;
        key.trim(true, true);
        value.trim(true, true);
        mSettings.emplace(std::move(key), std::move(value));
    }
    std::fclose(file);
}

void ConfigFile::save()
{
    std::FILE* file = os::openTextFile(mFileName.c_str(), "w");
    if (!file)
        return;
    for (const auto& [key, value] : mSettings)
        std::fprintf(file, "%s %s %s\n", key.c_str(), "=", value.c_str());
    std::fclose(file);
}

String ConfigFile::getSetting(const String& key) const
{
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
    return MapIterator{mSettings.begin(), mSettings.end()};
}

} // namespace Kel
