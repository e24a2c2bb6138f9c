/*
 * Loads libraries through LoadLibraryExW with explicit search flags, and turns system error codes
 * into per-thread text. Names are handled with forward slashes until openExactly converts them to
 * wide text with backslashes. openLibrary first decides between an absolute path, the
 * application's folder and the system's search, then makes a single attempt.
 */
#include "dynamicLibrary.h"

#include "fileHelpers.h"

#include <string>

#include <windows.h>

namespace os {

namespace detail {
std::wstring widePath(const std::string& path);
std::string narrowPath(const wchar_t* path);
} // namespace detail

namespace {

thread_local std::string tError;

std::string readApplicationFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return "";
        // A path that does not fit is cut and the returned length equals the buffer size, so only
        // a smaller length is complete. Otherwise the buffer doubles, from 260 to 520 and on.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::string folder = detail::narrowPath(path.c_str());
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? "" : folder.substr(0, slash + 1);
}

bool isAbsolute(const std::string& path)
{
    // Expects backslashes already turned into slashes. "C:/x" is absolute, while "C:x" is not, as
    // it depends on that drive's current folder.
    return path[0] == '/' || (path.size() > 2 && path[1] == ':' && path[2] == '/');
}

void recordError(DWORD code)
{
    char text[512];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    // System messages end in a line break, which is cut so the text can stand inside a longer
    // message.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    // A code without a system message still gives text, such as "error 126" for code 126.
    tError = length ? std::string(text, length) : "error " + std::to_string(code);
}

void* openExactly(const std::string& path)
{
    std::wstring wide = detail::widePath(path);
    for (wchar_t& c : wide)
        if (c == L'/')
            c = L'\\';
    // The library's own dependencies are looked for beside it first (a folder
    // only a full path has), and the current folder is never searched.
    const DWORD search = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS | (isAbsolute(path) ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR : 0);
    HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, search);
    // The error code is read right after the failure, before another system call can replace it.
    if (!module)
        recordError(GetLastError());
    return reinterpret_cast<void*>(module);
}

} // namespace

const char* librarySuffix()
{
    return ".dll";
}

const char* librarySuffixInMessages()
{
    return ".DLL";
}

const char* applicationFolder()
{
    // Worked out once, on first use; the static string keeps the returned pointer valid for later
    // callers.
    static const std::string folder = readApplicationFolder();
    return folder.c_str();
}

LibraryHandle openLibrary(const char* name)
{
    if (!name || !name[0]) {
        tError = "no library name";
        return nullptr;
    }
    std::string path(name);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (isAbsolute(path))
        return openExactly(path);
    // A relative name is always made absolute: LoadLibrary would otherwise search the current folder.
    const std::string local = applicationFolder() + path;
    FileStatus status;
    // "plugins/x.dll" is opened under the application's folder even if missing there; a bare
    // "x.dll" not found there goes to the default search folders.
    if (fileStatus(local.c_str(), status) || path.find('/') != std::string::npos)
        return openExactly(local);
    return openExactly(path);
}

bool closeLibrary(LibraryHandle library)
{
    if (!library)
        return false;
    if (!FreeLibrary(reinterpret_cast<HMODULE>(library))) {
        recordError(GetLastError());
        return false;
    }
    return true;
}

void* librarySymbol(LibraryHandle library, const char* symbol)
{
    if (!library || !symbol)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), symbol));
}

const char* lastLibraryError()
{
    return tError.c_str();
}

} // namespace os
