/*
 * Wraps dlopen and its companions, keeping the reason for a failed open or close in a per-thread
 * string. openLibrary turns the name into one path, absolute, beside the program or bare, and
 * openExactly makes the single attempt to load it.
 */
#include "dynamicLibrary.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace os {

namespace {

thread_local std::string tError;

std::string readApplicationFolder()
{
    char path[PATH_MAX];
    // readlink does not end the text with a zero, so one byte is left for it. "/opt/app/run" is
    // then cut after its last slash to "/opt/app/".
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "";
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash)
        return "";
    slash[1] = '\0';
    return path;
}

void* openExactly(const std::string& path)
{
    // Clears any older error, so that the text read after a failure belongs to this dlopen.
    dlerror();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        tError = reason ? reason : "unknown error";
    }
    return handle;
}

bool fileExists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

} // namespace

const char* librarySuffix()
{
    return ".so";
}

const char* librarySuffixInMessages()
{
    return ".so";
}

const char* applicationFolder()
{
    static const std::string folder = readApplicationFolder();
    return folder.c_str();
}

LibraryHandle openLibrary(const char* name)
{
    if (!name || !name[0]) {
        tError = "no library name";
        return nullptr;
    }
    // As with every path handed to the disk, a backslash separates folders.
    std::string path(name);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path[0] == '/')
        return openExactly(path);
    const std::string local = applicationFolder() + path;
    // A name with a folder in it stays with the application's folder even when no file is there,
    // so the error names that path. Only a bare name goes on to the system's search.
    if (fileExists(local) || path.find('/') != std::string::npos)
        return openExactly(local);
    // dlopen never looks in the current folder for a bare name.
    return openExactly(path);
}

bool closeLibrary(LibraryHandle library)
{
    if (!library)
        return false;
    if (dlclose(library) != 0) {
        const char* reason = dlerror();
        tError = reason ? reason : "unknown error";
        return false;
    }
    return true;
}

void* librarySymbol(LibraryHandle library, const char* symbol)
{
    if (!library || !symbol)
        return nullptr;
    return dlsym(library, symbol);
}

const char* lastLibraryError()
{
    return tError.c_str();
}

} // namespace os
