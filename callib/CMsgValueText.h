// How a cell of a generic message keeps its text: inline up to 23 bytes,
// copied with a few fixed-size moves, or on the heap. Shared by the value's
// own source and the writer, which writes every text cell. Private to the
// generic message's sources.
#pragma once

#include <cstring>

#include "CMsg.h"
#include "callzor_private.h"
#include "callzor_text.h"

namespace callzor_cell_text {

// The top bit of each byte of the word that is zero is set in the result
// (and, above such a byte, perhaps others): no bit set means no zero byte.
template <class Word>
constexpr Word ZeroBytes(Word word) noexcept {
    constexpr Word ones = static_cast<Word>(~Word(0)) / 0xff; // 0x01 in every byte
    return (word - ones) & ~word & (ones * 0x80);
}

// Copies a text of at most 23 bytes and its terminating zero with a few
// fixed-size moves: the texts of a message are mostly codes of a few bytes,
// too short to pay for a call of memcpy. The moves overlap, so that together
// they cover every byte. False when a byte of the text is zero: what was
// copied then is not the text.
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

} // namespace callzor_cell_text

// A cell's text is a C text, as GetText gives it: it ends at the first zero
// byte of the size bytes given. Short texts without one, nearly every text,
// take the inline path alone.
CALLZOR_INLINE bool CMsgValue::SetText(const char *text, int size) noexcept {
    if (size <= kInlineText && callzor_cell_text::CopyShortText(m_value.text, text, size)) {
        m_textSize = static_cast<unsigned char>(size);
        return true;
    }
    return SetCText(text, callzor_text::CTextSize(text, size));
}
