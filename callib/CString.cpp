/*
 * Implements CString's three storage modes, told apart by m_capacity: 0 for text in the inline
 * buffer, above 0 for owned heap storage, and -1 for borrowed static text. Assign is the core that
 * every text-replacing path reaches, directly or through operator=. Copying copies heap text byte
 * by byte, copies the inline buffer whole, and shares a static pointer. A move takes the other's
 * storage and leaves it an empty inline string. Format and CFormat pass FormatWith's output
 * through a callback into Assign or operator=.
 */
#include "CString.h"

#include <cstdarg>
#include <cstring>
#include <utility>

#include "callzor_text.h"

using callzor_text::AllocText;
using callzor_text::FormatWith;

CString::CString(const char *text) : CString() {
    if (text && !Assign(text, static_cast<int>(std::strlen(text)))) throw std::bad_alloc();
}

CString::CString(const CString &other) : CString() {
    // Only owned heap text needs a fresh allocation; inline and static text are taken by
    // TakeStorageOf without measuring or allocating.
    if (other.m_capacity > 0) {
        if (!Assign(other.m_data, other.m_size)) throw std::bad_alloc();
    } else {
        TakeStorageOf(other);
    }
}

CString::CString(CString &&other) noexcept : CString() { *this = std::move(other); }

void CString::FreeHeap() noexcept { delete[] m_data; }

void CString::Release() noexcept {
    if (m_capacity > 0) delete[] m_data;
    m_data = m_inline;
    m_inline[0] = '\0';
    m_size = 0;
    m_capacity = 0;
}

bool CString::Assign(const char *text, int size) noexcept {
    if (size < 0 || (!text && size > 0)) return false;
    if (!text) text = "";
    // A text of 10 bytes goes inline even when heap storage is held; that storage is freed only
    // after the move, because the text may lie inside it.
    if (size <= kInline) {
        // text may lie in the inline buffer (hence memmove) or in the heap
        // storage, which is released only once the text is copied.
        char *heap = m_capacity > 0 ? m_data : nullptr;
        std::memmove(m_inline, text, static_cast<std::size_t>(size));
        m_inline[size] = '\0';
        m_data = m_inline;
        m_size = size;
        m_capacity = 0;
        delete[] heap;
        return true;
    }
    // Owned storage big enough is reused in place; static text, with capacity -1, never passes
    // this test and so is never written to.
    if (m_capacity >= size) {
        std::memmove(m_data, text, static_cast<std::size_t>(size));
        m_data[size] = '\0';
        m_size = size;
        return true;
    }
    char *heap = AllocText(size);
    if (!heap) return false;
    std::memcpy(heap, text, static_cast<std::size_t>(size));
    heap[size] = '\0';
    // Runs only after the copy, since the text may lie in the storage being released.
    Release();
    m_data = heap;
    m_size = size;
    m_capacity = size;
    return true;
}

CString &CString::operator=(const CString &other) {
    if (other.m_capacity > 0) return AssignHeapText(other);
    // Only a non-heap source reaches here; returning on self-assignment keeps TakeStorageOf from
    // copying a buffer onto itself.
    if (this == &other) return *this;
    if (m_capacity > 0) delete[] m_data;
    TakeStorageOf(other);
    return *this;
}

// Kept apart so that the copy of inline and static text, the common case,
// stays a short function.
CString &CString::AssignHeapText(const CString &other) {
    if (this != &other && !Assign(other.m_data, other.m_size)) throw std::bad_alloc();
    return *this;
}

CString &CString::operator=(const char *text) {
    if (!text) text = "";
    if (!Assign(text, static_cast<int>(std::strlen(text)))) throw std::bad_alloc();
    return *this;
}

CString &CString::operator=(CString &&other) noexcept {
    if (this == &other) return *this;
    if (m_capacity > 0) delete[] m_data;
    TakeStorageOf(other);
    // The heap storage, if any, is ours now.
    other.m_data = other.m_inline;
    other.m_inline[0] = '\0';
    other.m_size = 0;
    other.m_capacity = 0;
    return *this;
}

int CString::Format(const char *format, ...) noexcept {
    va_list args;
    va_start(args, format);
    int result =
        FormatWith(format, args, [this](const char *text, int size) { return Assign(text, size) ? size : -1; });
    va_end(args);
    return result;
}

// A string holding "\0ab" (size 3) has an empty C text, so it gives "(unset)".
CString CString::Repr() const { return IsValid() ? *this : CString::Static(kUnsetRepr); }

CString CString::Static(const char *text) noexcept {
    CString s;
    if (text) {
        s.m_data = const_cast<char *>(text);
        s.m_size = static_cast<int>(std::strlen(text));
        // Capacity -1 keeps the destructor and Release from freeing the borrowed text; a null text
        // gives the empty inline string.
        s.m_capacity = -1;
    }
    return s;
}

bool operator==(const CString &a, const CString &b) noexcept {
    // Compares every byte up to size, zero bytes included; the const char * form below compares
    // only up to the first zero, and a null text is never equal.
    return a.m_size == b.m_size && std::memcmp(a.m_data, b.m_data, static_cast<std::size_t>(a.m_size)) == 0;
}

bool operator==(const CString &a, const char *b) noexcept { return b && std::strcmp(a.m_data, b) == 0; }

CString CFormat(const char *format, ...) {
    CString result;
    va_list args;
    va_start(args, format);
    int r = FormatWith(format, args, [&result](const char *text, int) {
        // operator= may throw; catching inside the callback turns that into -1, which is rethrown
        // as std::bad_alloc once va_end has run.
        try {
            result = text;
            return 0;
        } catch (...) {
            return -1;
        }
    });
    va_end(args);
    if (r < 0) throw std::bad_alloc();
    return result;
}
