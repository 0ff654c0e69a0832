// Helpers of the call library's own sources for texts: allocation that
// reports failure instead of throwing, and printf-style formatting into a
// stack buffer. Not part of the client interface.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "CString.h"

namespace callzor_text {

// A buffer for size characters and the terminating zero, or null.
inline char *AllocText(int size) noexcept { return new (std::nothrow) char[static_cast<std::size_t>(size) + 1]; }

// The length of the C text at the start of size bytes: up to the first zero
// byte. A CString may hold zero bytes, but the text that a message carries or
// a dump shows is its C text, as every text that passes through printf's
// "%s" or a const char * is.
inline int CTextSize(const char *text, int size) noexcept {
    const void *zero = std::memchr(text, '\0', static_cast<std::size_t>(size));
    return zero ? static_cast<int>(static_cast<const char *>(zero) - text) : size;
}
inline int CTextSize(const CString &text) noexcept { return CTextSize(text.ToStr(), text.GetSize()); }

// Formats into a stack buffer, falling back to the heap for long texts.
// Calls sink(text, size) and returns its result, or -1 when formatting or
// memory fails.
template <class Sink>
int FormatWith(const char *format, va_list args, Sink &&sink) noexcept {
    if (!format) format = ""; // as a null text is the empty text everywhere else
    char local[256];
    va_list again;
    va_copy(again, args);
    int size = std::vsnprintf(local, sizeof local, format, args);
    int result = -1;
    if (size >= 0 && size < static_cast<int>(sizeof local)) {
        result = sink(local, size);
    } else if (size >= 0) {
        if (char *heap = AllocText(size)) {
            std::vsnprintf(heap, static_cast<std::size_t>(size) + 1, format, again);
            result = sink(heap, size);
            delete[] heap;
        }
    }
    va_end(again);
    return result;
}

} // namespace callzor_text
