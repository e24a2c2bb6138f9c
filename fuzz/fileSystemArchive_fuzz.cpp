// The "FILESYSTEM" archive over a folder tree the input builds: files and
// folders of any name, links leading anywhere (out of the folder too), and then
// names to look up. The walk must end, index only what lies inside the folder,
// find every name it lists and nothing that leaves the folder.
#include "fileSystemArchive.h"

#include "fileInfo.h"
#include "stringTools.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char kSecret[] = "SECRET";

// Reads the input front to back; past its end every value is 0.
struct Input
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // A name of up to 15 bytes; "/" and NUL, which no entry can hold, become "_".
    std::string name()
    {
        std::string text;
        for (unsigned length = byte() % 16; length && !done(); --length) {
            const char c = char(byte());
            text += c == '/' || c == '\0' ? '_' : c;
        }
        return text;
    }
};

struct Tree
{
    fs::path base;   // holds the secret beside the root
    fs::path root;
};

const Tree& tree()
{
    // Lower case: the archive's name arrives normalised. A memory file system,
    // where there is one, builds and removes a tree each run many times faster.
    static const Tree paths = [] {
        std::error_code error;
        const fs::path folder = fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
        const fs::path base = folder / ("kelfilesystemfuzz" + std::to_string(::getpid()));
        return Tree{base, base / "root"};
    }();
    return paths;
}

// Builds the tree: each step makes a file, makes a folder and enters it,
// leaves a folder, makes a link, or ends the tree.
void build(Input& in)
{
    const Tree& paths = tree();
    std::error_code error;
    fs::remove_all(paths.base, error);
    fs::create_directories(paths.root, error);
    std::ofstream(paths.base / "secret", std::ios::binary) << kSecret;
    const std::string linkTargets[] = {"..", "../..", "/", ".", "../secret", "../../secret", paths.base.string(),
                                       (paths.base / "secret").string(), "missing", "a"};
    fs::path folder = paths.root;
    int depth = 0;
    for (int steps = 0; steps < 48 && !in.done(); ++steps) {
        const uint8_t step = in.byte() % 5;
        if (step == 4)
            break;
        if (step == 2) {
            if (depth > 0) {
                folder = folder.parent_path();
                --depth;
            }
            continue;
        }
        const std::string name = in.name();
        if (name.empty() || name == "." || name == "..")
            continue;
        const fs::path path = folder / name;
        if (step == 0) {
            // Never the secret's bytes, so a read of the secret stands out.
            std::ofstream(path, std::ios::binary) << "in " << path.lexically_relative(paths.root).string();
        } else if (step == 1) {
            if (fs::create_directory(path, error) && depth < 16) {
                folder = path;
                ++depth;
            }
        } else {
            fs::create_symlink(linkTargets[in.byte() % 10], path, error);
        }
    }
}

bool leavesTheFolder(const char* name)
{
    if (name[0] == '/' || std::strchr(name, ':'))
        return true;
    for (const char* at = name; (at = std::strstr(at, "..")) != nullptr; at += 2)
        if ((at == name || at[-1] == '/') && (at[2] == 0 || at[2] == '/'))
            return true;
    return false;
}

// A file the archive serves: its info names it, and its bytes are never the secret.
void checkServed(kelFileSystem::FileSystemArchive& archive, const char* name, uint32_t hash)
{
    if (leavesTheFolder(name))
        __builtin_trap();
    Kel::FileInfo info;
    if (!archive.getFileInfo(name, &info, hash) || std::strcmp(info.name, name) != 0)
        __builtin_trap();
    if (info.size > 4096)
        return;
    std::vector<char> bytes(info.size + 1);
    if (archive.readFile(&info, bytes.data(), info.size, info.readWord) &&
        std::string(bytes.data(), info.size) == kSecret)
        __builtin_trap();   // a file from outside the folder
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    build(in);
    kelFileSystem::FileSystemArchive archive(tree().root.string().c_str());
    archive.refresh();
    for (int i = 0; i < archive.getNumFiles(); ++i) {
        Kel::HashConstCharPtr key;
        archive.getFileKey(key, i);
        if (!key.text || !archive.hasFile(key))
            __builtin_trap();
        checkServed(archive, key.text, key.hash);
    }
    // The rest of the input: names to look up, one per line.
    const std::string rest(reinterpret_cast<const char*>(data) + in.at, size - in.at);
    for (size_t start = 0; start <= rest.size();) {
        size_t end = rest.find('\n', start);
        if (end == std::string::npos)
            end = rest.size();
        const std::string name = rest.substr(start, end - start);
        start = end + 1;
        const uint32_t hash = Kel::StringTools::calcHash(name.c_str());
        const bool found = archive.hasFile(Kel::HashConstCharPtr{name.c_str(), hash});
        if (found != archive.getFileInfo(name.c_str(), nullptr, hash))
            __builtin_trap();
        if (found)
            checkServed(archive, name.c_str(), hash);
    }
    std::error_code error;
    fs::remove_all(tree().base, error);
    return 0;
}
