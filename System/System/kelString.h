// The engine's text types: String (8-bit, ANSI code page Windows-1252) and
// WString (UTF-16 code units). Both are standard basic strings whose buffers
// come from the memory manager's "String data" context, plus a few members.
// Values, no sharing: one object belongs to one thread at a time.
// Only the standard operations fail (std::out_of_range, std::bad_alloc);
// the members added here raise nothing else and log nothing.
#pragma once

#include "kelExport.h"
#include "startup.h"

#include "MemMgr.h"

#include <cstddef>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace Kel {

// Stateless allocator over MemMgr's fast blocks of one context. The byte count
// goes back with each block, as fast_free needs it.
template <class T, unsigned Context>
class memtrack_allocator
{
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using is_always_equal = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;

    template <class U>
    struct rebind
    {
        using other = memtrack_allocator<U, Context>;
    };

    constexpr memtrack_allocator() noexcept = default;
    template <class U>
    constexpr memtrack_allocator(const memtrack_allocator<U, Context>&) noexcept {}

    T* allocate(size_type n)
    {
        if (n > std::numeric_limits<size_type>::max() / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(MemMgr::fast_alloc(n * sizeof(T), Context));
    }

    void deallocate(T* block, size_type n) noexcept { MemMgr::fast_free(block, n * sizeof(T), Context); }

    template <class U>
    constexpr bool operator==(const memtrack_allocator<U, Context>&) const noexcept { return true; }
};

using StringBase = std::basic_string<char, std::char_traits<char>, memtrack_allocator<char, kStringDataContext>>;
using WStringBase =
    std::basic_string<char16_t, std::char_traits<char16_t>, memtrack_allocator<char16_t, kStringDataContext>>;

class String;
class WString;
using StringVector = std::vector<String, memtrack_allocator<String, kStringDataContext>>;
using WStringVector = std::vector<WString>;

class KEL_API String : public StringBase
{
public:
    String() = default;
    String(const String&) = default;
    String(String&&) noexcept = default;
    String(const StringBase& s) : StringBase(s) {}
    String(StringBase&& s) noexcept : StringBase(std::move(s)) {}
    String(const StringBase& s, size_type start, size_type count = npos) : StringBase(s, start, count) {}
    // Up to the first NUL.
    String(const std::string& s) : StringBase(s.c_str()) {}
    String(const char* text) : StringBase(text) {}
    String(const char* text, size_type count) : StringBase(text, count) {}
    // "1" or "0".
    String(bool value);
    String(int value);
    String(unsigned int value);
    // General notation, 6 significant digits, as an output stream writes it.
    String(float value);
    String(char value) : StringBase(1, value) {}
    String(unsigned char value) : StringBase(1, static_cast<char>(value)) {}

    String& operator=(const String&) = default;
    String& operator=(String&&) noexcept = default;
    String& operator=(const StringBase& s) { StringBase::operator=(s); return *this; }
    String& operator=(const char* text) { StringBase::operator=(text); return *this; }

    operator const char*() const { return c_str(); }

    // Appends the value's text as an output stream with default settings
    // writes it; the text form is the constructor's for the same type.
    String& appendValue(int value);
    String& appendValue(unsigned int value);
    String& appendValue(float value);
    String& appendValue(char value);
    String& appendValue(const char* text);

    // Removes ' ', '\t' and '\r' (not '\n'); the right-hand scan never looks at
    // index 0. Returns the number of characters removed.
    int trim(bool left = true, bool right = true);

    // Wildcard match of the pattern against this text, case-blind through the
    // lower-case table when ignoreCase is true. A null pattern counts as empty.
    bool match(const String& pattern, bool ignoreCase = true) const;
    bool match(const char* pattern, bool ignoreCase = true) const;
    // Similarity of two texts, 0 to 1.
    static float match(const String& a, const String& b);

    // Fields between runs of delimiter characters; maxSplits 0 is no limit, and
    // the field after the last allowed split holds the unsplit rest.
    unsigned split(StringVector& out, const String& delimiters = "\t\n ", unsigned maxSplits = 0) const;

    // Replaces the text by the printf-style result, of any length.
    void sprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Up to the first NUL, through the lower-case table (with the capitals
    // with diaeresis).
    String& toLowerCase();
    // ASCII letters of the whole length; the capitals with diaeresis stay.
    String& toUpperCase();

    // Windows-1252 from UTF-16, up to the first NUL; '?' for what has no byte.
    void toString(const WString& w);

    void replaceAll(const String& what, const String& with);
    // Replaces the token "%n" (n in decimal, so "%-1" for -1).
    void replaceWildcard(const String& with, int n);
    // From the last item down to the first, so %10 goes before %1.
    void replaceWildcard(const StringVector& items);
};

// The format of WString::sprintf is UTF-16; %s and %c take narrow UTF-8 text
// (ASCII is the same either way), and the result is converted back to UTF-16.
class KEL_API WString : public WStringBase
{
public:
    WString() = default;
    WString(const WString&) = default;
    WString(WString&&) noexcept = default;
    WString(const WStringBase& s) : WStringBase(s) {}
    WString(WStringBase&& s) noexcept : WStringBase(std::move(s)) {}
    WString(const char16_t* text) : WStringBase(text) {}
    WString(const char16_t* text, size_type count) : WStringBase(text, count) {}

    WString& operator=(const WString&) = default;
    WString& operator=(WString&&) noexcept = default;
    WString& operator=(const WStringBase& s) { WStringBase::operator=(s); return *this; }
    WString& operator=(const char16_t* text) { WStringBase::operator=(text); return *this; }

    int trim(bool left = true, bool right = true);

    // Unlike String::match, true compares case exactly. Each '?' of the
    // pattern takes the text's unit at its index; one star is remembered.
    bool match(const WString& pattern, bool caseSensitive = false) const;
    static float match(const String& a, const String& b);

    unsigned split(WStringVector& out, const WString& delimiters = u"\t\n ", unsigned maxSplits = 0) const;

    void sprintf(const char16_t* format, ...);

    // ASCII letters of the whole length, the classic locale's mapping.
    WString& toLowerCase();
    WString& toUpperCase();

    // UTF-16 from Windows-1252, up to the first NUL; never fails.
    void toString(const String& s);

    void replaceAll(const WString& what, const WString& with);
    void replaceWildcard(const WString& with, int n);
    // From the first item up, so a %10 is met by the replacement of %1 first.
    void replaceWildcard(const WStringVector& items);
};

} // namespace Kel
