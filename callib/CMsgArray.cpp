// The list of nested messages that CMsg::GetValue fills.
#include <cstddef>

#include "CMsg.h"

// Starts with no storage and fills through the assignment, so both lists share the other's
// messages and neither owns them.
CMsgArray::CMsgArray(const CMsgArray &other) : m_refOnly(other.m_refOnly) { *this = other; }

CMsgArray::~CMsgArray() { delete[] m_items; }

CMsgArray &CMsgArray::operator=(const CMsgArray &other) {
    if (this == &other) return *this;
    // The table grows only when it is too small, and the new one is taken before the old one is
    // freed, so bad_alloc leaves the target unchanged.
    if (other.m_count > m_capacity) {
        CMsg **items = new CMsg *[static_cast<std::size_t>(other.m_count)];
        delete[] m_items;
        m_items = items;
        m_capacity = other.m_count;
    }
    for (int i = 0; i < other.m_count; ++i) m_items[i] = other.m_items[i];
    m_count = other.m_count;
    m_refOnly = other.m_refOnly;
    return *this;
}
