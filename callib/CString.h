// Text of the call library: CString with inline short texts, and CFormat.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

#include "msglib_export.h"

#if defined(__GNUC__) || defined(__clang__)
#define CALLZOR_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define CALLZOR_PRINTF(fmt, args)
#endif

// Text with small-string storage: texts of up to 23 bytes live inside the
// object; longer ones on the heap. A string may hold zero bytes, but the text
// it travels and dumps as is its C text, which ends at the first of them; so
// it "holds a value" (IsValid) when its C text is not empty, that is when its
// first byte is not zero. Copying may throw std::bad_alloc and then leaves
// the target unchanged.
class MSGLIB_API CString {
public:
    CString() noexcept : m_data(m_inline), m_size(0), m_capacity(0) { m_inline[0] = '\0'; }
    CString(const char *text);
    CString(const CString &other);
    CString(CString &&other) noexcept;
    // Inline and heap-free for the common case, a short or static text.
    ~CString() {
        if (m_capacity > 0) FreeHeap();
    }

    CString &operator=(const CString &other);
    CString &operator=(const char *text);
    CString &operator=(CString &&other) noexcept;

    // Replaces the text with printf-style formatting; returns the new length,
    // or -1 when memory runs out (the text is then unchanged). A null format
    // gives the empty text, as a null text does everywhere else.
    int Format(const char *format, ...) noexcept CALLZOR_PRINTF(2, 3);

    // Replaces the text with size bytes of text, which may lie in this
    // string's own storage; false when memory runs out (the text is then
    // unchanged, as it is for a negative size or a null text of some size).
    // For callers that know the length.
    bool Assign(const char *text, int size) noexcept;

    const char *ToStr() const noexcept { return m_data; }
    int GetSize() const noexcept { return m_size; }
    bool IsValid() const noexcept { return m_data[0] != '\0'; }
    // The text, or "(unset)" for a string that holds none.
    CString Repr() const;

    // A string that refers to text of static lifetime without copying it;
    // used for class names, which every object carries.
    static CString Static(const char *text) noexcept;
    // The same for a text whose length the caller knows.
    static CString Static(const char *text, int size) noexcept {
        CString s;
        s.m_data = const_cast<char *>(text);
        s.m_size = size;
        s.m_capacity = -1;
        return s;
    }

    friend MSGLIB_API bool operator==(const CString &a, const CString &b) noexcept;
    friend MSGLIB_API bool operator==(const CString &a, const char *b) noexcept;

private:
    // The generic message's reader hands over texts whose length it already
    // knows.
    friend class CMsgReader;
    static constexpr int kInline = 23;
    void Release() noexcept;
    void FreeHeap() noexcept;
    bool HoldsHeapText() const noexcept { return m_capacity > 0; }
    // Replaces the text, when this string holds no heap storage, with size
    // bytes (at most kInline) of a buffer of kInline + 1 readable bytes
    // that holds the text and its terminating zero: one fixed-size move.
    void AssignInlineBuffer(const char *buffer, int size) noexcept {
        std::memcpy(m_inline, buffer, sizeof m_inline);
        m_data = m_inline;
        m_size = size;
        m_capacity = 0;
    }
    // Takes the inline text, or shares the heap or static text, of other;
    // the previous storage must be released already. Inline text is copied
    // as the whole fixed-size buffer: one move of a known size is cheaper
    // than measuring the text.
    void TakeStorageOf(const CString &other) noexcept {
        if (other.m_capacity == 0) {
            std::memcpy(m_inline, other.m_inline, sizeof m_inline);
            m_data = m_inline;
        } else {
            m_data = other.m_data;
        }
        m_size = other.m_size;
        m_capacity = other.m_capacity;
    }
    CString &AssignHeapText(const CString &other);

    char *m_data;
    int m_size;
    int m_capacity; // heap capacity; 0 for inline text, -1 for borrowed static text
    char m_inline[kInline + 1];
};

MSGLIB_API CString CFormat(const char *format, ...) CALLZOR_PRINTF(1, 2);

// The text that every value type gives for a value that was never set.
inline constexpr const char kUnsetRepr[] = "(unset)";
