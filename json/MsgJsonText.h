// What the JSON reader and writer share: the failure texts, with the path of
// the field that failed.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "MsgJsonEngine.h"

// For the few handler and writer functions on the hot roads that the
// compiler would otherwise call rather than inline (measured: bench/run json).
#if defined(__GNUC__) || defined(__clang__)
#define MSGJSON_HOT_INLINE __attribute__((always_inline)) inline
#define MSGJSON_HOT_LAMBDA __attribute__((always_inline))
#define MSGJSON_COLD __attribute__((cold, noinline))
#else
#define MSGJSON_HOT_INLINE inline
#define MSGJSON_HOT_LAMBDA
#define MSGJSON_COLD
#endif

namespace msgjson {

// A field's path, such as maUnderData[1].mVolData.dVolatility, built from the
// root down; a path too long for the failure text ends in "...".
class PathText {
public:
    PathText() noexcept { m_text[0] = '\0'; }
    void AddLabel(const char *label) noexcept {
        if (m_size > 0) Add(".", 1);
        Add(label, std::strlen(label));
    }
    void AddIndex(int index) noexcept {
        char text[16];
        const int size = std::snprintf(text, sizeof text, "[%d]", index);
        Add(text, static_cast<std::size_t>(size));
    }
    const char *Text() const noexcept { return m_text; }
    bool Empty() const noexcept { return m_size == 0; }

private:
    static constexpr std::size_t kLongest = 160;
    void Add(const char *text, std::size_t size) noexcept {
        if (m_cut) return;
        if (m_size + size > kLongest) {
            std::memcpy(m_text + m_size, "...", 4);
            m_cut = true;
            return;
        }
        std::memcpy(m_text + m_size, text, size);
        m_size += size;
        m_text[m_size] = '\0';
    }
    char m_text[kLongest + 4];
    std::size_t m_size = 0;
    bool m_cut = false;
};

// "<class>: <what> at <path> (byte <offset>)", the path and the offset left
// out where there is none (an offset below zero).
void FormatError(char (&text)[kErrorTextSize], const char *className, const PathText &path, long long offset,
                 const char *format, ...) noexcept
#if defined(__GNUC__) || defined(__clang__)
    __attribute__((format(printf, 5, 6)))
#endif
    ;

// A key or text shown in a failure text: printable ASCII as it is, every
// other byte as '?', at most 32 bytes and then "...".
void ShowText(char (&shown)[40], const char *text, std::size_t size) noexcept;

} // namespace msgjson
