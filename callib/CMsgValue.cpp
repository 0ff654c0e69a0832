// A value cell of a generic message.
#include <cstring>
#include <new>

#include "CMsg.h"
#include "CMsgValueText.h"
#include "callzor_private.h"
#include "callzor_text.h"

using callzor_text::AllocText;

void CMsgValue::Clear() noexcept {
    m_tag = 0;
    m_kind = kInt;
    m_set = false;
    m_heapText = false;
    m_textSize = 0;
    std::memset(&m_value, 0, sizeof m_value);
}

void CMsgValue::Reset() noexcept {
    if (m_kind == kMsg && m_value.msg) CMsg::Destroy(m_value.msg);
    if (m_heapText) delete[] m_value.heap.data;
    Clear();
}

void CMsgValue::Steal(CMsgValue &other) noexcept {
    std::memcpy(static_cast<void *>(this), &other, sizeof *this);
    other.Clear(); // the text or nested message is ours now
}

// A text known to hold no zero byte: long texts, and those cut at a zero.
CALLZOR_NOINLINE bool CMsgValue::SetCText(const char *text, int size) noexcept {
    if (size <= kInlineText) {
        callzor_text::CopyShortText(m_value.text, text, size);
        m_textSize = static_cast<unsigned char>(size);
        return true;
    }
    char *heap = AllocText(size);
    if (!heap) return false;
    std::memcpy(heap, text, static_cast<std::size_t>(size));
    heap[size] = '\0';
    m_value.heap.data = heap;
    m_value.heap.size = size;
    m_heapText = true;
    return true;
}

void CMsgValue::CopyValue(const CMsgValue &other) {
    m_tag = other.m_tag;
    m_kind = other.m_kind;
    m_set = other.m_set;
    if (m_kind == kStr || m_kind == kDate) {
        if (!SetText(other.GetText(), other.TextSize())) {
            m_kind = kInt; // nothing of the other's text was taken
            throw std::bad_alloc();
        }
    } else if (m_kind != kMsg) {
        m_value = other.m_value;
    }
}

CMsgValue::CMsgValue(const CMsgValue &other) {
    Clear();
    CopyValue(other);
    if (other.m_kind == kMsg && other.m_value.msg) m_value.msg = CMsg::Clone(*other.m_value.msg);
}

CMsgValue::CMsgValue(CMsgValue &&other) noexcept { Steal(other); }

CMsgValue &CMsgValue::operator=(const CMsgValue &other) {
    if (this == &other) return *this;
    CMsgValue copy(other);
    Reset();
    Steal(copy);
    return *this;
}
