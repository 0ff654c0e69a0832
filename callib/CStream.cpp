#include "CStream.h"

#include <cstdio>
#include <cstring>

#include "callzor_private.h"
#include "callzor_text.h"

using callzor_text::AllocText;

CStream::~CStream() { delete[] m_data; }

// A dump appends a few thousand short lines: the common case, bytes that fit
// the buffer as it is, takes a short road that saves no registers.
int CStream::AppendData(const char *data, int length) noexcept {
    if (data && m_data && length >= 0 && length < m_capacity - m_size) {
        // Bytes of the stream's own may reach past its end: memmove.
        std::memmove(m_data + m_size, data, static_cast<std::size_t>(length));
        m_size += length;
        m_data[m_size] = '\0';
        return 0;
    }
    return AppendGrowing(data, length);
}

CALLZOR_NOINLINE int CStream::AppendGrowing(const char *data, int length) noexcept {
    if (length < 0 || (!data && length > 0)) return -1;
    // Summed wide: a length near the largest int must not wrap the sum and
    // slip past the growth.
    const long long wanted = static_cast<long long>(m_size) + length + 1;
    if (wanted > m_capacity || !m_data) {
        long long capacity = m_capacity < 64 ? 64 : m_capacity;
        while (capacity < wanted) capacity *= 2;
        if (capacity > 0x7fffffff) return -1;
        char *grown = AllocText(static_cast<int>(capacity) - 1);
        if (!grown) return -1;
        if (m_size > 0) std::memcpy(grown, m_data, static_cast<std::size_t>(m_size));
        // The bytes may be the stream's own: the old buffer goes only once
        // they are copied.
        if (length > 0) std::memcpy(grown + m_size, data, static_cast<std::size_t>(length));
        delete[] m_data;
        m_data = grown;
        m_capacity = static_cast<int>(capacity);
    } else if (length > 0) {
        std::memmove(m_data + m_size, data, static_cast<std::size_t>(length));
    }
    m_size += length;
    m_data[m_size] = '\0';
    return 0;
}

CException::CException(const char *text, int code) noexcept : m_code(code) {
    std::snprintf(m_text, sizeof m_text, "%s", text ? text : "");
}
