// The text stream that Dump writes into, and the exception of the library.
#pragma once

#include "msglib_export.h"

// An append-only byte buffer that Dump writes into.
class MSGLIB_API CStream {
public:
    CStream() noexcept = default;
    CStream(const CStream &) = delete;
    CStream &operator=(const CStream &) = delete;
    ~CStream();

    // Appends length bytes; returns 0, or -1 for a bad argument or when
    // memory runs out (nothing is appended then).
    int AppendData(const char *data, int length) noexcept;
    const char *GetData() const noexcept { return m_data ? m_data : ""; }
    int GetSize() const noexcept { return m_size; }
    void Clear() noexcept {
        m_size = 0;
        if (m_data) m_data[0] = '\0';
    }

private:
    // AppendData when the buffer must grow first, or the arguments are bad.
    int AppendGrowing(const char *data, int length) noexcept;

    char *m_data = nullptr;
    int m_size = 0;
    int m_capacity = 0;
};

// Thrown by value. The text lives inside the object, so copying it while an
// exception is in flight can never fail.
class MSGLIB_API CException {
public:
    CException(const char *text, int code) noexcept;
    const char *GetText() const noexcept { return m_text; }
    int GetCode() const noexcept { return m_code; }

private:
    char m_text[192];
    int m_code;
};
