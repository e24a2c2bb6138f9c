// Character map tables and the text operations that run through them:
// wildcard matching, remapping, comparison and the name hash.
// The three tables are built once at library attach and read-only afterwards,
// so every operation may be called from any thread once the library is loaded.
// Nothing here fails; the texts of calcHash, compare and strCpy must not be null.
#pragma once

#include "kelExport.h"

#include <cstddef>
#include <cstdint>

namespace Kel {

class KEL_API StringTools
{
public:
    enum MapTableType { MAP_IDENTITY = 0, MAP_LOWERCASE = 1, MAP_PATH = 2 };
    enum WildCardCompareTypes { WC_CASE_SENSITIVE = 0, WC_CASE_INSENSITIVE = 1, WC_PATH = 2 };

    using MapTable = const uint8_t*;

    static void init();
    static void deinit();

    // 1 lower case, 2 path, anything else identity.
    static MapTable getMapTable(int type);

    // "*" and "?" through the table; null counts as empty. A star still
    // unmatched when the text has ended fails ("a*" does not match "a").
    static bool wcMatch(const char* pattern, const char* text, MapTable table);
    // Only code units below 256 go through the table.
    static bool wcMatch(const char16_t* pattern, const char16_t* text, MapTable table);

    // Copies through the table, or remaps in place when destination == source.
    static void remap(char* destination, const char* source, MapTable table);
    static void remap(char16_t* destination, const char16_t* source, MapTable table);
    static void toLower(char* text);
    static void toLower(char16_t* text);

    static uint32_t calcHash(const char* text);
    // Hash of the mapped bytes, up to the first byte that maps to 0.
    static uint32_t calcHash(const char* text, MapTable table);

    // -1, 0 or 1 by unsigned byte order.
    static int compare(const char* a, const char* b);
    // The first difference of mapped bytes as a signed 8-bit number; callers
    // only test it against zero.
    static int compare(const char* a, const char* b, MapTable table);

    // Copies at most size bytes, terminator included. Returns the bytes written
    // with the terminator, or 0 when it did not fit: the destination then holds
    // size bytes and no terminator.
    static unsigned strCpy(char* destination, size_t size, const char* source);

private:
    static uint8_t msIdentity[256];
    static uint8_t msLowerCase[256];
    static uint8_t msPath[256];
};

} // namespace Kel
