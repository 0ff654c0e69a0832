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
#include "callzor_private.h"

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

// The top bit of each byte of the word that is zero is set in the result
// (and, above such a byte, perhaps others): no bit set means no zero byte.
template <class Word>
constexpr Word ZeroBytes(Word word) noexcept {
    constexpr Word ones = static_cast<Word>(~Word(0)) / 0xff; // 0x01 in every byte
    return (word - ones) & ~word & (ones * 0x80);
}

// Copies a text of at most 24 bytes and a terminating zero after it with a
// few fixed-size moves, reading only the text's own bytes: the texts of a
// message, and so of a dump, are mostly codes of a few bytes, too short to
// pay for a call of memcpy. The moves overlap, so that together they cover
// every byte. False when a byte of the text is zero: what was copied then is
// not its C text.
CALLZOR_INLINE bool CopyShortText(char *to, const char *from, int size) noexcept {
    bool zero = false;
    if (size >= 8) {
        unsigned long long head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + size - 8, 8);
        unsigned long long zeros = ZeroBytes(head) | ZeroBytes(tail);
        if (size > 16) {
            unsigned long long middle;
            std::memcpy(&middle, from + 8, 8);
            std::memcpy(to + 8, &middle, 8);
            zeros |= ZeroBytes(middle);
        }
        std::memcpy(to, &head, 8);
        std::memcpy(to + size - 8, &tail, 8);
        zero = zeros != 0;
    } else if (size >= 4) {
        unsigned head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + size - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + size - 4, &tail, 4);
        zero = (ZeroBytes(head) | ZeroBytes(tail)) != 0;
    } else if (size > 0) {
        const char first = from[0], middle = from[size / 2], last = from[size - 1];
        to[0] = first;
        to[size / 2] = middle;
        to[size - 1] = last;
        zero = first == 0 || middle == 0 || last == 0;
    }
    to[size] = '\0';
    return !zero;
}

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
