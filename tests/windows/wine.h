// Wine stands in for Windows in the test runs and lacks a few of its
// behaviours; a test of one of those says so when it is skipped there.
#pragma once

#include <windows.h>

namespace kelTest {

inline bool runningUnderWine()
{
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace kelTest
