// Opens a text file for the C runtime's stream functions under the library's
// path rules: a backslash stands for "/", a folder is never opened as a file,
// and a device is never opened for reading. Any thread. Failure gives null, as
// fopen does.
#pragma once

#include <cstdio>

namespace os {

std::FILE* openTextFile(const char* path, const char* mode);

} // namespace os
