// Reading the cells of a generic message.
#include "CMsgReader.h"

#include <type_traits>

#include "callzor_private.h"

// ---------------------------------------------------------------- searching

namespace {

// The first of the cells from low to high, in ascending tag order, whose tag
// is not below tag; high when there is none.
const CMsgValue *LowerBound(const CMsgValue *low, const CMsgValue *high, int tag) noexcept {
    // Each step halves the range. For example, tags 2,5,5,9 and tag 5: mid is index 2 (tag 5), so
    // high becomes 2; mid is index 1 (tag 5), so high becomes 1; mid is index 0 (tag 2), so low
    // becomes 1; the result is index 1, the first 5.
    while (low < high) {
        const CMsgValue *mid = low + (high - low) / 2;
        if (mid->GetTag() < tag)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

} // namespace

// Sorted cells allow a binary search, and a linear scan from the start handles the rest. Either
// way the earliest cell written under the tag is returned.
const CMsgValue *CMsgReader::FindFirst(const CMsg &msg, int tag) noexcept {
    if (msg.m_tagsAscending) {
        const CMsgValue *end = msg.m_cells + msg.m_count;
        const CMsgValue *first = LowerBound(msg.m_cells, end, tag);
        return first != end && first->m_tag == tag ? first : nullptr;
    }
    for (int i = 0; i < msg.m_count; ++i)
        if (msg.m_cells[i].m_tag == tag) return &msg.m_cells[i];
    return nullptr;
}

// Counts the cells under first's tag from first onward. It returns -1 as soon as one of them has
// another kind, so a list of mixed kinds fails as a whole.
int CMsgReader::CountTag(const CMsg &msg, const CMsgValue *first, CMsgValue::Kind kind) noexcept {
    const int tag = first->m_tag;
    int count = 0;
    for (const CMsgValue *cell = first, *end = msg.m_cells + msg.m_count; cell != end; ++cell) {
        if (cell->m_tag != tag) {
            if (msg.m_tagsAscending) break; // equal tags are adjacent
            continue;
        }
        if (cell->m_kind != kind) return -1;
        ++count;
    }
    return count;
}

namespace {

// Visits the count cells under the tag of first, in order.
template <class Visit>
void VisitTag(const CMsgValue *first, int count, Visit &&visit) noexcept(noexcept(visit(*first))) {
    // Stops after count matches, using the count from CountTag, so it reads no further than the
    // last cell under the tag, even when cells of other tags lie between them.
    const int tag = first->GetTag();
    for (const CMsgValue *cell = first; count > 0; ++cell)
        if (cell->GetTag() == tag) {
            visit(*cell);
            --count;
        }
}

} // namespace

// ---------------------------------------------------------------- reading

CALLZOR_INLINE const CMsgValue *CMsgReader::Find(int tag) noexcept {
    // Unsorted messages get a full search on every call. For sorted cells, a higher tag walks
    // forward from the cursor, and a lower tag searches only the cells behind it. For example,
    // with cells 1,3,3,7: Get(3) walks to index 1, Get(7) walks on to index 3, and Get(1) searches
    // indexes 0 to 2 and moves the cursor back to 0.
    if (!m_ascending) return FindFirst(m_msg, tag);
    const CMsgValue *p = m_cursor;
    if (tag < m_cursorTag)
        p = LowerBound(m_msg.m_cells, m_cursor, tag); // a field out of tag order: the cells behind the cursor
    else
        while (p != m_end && p->m_tag < tag) ++p;
    // Keeps the invariant that m_cursor is the first cell whose tag is not below m_cursorTag,
    // which both the forward walk and the backward search depend on.
    m_cursor = p;
    m_cursorTag = tag;
    return p != m_end && p->m_tag == tag ? p : nullptr;
}

// A cell's inline text goes into a string without heap storage as one
// fixed-size move of the cell's text buffer, which ends with the text's zero.
CALLZOR_INLINE bool CMsgReader::AssignText(CString &to, const CMsgValue &cell) noexcept {
    static_assert(sizeof cell.m_value.text == CString::kInline + 1);
    // The fast path needs both sides inline. The static_assert ties the cell's buffer to the
    // string's inline buffer plus its zero. Otherwise the text is copied by its length, and a
    // false result becomes CALLZOR_NO_MEMORY in Take.
    if (!cell.m_heapText && !to.HoldsHeapText()) {
        to.AssignInlineBuffer(cell.m_value.text, cell.m_textSize);
        return true;
    }
    return to.Assign(cell.GetText(), cell.TextSize());
}

namespace {

// The kind of cell that holds a value of type V.
template <class V>
constexpr CMsgValue::Kind KindOf() {
    // Array types map to the kind of their elements; any other type, here CMsg*, maps to kMsg.
    if constexpr (std::is_same_v<V, CInt> || std::is_same_v<V, CIntArray>)
        return CMsgValue::kInt;
    else if constexpr (std::is_same_v<V, CDbl> || std::is_same_v<V, CDblArray>)
        return CMsgValue::kDbl;
    else if constexpr (std::is_same_v<V, CBool>)
        return CMsgValue::kBool;
    else if constexpr (std::is_same_v<V, CString>)
        return CMsgValue::kStr;
    else if constexpr (std::is_same_v<V, CDate>)
        return CMsgValue::kDate;
    else
        return CMsgValue::kMsg;
}

} // namespace

template <class V>
CALLZOR_INLINE int CMsgReader::Take(const CMsgValue &cell, V *out) noexcept {
    // The kind is checked first, so a mismatched read leaves out untouched. A CString takes only
    // the text, with no set flag, and a nested message is handed out as a pointer that the message
    // still owns.
    if (cell.m_kind != KindOf<V>()) return CALLZOR_WRONG_KIND;
    if constexpr (std::is_same_v<V, CInt>) {
        out->value = cell.m_value.i;
        out->isSet = cell.m_set;
    } else if constexpr (std::is_same_v<V, CDbl>) {
        out->value = cell.m_value.d;
        out->isSet = cell.m_set;
    } else if constexpr (std::is_same_v<V, CBool>) {
        out->value = cell.m_value.b;
        out->isSet = cell.m_set;
    } else if constexpr (std::is_same_v<V, CString>) {
        if (!AssignText(*out, cell)) return CALLZOR_NO_MEMORY;
    } else if constexpr (std::is_same_v<V, CDate>) {
        if (!AssignText(out->text, cell)) return CALLZOR_NO_MEMORY;
        out->isSet = cell.m_set;
    } else {
        *out = cell.m_value.msg;
    }
    return CALLZOR_OK;
}

template <class A>
int CMsgReader::TakeList(const CMsg &msg, const CMsgValue *first, A *out) noexcept {
    // Any cell of another kind under the tag fails the whole read before out is touched.
    const int count = CountTag(msg, first, KindOf<A>());
    if (count < 0) return CALLZOR_WRONG_KIND;
    auto fill = [first, count](A &list) {
        VisitTag(first, count, [&list](const CMsgValue &cell) {
            if constexpr (std::is_same_v<A, CIntArray>)
                list.Add(cell.m_value.i);
            else
                list.Add(cell.m_value.d);
        });
    };
    // The list's current size decides, not its capacity. For example, a list of 5 values receiving
    // 3 is cleared and refilled in place, while a list of 2 receiving 3 is built anew.
    if (out->GetSize() >= count) {
        // Its storage holds them all: refilled in place, with no allocation.
        out->RemoveAll();
        fill(*out);
        return CALLZOR_OK;
    }
    // The values are filled into a local list and swapped in only when it is complete. Any
    // exception thrown while filling becomes CALLZOR_NO_MEMORY, and out keeps its old values.
    try {
        A list; // a failure leaves the list as it was
        fill(list);
        out->Swap(list);
    } catch (...) {
        return CALLZOR_NO_MEMORY;
    }
    return CALLZOR_OK;
}

template <class V>
int CMsgReader::GetOne(int tag, V *out) noexcept {
    // SeamCode is asked before any lookup. A nonzero code it gives is returned as the result, and
    // the cells are not read.
    if (int code = SeamCode(callzor_testing::Call::GetValue, tag, m_msg.m_selfNum)) return code;
    const CMsgValue *cell = Find(tag);
    return cell ? Take(*cell, out) : CALLZOR_NOT_FOUND;
}

template <class A>
int CMsgReader::GetList(int tag, A *out) noexcept {
    if (int code = SeamCode(callzor_testing::Call::GetValue, tag, m_msg.m_selfNum)) return code;
    const CMsgValue *first = Find(tag);
    return first ? TakeList(m_msg, first, out) : CALLZOR_NOT_FOUND;
}

// CMsg::GetValue of a single value or of a list of integers or doubles.
template <class V>
int CMsgReader::GetFirst(const CMsg &msg, int tag, V *out) noexcept {
    // Keeps no cursor: each call searches from the start with FindFirst, and unlike the reader's
    // path it refuses a null out.
    if (int code = SeamCode(callzor_testing::Call::GetValue, tag, msg.m_selfNum)) return code;
    if (!out) return CALLZOR_BAD_ARGUMENT;
    const CMsgValue *first = FindFirst(msg, tag);
    if (!first) return CALLZOR_NOT_FOUND;
    // Integer and double lists take every cell under the tag; every other type takes only the
    // first cell.
    if constexpr (std::is_same_v<V, CIntArray> || std::is_same_v<V, CDblArray>)
        return TakeList(msg, first, out);
    else
        return Take(*first, out);
}

int CMsgReader::GetValue(const CMsg &msg, int tag, CInt *value) noexcept { return GetFirst(msg, tag, value); }
int CMsgReader::GetValue(const CMsg &msg, int tag, CDbl *value) noexcept { return GetFirst(msg, tag, value); }
int CMsgReader::GetValue(const CMsg &msg, int tag, CBool *value) noexcept { return GetFirst(msg, tag, value); }
int CMsgReader::GetValue(const CMsg &msg, int tag, CString *value) noexcept { return GetFirst(msg, tag, value); }
int CMsgReader::GetValue(const CMsg &msg, int tag, CDate *value) noexcept { return GetFirst(msg, tag, value); }
int CMsgReader::GetValue(const CMsg &msg, int tag, CIntArray *values) noexcept { return GetFirst(msg, tag, values); }
int CMsgReader::GetValue(const CMsg &msg, int tag, CDblArray *values) noexcept { return GetFirst(msg, tag, values); }
int CMsgReader::GetValue(const CMsg &msg, int tag, CMsg **nested) noexcept { return GetFirst(msg, tag, nested); }

int CMsgReader::GetValue(const CMsg &msg, int tag, CMsgArray *list) noexcept {
    if (int code = SeamCode(callzor_testing::Call::GetValue, tag, msg.m_selfNum)) return code;
    if (!list) return CALLZOR_BAD_ARGUMENT;
    const CMsgValue *first = FindFirst(msg, tag);
    if (!first) return CALLZOR_NOT_FOUND;
    const int count = CountTag(msg, first, CMsgValue::kMsg);
    if (count < 0) return CALLZOR_WRONG_KIND;
    // The storage is replaced only when it is too small, and the nothrow new turns a failure into
    // CALLZOR_NO_MEMORY with the list unchanged. Otherwise the old slots are overwritten in place.
    if (count > list->m_capacity) {
        CMsg **items = new (std::nothrow) CMsg *[static_cast<std::size_t>(count)];
        if (!items) return CALLZOR_NO_MEMORY;
        delete[] list->m_items;
        list->m_items = items;
        list->m_capacity = count;
    }
    CMsg **item = list->m_items;
    // Stores the pointers of the nested messages, not copies; the parent keeps owning them.
    VisitTag(first, count, [&item](const CMsgValue &cell) noexcept { *item++ = cell.m_value.msg; });
    // The count is set only after every slot has been written.
    list->m_count = count;
    return CALLZOR_OK;
}

int CMsgReader::Get(int tag, CInt *value) noexcept { return GetOne(tag, value); }
int CMsgReader::Get(int tag, CDbl *value) noexcept { return GetOne(tag, value); }
int CMsgReader::Get(int tag, CBool *value) noexcept { return GetOne(tag, value); }
int CMsgReader::Get(int tag, CString *value) noexcept { return GetOne(tag, value); }
int CMsgReader::Get(int tag, CDate *value) noexcept { return GetOne(tag, value); }
int CMsgReader::Get(int tag, CMsg **nested) noexcept { return GetOne(tag, nested); }
int CMsgReader::Get(int tag, CIntArray *values) noexcept { return GetList(tag, values); }
int CMsgReader::Get(int tag, CDblArray *values) noexcept { return GetList(tag, values); }

int CMsgReader::Get(int tag, CMsgList *list) noexcept {
    if (int code = SeamCode(callzor_testing::Call::GetValue, tag, m_msg.m_selfNum)) return code;
    const CMsgValue *first = Find(tag);
    if (!first) return CALLZOR_NOT_FOUND;
    const int count = CountTag(m_msg, first, CMsgValue::kMsg);
    if (count < 0) return CALLZOR_WRONG_KIND;
    // The list borrows the cell range. In sorted cells the cells under the tag are adjacent, so
    // the range ends right after them. Otherwise it runs to the last cell, and Next skips the
    // other tags.
    list->m_next = first;
    list->m_end = m_msg.m_tagsAscending ? first + count : m_msg.m_cells + m_msg.m_count;
    list->m_tag = tag;
    list->m_count = count;
    return CALLZOR_OK;
}
