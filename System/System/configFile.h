// ConfigFile: key and value lines of a text file in a multimap ordered by key,
// looked up, changed and written back. Owns its settings; one thread at a time.
// load raises Exception 8 (after a log line) when the file cannot be opened or
// never ends; malformed lines are skipped silently. save replaces the file
// whole or leaves it as it was, and says which.
#pragma once

#include "kelExport.h"
#include "kelString.h"

#include <cstdint>
#include <map>

namespace Kel {

class KEL_API ConfigFile
{
public:
    using SettingsMultiMap = std::multimap<String, String>;

    // The settings from the first entry to the end; callers step it themselves.
    struct MapIterator
    {
        SettingsMultiMap::iterator current;
        SettingsMultiMap::iterator end;
    };

    ConfigFile() = default;
    ConfigFile(const ConfigFile&) = default;
    ConfigFile& operator=(const ConfigFile&) = default;
    ~ConfigFile() = default;

    // Replaces every setting by the file's. The file is read in pieces of at
    // most 99 characters, each taken as a line: a line needs its line feed, and
    // a longer line loses its first piece.
    void load(const String& fileName, const String& separator = "=");
    // Every entry as "key = value", whatever separator it was loaded with;
    // false when the file could not be written in full.
    bool save();

    // The first value of the key, or empty.
    String getSetting(const String& key) const;
    StringVector getMultiSetting(const String& key) const;
    // Replaces the first value of the key, or adds an entry.
    void setSetting(const String& key, const String& value);
    void setSetting(const String& key, uint32_t value);

    MapIterator getSettingsIterator();

private:
    SettingsMultiMap mSettings;
    String mFileName;
};

} // namespace Kel
