// File helpers: the few file-system services the library's streams and
// utilities rest on. Paths may use "\" separators; they become "/" here.
// Stateless and thread-safe. Failures give false, null or -1 and leave errno set.
#pragma once

#include <cstdint>
#include <cstdio>

namespace os {

// fopen with the path's "\" turned into "/"; a directory is never opened.
std::FILE* openFile(const char* path, const char* mode);
// 64-bit positioning of an open file: seek from the start, and the position (-1 on failure).
bool seekFile(std::FILE* file, int64_t position);
int64_t tellFile(std::FILE* file);
// Length of an open file, or -1 when it cannot be found; the position is kept.
int64_t fileLength(std::FILE* file);

} // namespace os
