/*
 * Works on paths as text and leaves the disk work to the os helpers. A listing splits its search
 * path into folder and wildcard, collects the folder's entries and then filters them; getFiles
 * derives a search path for each subfolder that is not a link and calls itself, so the results
 * gather in one vector. A free file name is found by trying candidates against fileExist. File
 * names are prepared through a map table, one byte at a time.
 */
#include "fileSystem.h"

#include "fileInfo.h"
#include "stringTools.h"

#include "fileHelpers.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace Kel {

namespace {

const char kAllFiles[] = "*.*";

struct Entry
{
    String name;
    bool isDirectory;
    bool isLink;
};

void collectEntry(const char* name, bool isDirectory, bool isLink, void* user)
{
    // user is the entry vector that searchEntries hands to listDirectory.
    static_cast<std::vector<Entry>*>(user)->push_back({String(name), isDirectory, isLink});
}

// The directory search of a search path: its folder (before the last
// separator) and the wildcard after it. False when nothing at all is found.
bool searchEntries(const String& searchPath, std::vector<Entry>& entries)
{
    // "data\*.txt" splits into the folder "data" and the wildcard "*.txt"; without a separator the
    // current folder "." is searched.
    const size_t separator = searchPath.find_last_of("\\/");
    const String folder = separator == String::npos ? String(".") : String(searchPath.substr(0, separator));
    const String spec = separator == String::npos ? searchPath : String(searchPath.substr(separator + 1));
    std::vector<Entry> all;
    if (!os::listDirectory(folder.c_str(), collectEntry, &all))
        return false;
    // "*.*" and "*" take every name; a folder always holds "." and "..", so
    // such a search of an existing folder finds something.
    if (spec == kAllFiles || spec == "*" || spec.empty()) {
        entries = std::move(all);
        return true;
    }
    // The wildcard is compared through the lower-case table, so "*.TXT" also finds "a.txt".
    const StringTools::MapTable lowerCase = StringTools::getMapTable(StringTools::MAP_LOWERCASE);
    entries.clear();
    for (Entry& entry : all)
        if (StringTools::wcMatch(spec.c_str(), entry.name.c_str(), lowerCase))
            entries.push_back(std::move(entry));
    return !entries.empty();
}

// The search path of a subfolder: its name and "\" in front of the last "*.*",
// or appended when there is none.
String subSearchPath(const String& searchPath, const String& name)
{
    // "data\*.*" and "tex" give "data\tex\*.*". Without "*.*" the result ends in "\", so searching
    // it has an empty wildcard, which takes every name.
    const size_t wildcard = searchPath.rfind(kAllFiles);
    if (wildcard == String::npos)
        return searchPath + name + "\\";
    String result(searchPath.substr(0, wildcard));
    result += name + "\\" + String(searchPath.substr(wildcard));
    return result;
}

// "data\*.*" gives "data\", separator included, so that a file name can be appended directly.
String searchFolder(const String& searchPath)
{
    const size_t wildcard = searchPath.rfind(kAllFiles);
    return wildcard == String::npos ? searchPath : String(searchPath.substr(0, wildcard));
}

bool isDrive(const String& part)
{
    return part.size() == 2 && part[1u] == ':';
}

bool allDigits(const String& text)
{
    // Empty text passes too.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Adds one to the trailing run of digits as text, so no run is too long.
void incrementTrailingNumber(String& base)
{
    size_t start = base.size();
    while (start > 0 && base[start - 1] >= '0' && base[start - 1] <= '9')
        --start;
    // There is no number to raise yet: "shot" becomes "shot1".
    if (start == base.size()) {
        base += '1';
        return;
    }
    // Carries from the right: "a19" becomes "a20". A run of nines turns to zeros here and gets its
    // leading 1 after the loop, so "a99" becomes "a00" and then "a100".
    for (size_t i = base.size(); i-- > start;) {
        if (base[i] != '9') {
            ++base[i];
            return;
        }
        base[i] = '0';
    }
    base.insert(start, 1, '1');
}

} // namespace

bool FileSystem::getFiles(const String& searchPath, StringVector& out, const String& pattern, bool ignoreCase)
{
    std::vector<Entry> entries;
    if (!searchEntries(searchPath, entries))
        return false;
    const String folder = searchFolder(searchPath);
    for (const Entry& entry : entries) {
        // Folders are not tested against the pattern. The inner call's result is dropped, so a
        // subfolder in which nothing is found does not fail the whole search.
        if (entry.isDirectory) {
            // A linked folder may lead back up the tree: it is not followed.
            if (!entry.isLink)
                getFiles(subSearchPath(searchPath, entry.name), out, pattern, ignoreCase);
        } else if (entry.name.match(pattern, ignoreCase)) {
            out.push_back(folder + entry.name);
        }
    }
    return true;
}

bool FileSystem::getDirectories(const String& searchPath, StringVector& out, const String& pattern,
                                bool ignoreCase)
{
    std::vector<Entry> entries;
    if (!searchEntries(searchPath, entries))
        return false;
    for (const Entry& entry : entries) {
        if (searchPath.match(pattern, ignoreCase))
            out.push_back(searchPath);
        if (entry.isDirectory && !entry.isLink)
            getFiles(subSearchPath(searchPath, entry.name), out, pattern, ignoreCase);
    }
    return true;
}

String FileSystem::buildRelativePath(const String& path, const String& base)
{
    String pathCopy(path);
    String baseCopy(base);
    std::replace(pathCopy.begin(), pathCopy.end(), '/', '\\');
    std::replace(baseCopy.begin(), baseCopy.end(), '/', '\\');
    StringVector pathParts;
    StringVector baseParts;
    pathCopy.split(pathParts, "\\");
    baseCopy.split(baseParts, "\\");

    // Counts the leading parts both paths share. For "c:\game\data\a.txt" against "c:\game\bin"
    // that is 2; the one base part left gives "..\", and the rest of the path follows, making
    // "..\data\a.txt".
    size_t common = 0;
    while (common < pathParts.size() && common < baseParts.size()) {
        pathParts[common].toLowerCase();
        baseParts[common].toLowerCase();
        if (pathParts[common] != baseParts[common])
            break;
        ++common;
    }

    String result;
    for (size_t i = common; i < baseParts.size(); ++i)
        result += "..\\";
    bool first = true;
    for (size_t i = common; i < pathParts.size(); ++i) {
        // A drive among the remaining parts means there is no relative way, so the "..\" steps are
        // thrown away: "d:\x\y" against "c:\z" gives "d:\x\y".
        if (isDrive(pathParts[i]))
            result.clear();
        else if (!first)
            result += '\\';
        result += pathParts[i];
        first = false;
    }
    return result;
}

bool FileSystem::fileExist(const String& path)
{
    os::FileStatus status;
    return os::fileStatus(path.c_str(), status);
}

int64_t FileSystem::fileSize(const String& path)
{
    // A result of 0 stands for an empty file as well as for a failed query; fileExist tells them
    // apart.
    os::FileStatus status;
    return os::fileStatus(path.c_str(), status) ? status.size : 0;
}

String FileSystem::getNextUniqueFilename(const String& directory, const String& name)
{
    // The last dot starts the extension, which stays unchanged while the base is varied.
    const size_t dot = name.rfind('.');
    String base = dot == String::npos ? name : String(name.substr(0, dot));
    const String extension = dot == String::npos ? String() : String(name.substr(dot));
    // The name itself is tried first: "shot.tga", "shot1.tga", "shot2.tga". An empty or all-digit
    // base gets a 0 appended instead: "7.tga", "70.tga", "700.tga".
    for (;;) {
        String candidate = directory + base + extension;
        if (!fileExist(candidate))
            return candidate;
        // Each candidate is longer or numerically larger than the one before,
        // so the search ends with the folder's contents.
        if (base.empty() || allDigits(base))
            base += '0';
        else
            incrementTrailingNumber(base);
    }
}

bool FileSystem::getFileInfo(const String& path, FileInfo& info, unsigned int)
{
    os::FileStatus status;
    if (!os::fileStatus(path.c_str(), status))
        return false;
    // Reached only after a successful query, so a failure leaves info untouched. The reset also
    // clears the owner and the archive's fields, which are not set for a disk file.
    info.reset();
    // One byte is kept for the terminating 0, so a path of 300 characters is cut to its first 255.
    const size_t length = std::min(path.size(), sizeof info.name - 1);
    std::memcpy(info.name, path.data(), length);
    info.name[length] = '\0';
    // Sizes beyond the field's range are held at UINT_MAX instead of wrapping to a small number.
    const unsigned int size = status.size > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(status.size);
    info.size = info.dataSize = size;
    info.modificationTime = status.modificationTime;
    return true;
}

bool FileSystem::deleteFile(const String& path)
{
    return os::deleteFile(path.c_str());
}

bool FileSystem::copyFile(const String& source, const String& destination, bool failIfExists)
{
    return os::copyFile(source.c_str(), destination.c_str(), failIfExists);
}

bool FileSystem::moveFile(const String& source, const String& destination)
{
    return os::moveFile(source.c_str(), destination.c_str());
}

void FileSystem::prepareFileName(char* destination, const char* source)
{
    if (source)
        StringTools::remap(destination, source, StringTools::getMapTable(StringTools::MAP_PATH));
}

void FileSystem::prepareFileName(char* destination, size_t capacity, const char* source)
{
    if (!source || !destination || capacity == 0)
        return;
    const StringTools::MapTable path = StringTools::getMapTable(StringTools::MAP_PATH);
    size_t i = 0;
    // Stopping one short of the capacity leaves room for the terminating 0: a capacity of 4 turns
    // "ABCDEF" into "abc".
    for (; i + 1 < capacity && source[i]; ++i)
        destination[i] = static_cast<char>(path[static_cast<uint8_t>(source[i])]);
    destination[i] = '\0';
}

void FileSystem::prepareFileName(String& path)
{
    const StringTools::MapTable table = StringTools::getMapTable(StringTools::MAP_PATH);
    for (char& c : path)
        c = static_cast<char>(table[static_cast<uint8_t>(c)]);
}

WString FileSystem::getLastError()
{
    // The code is fetched before other work, because later calls could replace it.
    const int code = os::lastErrorCode();
    char message[512];
    os::errorText(code, message, sizeof message);
    WString text;
    text.toString(String(message));
    return text;
}

bool FileSystem::touch(const String& path)
{
    return os::touchFile(path.c_str());
}

} // namespace Kel
