// dlopen and its kin over the Windows loader, for the tests that load a
// library themselves.
#pragma once

#include <string>

#include <windows.h>

#define RTLD_NOW 2
#define RTLD_LOCAL 0

inline std::string& dlLastError()
{
    // Each thread keeps its own text, so a failed load on one never shows on another.
    thread_local std::string text;
    return text;
}

inline void* dlopen(const char* path, int)
{
    HMODULE module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // A successful load empties the text, which dlerror reports as null.
    dlLastError() = module ? "" : "LoadLibrary failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(module);
}

inline void* dlsym(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}

inline int dlclose(void* library)
{
    // FreeLibrary returns nonzero on success, the reverse of dlclose.
    return FreeLibrary(reinterpret_cast<HMODULE>(library)) ? 0 : -1;
}

// The pointer stays valid until this thread's next dlopen; reading does not clear the text.
inline const char* dlerror()
{
    return dlLastError().empty() ? nullptr : dlLastError().c_str();
}
