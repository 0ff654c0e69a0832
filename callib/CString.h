// Text of the call library: CString with inline short texts, and CFormat.
#pragma once

#include <cstddef>
#include <new>

#include "msglib_export.h"

#if defined(__GNUC__) || defined(__clang__)
#define CALLZOR_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define CALLZOR_PRINTF(fmt, args)
#endif

// Text with small-string storage: texts of up to 23 bytes live inside the
// object; longer ones on the heap. A string "holds a value" (IsValid) when it
// is not empty. Copying may throw std::bad_alloc and then leaves the target
// unchanged.
class MSGLIB_API CString {
public:
    CString() noexcept;
    CString(const char *text);
    CString(const CString &other);
    CString(CString &&other) noexcept;
    ~CString();

    CString &operator=(const CString &other);
    CString &operator=(const char *text);
    CString &operator=(CString &&other) noexcept;

    // Replaces the text with printf-style formatting; returns the new length,
    // or -1 when memory runs out (the text is then unchanged).
    int Format(const char *format, ...) noexcept CALLZOR_PRINTF(2, 3);

    const char *ToStr() const noexcept { return m_data; }
    int GetSize() const noexcept { return m_size; }
    bool IsValid() const noexcept { return m_size > 0; }
    // The text, or "(unset)" for a string that holds none.
    CString Repr() const;

    // A string that refers to text of static lifetime without copying it;
    // used for class names, which every object carries.
    static CString Static(const char *text) noexcept;

    friend MSGLIB_API bool operator==(const CString &a, const CString &b) noexcept;
    friend MSGLIB_API bool operator==(const CString &a, const char *b) noexcept;

private:
    // The generic message hands over texts whose length it already knows.
    friend class CMsg;
    friend class CMsgReader;
    static constexpr int kInline = 23;
    bool Assign(const char *text, int size) noexcept;
    void Release() noexcept;

    char *m_data;
    int m_size;
    int m_capacity; // heap capacity; 0 for inline text, -1 for borrowed static text
    char m_inline[kInline + 1];
};

MSGLIB_API CString CFormat(const char *format, ...) CALLZOR_PRINTF(1, 2);

// The text that every value type gives for a value that was never set.
inline constexpr const char kUnsetRepr[] = "(unset)";
