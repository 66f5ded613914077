#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The text rules scripts see, on UTF-8 bytes: numbers become text without the
// locale, Val reads a leading number, comparisons ignore letter case,
// positions count characters from 1.
struct ScriptText {
    static std::string FromDouble(double value);   // "60", "0.5", "1e+21"
    static std::string FromInteger(int64_t value);
    static double Val(std::string_view text);      // "2.0.9" -> 2, "12pt" -> 12, "abc" -> 0
    static std::string Format(double value, std::string_view pattern);

    // -1, 0, 1 ignoring letter case.
    static int Compare(std::string_view a, std::string_view b);
    static bool Equal(std::string_view a, std::string_view b);
    // Byte offset of needle in haystack at or after byte offset from,
    // ignoring letter case; npos when absent.
    static size_t Find(std::string_view haystack, std::string_view needle, size_t from = 0);

    static std::string Upper(std::string_view s);
    static std::string Lower(std::string_view s);

    // Characters (code points) and their byte offsets.
    static int64_t Length(std::string_view s);
    static size_t ByteOffset(std::string_view s, int64_t characters);  // clamped to size
    static int64_t CharacterIndex(std::string_view s, size_t byteOffset);
};
