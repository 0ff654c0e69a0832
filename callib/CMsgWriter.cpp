// Writing the cells of a generic message.
#include "CMsgWriter.h"

#include <climits>
#include <cstring>
#include <new>

#include "CMsgArena.h"
#include "CMsgValueText.h"
#include "callzor_private.h"

using callzor_testing::Call;

CALLZOR_INLINE CMsgValue *CMsgWriter::NewCell(CMsg &msg, int tag, CMsgValue::Kind kind) noexcept {
    if (msg.m_count == msg.m_capacity) {
        const int capacity = CMsg::GrownCapacity(msg.m_capacity);
        if (capacity == 0 || !msg.Reserve(capacity)) return nullptr;
    }
    if (msg.m_count > 0 && tag < msg.m_cells[msg.m_count - 1].m_tag) msg.m_tagsAscending = false;
    if (kind == CMsgValue::kMsg) msg.m_hasNested = true;
    CMsgValue *cell = &msg.m_cells[msg.m_count++];
    cell->m_tag = tag;
    cell->m_kind = kind;
    cell->m_set = false;
    cell->m_heapText = false;
    cell->m_textSize = 0;
    return cell;
}

void CMsgWriter::Reserve(CMsg &msg, int cells) noexcept {
    if (cells > msg.m_capacity - msg.m_count) msg.Reserve(msg.m_count + cells);
}

// ---------------------------------------------------------------- values

template <class V>
CALLZOR_INLINE int CMsgWriter::AddNumber(CMsg &msg, int tag, CMsgValue::Kind kind, const V &value) noexcept {
    if (int code = SeamCode(Call::SetValue, tag, msg.m_selfNum)) return code;
    CMsgValue *cell = NewCell(msg, tag, kind);
    if (!cell) return CALLZOR_NO_MEMORY;
    Store(*cell, value.value);
    cell->m_set = value.isSet;
    return CALLZOR_OK;
}

int CMsgWriter::Add(CMsg &msg, int tag, const CInt &value) noexcept {
    return AddNumber(msg, tag, CMsgValue::kInt, value);
}
int CMsgWriter::Add(CMsg &msg, int tag, const CDbl &value) noexcept {
    return AddNumber(msg, tag, CMsgValue::kDbl, value);
}
int CMsgWriter::Add(CMsg &msg, int tag, const CBool &value) noexcept {
    return AddNumber(msg, tag, CMsgValue::kBool, value);
}

CALLZOR_INLINE int CMsgWriter::AddText(CMsg &msg, int tag, CMsgValue::Kind kind, const char *text, int size,
                                       bool set) noexcept {
    if (int code = SeamCode(Call::SetValue, tag, msg.m_selfNum)) return code;
    CMsgValue *cell = NewCell(msg, tag, kind);
    if (!cell) return CALLZOR_NO_MEMORY;
    if (!cell->SetText(text, size)) {
        --msg.m_count; // the cell is not written after all
        return CALLZOR_NO_MEMORY;
    }
    if (cell->m_heapText) msg.m_hasHeapText = true;
    cell->m_set = set;
    return CALLZOR_OK;
}

int CMsgWriter::Add(CMsg &msg, int tag, const CString &text) noexcept {
    return AddText(msg, tag, CMsgValue::kStr, text.ToStr(), text.GetSize(), true);
}

int CMsgWriter::Add(CMsg &msg, int tag, const CDate &date) noexcept {
    return AddText(msg, tag, CMsgValue::kDate, date.text.ToStr(), date.text.GetSize(), date.isSet);
}

int CMsgWriter::Add(CMsg &msg, int tag, const char *text) noexcept {
    if (!text) {
        const int code = SeamCode(Call::SetValue, tag, msg.m_selfNum);
        return code ? code : CALLZOR_BAD_ARGUMENT;
    }
    return AddText(msg, tag, CMsgValue::kStr, text, static_cast<int>(std::strlen(text)), true);
}

// ---------------------------------------------------------------- lists

// One cell per element, as that many SetValue calls would write them: with
// room made for them all at once, in one loop over the new cells.
template <class T>
int CMsgWriter::AddList(CMsg &msg, int tag, CMsgValue::Kind kind, const CValueArray<T> &values) noexcept {
    const T *value = values.m_data;
    const int count = values.m_size;
    if (count <= 0) return CALLZOR_OK;
    if (!ReserveAsGrowing(msg, count)) {
        // Memory is short: as many cells as can be had, one by one.
        for (int k = 0; k < count; ++k) {
            if (int code = SeamCode(Call::SetValue, tag, msg.m_selfNum)) return code;
            CMsgValue *cell = NewCell(msg, tag, kind);
            if (!cell) return CALLZOR_NO_MEMORY;
            Store(*cell, value[k]);
            cell->m_set = true;
        }
        return CALLZOR_OK;
    }
    const bool descending = msg.m_count > 0 && tag < msg.m_cells[msg.m_count - 1].m_tag;
    CMsgValue *cell = msg.m_cells + msg.m_count;
    int written = 0, code = CALLZOR_OK;
    for (; written < count; ++written, ++cell) {
        if ((code = SeamCode(Call::SetValue, tag, msg.m_selfNum)) != 0) break;
        cell->m_tag = tag;
        cell->m_kind = kind;
        cell->m_set = true;
        cell->m_heapText = false;
        cell->m_textSize = 0;
        Store(*cell, value[written]);
    }
    msg.m_count += written;
    if (written > 0 && descending) msg.m_tagsAscending = false;
    return code;
}

// Room for count more cells, the table grown to the capacity that appending
// them one by one would reach; false when memory runs out.
bool CMsgWriter::ReserveAsGrowing(CMsg &msg, int count) noexcept {
    if (count <= msg.m_capacity - msg.m_count) return true;
    if (count > INT_MAX - msg.m_count) return false;
    const int wanted = msg.m_count + count;
    int capacity = msg.m_capacity;
    while (capacity < wanted)
        if ((capacity = CMsg::GrownCapacity(capacity)) == 0) return false;
    return msg.Reserve(capacity);
}

int CMsgWriter::Add(CMsg &msg, int tag, const CIntArray &values) noexcept {
    return AddList(msg, tag, CMsgValue::kInt, values);
}

int CMsgWriter::Add(CMsg &msg, int tag, const CDblArray &values) noexcept {
    return AddList(msg, tag, CMsgValue::kDbl, values);
}

// ---------------------------------------------------------------- nested messages

// Ownership is decided by the owner links, which only attaching sets: they
// always form trees, so the walk up ends.
int CMsgWriter::Attach(CMsg &parent, int tag, CMsg *nested) noexcept {
    if (int code = SeamCode(Call::SetValue, tag, parent.m_selfNum)) return code;
    if (!nested || nested == &parent || nested->m_owner) return CALLZOR_BAD_ARGUMENT;
    // Only a message with nested messages of its own can be an ancestor; a
    // tree built from the top down thus never pays for the walk.
    if (nested->m_hasNested)
        for (const CMsg *m = parent.m_owner; m; m = m->m_owner)
            if (m == nested) return CALLZOR_BAD_ARGUMENT; // would own itself
    CMsgValue *cell = NewCell(parent, tag, CMsgValue::kMsg);
    if (!cell) return CALLZOR_NO_MEMORY;
    cell->m_value.msg = nested;
    cell->m_set = true;
    nested->m_owner = nested->m_parent = &parent;
    nested->m_selfTag = tag;
    return CALLZOR_OK;
}

CMsg *CMsgWriter::NewNested(CMsg &parent, int number) noexcept {
    CMsgArena *arena = parent.m_arena;
    if (!arena) {
        arena = CMsgArena::Create();
        if (!arena) return nullptr;
        parent.m_arena = arena;
        parent.m_ownsArena = true;
    }
    void *memory = arena->Allocate(sizeof(CMsg));
    if (!memory) return nullptr;
    CMsg *nested = new (memory) CMsg(number, 0, 0, MA_GetMsgDic());
    nested->m_inArena = true;
    nested->m_arena = arena;
    return nested;
}

int CMsgWriter::AttachNew(CMsg &parent, int tag, CMsg *nested) noexcept {
    const int r = Attach(parent, tag, nested);
    if (r < 0) Discard(nested);
    return r;
}

void CMsgWriter::Discard(CMsg *nested) noexcept { CMsg::Destroy(nested); }
