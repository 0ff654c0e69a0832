// How a cell of a generic message keeps its text: inline up to 23 bytes,
// copied with a few fixed-size moves, or on the heap. Shared by the value's
// own source and the writer, which writes every text cell. Private to the
// generic message's sources.
#pragma once

#include "CMsg.h"
#include "callzor_private.h"
#include "callzor_text.h"

// A cell's text is a C text, as GetText gives it: it ends at the first zero
// byte of the size bytes given. Short texts without one, nearly every text,
// take the inline path alone.
CALLZOR_INLINE bool CMsgValue::SetText(const char *text, int size) noexcept {
    if (size <= kInlineText && callzor_text::CopyShortText(m_value.text, text, size)) {
        m_textSize = static_cast<unsigned char>(size);
        return true;
    }
    return SetCText(text, callzor_text::CTextSize(text, size));
}
