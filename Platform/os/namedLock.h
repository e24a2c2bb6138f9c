// A lock shared by every process that opens it under the same name: an
// exclusive lock on a file in the runtime folder. The name is sanitised, so it
// can never reach outside that folder. Each handle belongs to one thread at a
// time; a failed open gives -1 and lock or unlock on it returns false.
#pragma once

namespace os {

// Opens (creating if needed) the lock of that name; -1 on failure.
int openNamedLock(const char* name);
// Blocks until this handle holds the lock.
bool lockNamed(int handle);
bool unlockNamed(int handle);
void closeNamedLock(int handle);

// What backs a name: on POSIX the file "kel-" + the sanitised name + ".lock" in
// the runtime folder ($XDG_RUNTIME_DIR, else /tmp), on Windows the session's
// mutex "Local\\kel-" + the sanitised name; sanitised, every character outside
// [A-Za-z0-9_-] is made '_'. False when it does not fit size.
bool namedLockPath(const char* name, char* path, unsigned size);

// A signal shared by every process that opens it under the same name, pending
// or not (a second raise while pending changes nothing); -1 where the system
// keeps signals within the process (POSIX) or on failure. Any thread may raise
// and wait on a handle.
int openNamedSignal(const char* name);
bool raiseNamedSignal(int handle);
// Blocks until the signal is pending and takes it.
bool waitNamedSignal(int handle);
void closeNamedSignal(int handle);

} // namespace os
