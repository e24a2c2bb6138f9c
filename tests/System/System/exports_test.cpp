// Only the Kel classes and data cross the library's boundary.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs nm on the library and returns the demangled names it defines for dynamic linking. If the
// command cannot be started or prints nothing, the list is empty, so a caller has to rule that out
// before it takes a loop over the names as a pass.
std::vector<std::string> definedDynamicSymbols(const std::string& library)
{
    std::vector<std::string> symbols;
    const std::string command = "nm -D -C --defined-only '" + library + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return symbols;
    char line[4096];
    while (fgets(line, sizeof line, pipe)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        // "address type name"
        const size_t first = s.find(' '), second = s.find(' ', first + 1);
        // Only the first two spaces split the line, because demangled names contain spaces too:
        // "Kel::f(int, int)" stays whole.
        if (second != std::string::npos)
            symbols.push_back(s.substr(second + 1));
    }
    pclose(pipe);
    return symbols;
}

// A name passes if Kel:: stands anywhere in it, so a standard container of a Kel type is accepted
// as well.
bool isKelSymbol(const std::string& name)
{
    for (const char* prefix : {"Kel::", "typeinfo for Kel::", "typeinfo name for Kel::", "vtable for Kel::",
                               "VTT for Kel::", "guard variable for Kel::", "non-virtual thunk to Kel::",
                               "virtual thunk to Kel::"})
        if (name.rfind(prefix, 0) == 0)
            return true;
    // Templates of the library instantiated on its own types.
    return name.find("Kel::") != std::string::npos;
}

TEST(Exports, LibraryExportsOnlyKelNames)
{
    const auto symbols = definedDynamicSymbols(KEL_TEST_BIN_DIR "/libkelSystem.so");
    ASSERT_FALSE(symbols.empty());
    for (const auto& name : symbols) {
        // The linker and the startup code add these names to a shared library themselves.
        if (name == "_init" || name == "_fini" || name == "_edata" || name == "_end" || name == "__bss_start")
            continue;
        EXPECT_TRUE(isKelSymbol(name)) << name;
        // Kel functions may take the memory manager's types; none of its own names is defined here.
        EXPECT_NE(name.substr(0, name.find('(')).find("MemMgr::"), 0u) << name;
    }
}

TEST(Exports, MemoryManagerLivesInItsOwnLibrary)
{
    const auto symbols = definedDynamicSymbols(KEL_TEST_BIN_DIR "/libMemMgr.so");
    bool init = false, pool = false;
    for (const auto& name : symbols) {
        // init has no parameters and is compared whole; str_add is matched by its beginning, as
        // its parameter list follows.
        init |= name == "MemMgr::init()";
        pool |= name.rfind("MemMgr::StaticStringPool::str_add", 0) == 0;
    }
    EXPECT_TRUE(init);
    EXPECT_TRUE(pool);
}

} // namespace
