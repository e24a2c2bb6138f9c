// Dynamic libraries: opening by name, symbols, closing. A relative name is
// looked for in the application's folder first; the current folder is never
// searched. Any thread may call these; failures are null or false, with the
// loader's reason in lastLibraryError (per thread).
#pragma once

namespace os {

using LibraryHandle = void*;

// The platform's suffix for a library file: ".so", or ".dll" on Windows.
const char* librarySuffix();
// The suffix that messages name a library file with: ".so", or ".DLL" on
// Windows, as its own messages have always said.
const char* librarySuffixInMessages();
// The folder of the running program, ending in '/' ("" when unknown).
const char* applicationFolder();

// A backslash in the name is a folder separator. An absolute name is opened as
// it is. A relative name is tried in the application's folder; a bare file name
// then goes to the system's search, which for an installed library includes the
// installed plug-in folder.
LibraryHandle openLibrary(const char* name);
bool closeLibrary(LibraryHandle library);
void* librarySymbol(LibraryHandle library, const char* symbol);
const char* lastLibraryError();

} // namespace os
