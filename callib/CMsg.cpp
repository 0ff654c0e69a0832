#include "CMsg.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "callzor_text.h"
#if defined(MSGLIB_TEST_SEAMS)
#include "callzor_testing.h"
#endif

using callzor_text::AllocText;
#if defined(MSGLIB_TEST_SEAMS)
using callzor_testing::Injected;
#endif

void CMsgValue::Clear() noexcept {
    m_tag = 0;
    m_kind = kInt;
    m_set = false;
    m_heapText = false;
    std::memset(&m_value, 0, sizeof m_value);
}

void CMsgValue::Reset() noexcept {
    if (m_kind == kMsg) delete m_value.msg;
    if (m_heapText) delete[] m_value.heap;
    Clear();
}

void CMsgValue::Steal(CMsgValue &other) noexcept {
    m_tag = other.m_tag;
    m_kind = other.m_kind;
    m_set = other.m_set;
    m_heapText = other.m_heapText;
    m_value = other.m_value;
    other.Clear(); // the text or nested message is ours now
}

bool CMsgValue::SetText(const char *text) noexcept {
    const std::size_t size = std::strlen(text);
    if (size <= kInlineText) {
        std::memcpy(m_value.text, text, size + 1);
        return true;
    }
    char *heap = AllocText(static_cast<int>(size));
    if (!heap) return false;
    std::memcpy(heap, text, size + 1);
    m_value.heap = heap;
    m_heapText = true;
    return true;
}

void CMsgValue::CopyValue(const CMsgValue &other) {
    m_tag = other.m_tag;
    m_kind = other.m_kind;
    m_set = other.m_set;
    if (m_kind == kStr || m_kind == kDate) {
        if (!SetText(other.GetText())) {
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

// ---------------------------------------------------------------- CMsgArray

CMsgArray::CMsgArray(const CMsgArray &other) : m_refOnly(other.m_refOnly) { *this = other; }

CMsgArray::~CMsgArray() { delete[] m_items; }

CMsgArray &CMsgArray::operator=(const CMsgArray &other) {
    if (this == &other) return *this;
    CMsg **items = nullptr;
    if (!other.m_cells && other.m_count > 0) {
        items = new CMsg *[static_cast<std::size_t>(other.m_count)];
        for (int i = 0; i < other.m_count; ++i) items[i] = other.m_items[i];
    }
    delete[] m_items;
    m_items = items;
    m_capacity = items ? other.m_count : 0;
    m_cells = other.m_cells;
    m_count = other.m_count;
    m_refOnly = other.m_refOnly;
    return *this;
}

// ---------------------------------------------------------------- CMsg

CMsg::CMsg(int number, int, int, CMsgDic *dic)
    : m_rootNum(number), m_selfNum(number), m_dic(dic), m_cells(reinterpret_cast<CMsgValue *>(m_inlineCells)) {}

CMsg::CMsg(const CMsg &other)
    : m_rootNum(other.m_rootNum), m_selfNum(other.m_selfNum), m_selfTag(other.m_selfTag), m_dic(other.m_dic),
      m_cells(reinterpret_cast<CMsgValue *>(m_inlineCells)) {
    CMsg *copy = Clone(other);
    TakeCells(*copy);
    delete copy;
}

CMsg::~CMsg() { DestroyCells(); }

// Takes the other's numbers and cells, not its place in a tree: the message
// keeps its own parent.
CMsg &CMsg::operator=(const CMsg &other) {
    if (this == &other) return *this;
    CMsg *copy = Clone(other); // first, since other may be our own descendant
    DestroyCells();
    m_rootNum = copy->m_rootNum;
    m_selfNum = copy->m_selfNum;
    m_selfTag = copy->m_selfTag;
    m_dic = copy->m_dic;
    TakeCells(*copy);
    delete copy;
    return *this;
}

// Moves every cell of from, which is left empty, into this empty message.
void CMsg::TakeCells(CMsg &from) noexcept {
    if (from.CellsInline()) {
        for (int i = 0; i < from.m_count; ++i) {
            new (&m_cells[i]) CMsgValue(std::move(from.m_cells[i]));
            from.m_cells[i].~CMsgValue();
        }
    } else {
        m_cells = from.m_cells;
        m_capacity = from.m_capacity;
        from.m_cells = reinterpret_cast<CMsgValue *>(from.m_inlineCells);
        from.m_capacity = kInlineCells;
    }
    m_count = from.m_count;
    m_tagsAscending = from.m_tagsAscending;
    from.m_count = 0;
    for (int i = 0; i < m_count; ++i)
        if (CMsg *nested = m_cells[i].GetMsg()) nested->m_parent = this;
}

// A deep copy built without recursion, so that deeply nested messages cannot
// exhaust the stack. On std::bad_alloc nothing is left behind.
CMsg *CMsg::Clone(const CMsg &source) {
    struct Pending {
        CMsg *target;
        const CMsg *source;
    };
    CMsg *root = new CMsg(source.m_selfNum, 0, 0, source.m_dic);
    root->m_rootNum = source.m_rootNum;
    root->m_selfTag = source.m_selfTag;
    Pending *work = nullptr;
    int count = 0, capacity = 0;
    try {
        auto push = [&](CMsg *target, const CMsg *from) {
            if (count == capacity) {
                int grown = capacity ? capacity * 2 : 16;
                Pending *bigger = new Pending[static_cast<std::size_t>(grown)];
                for (int i = 0; i < count; ++i) bigger[i] = work[i];
                delete[] work;
                work = bigger;
                capacity = grown;
            }
            work[count++] = {target, from};
        };
        push(root, &source);
        while (count > 0) {
            Pending p = work[--count];
            for (int i = 0; i < p.source->m_count; ++i) {
                const CMsgValue &cell = p.source->m_cells[i];
                CMsgValue *copy = p.target->Append(cell.m_tag, cell.m_kind);
                if (cell.m_kind != CMsgValue::kMsg) {
                    try {
                        copy->CopyValue(cell);
                    } catch (...) {
                        p.target->m_cells[--p.target->m_count].~CMsgValue();
                        throw;
                    }
                    continue;
                }
                copy->m_set = cell.m_set;
                if (const CMsg *from = cell.m_value.msg) {
                    CMsg *nested = new CMsg(from->m_selfNum, 0, 0, from->m_dic);
                    nested->m_rootNum = from->m_rootNum;
                    nested->m_selfTag = from->m_selfTag;
                    nested->m_parent = p.target;
                    copy->m_value.msg = nested;
                    push(nested, from);
                }
            }
        }
    } catch (...) {
        delete[] work;
        delete root;
        throw;
    }
    delete[] work;
    return root;
}

// Releases the cells and every nested message without recursion: nested
// messages are chained through their parent pointers and destroyed one by one.
void CMsg::DestroyCells() noexcept {
    CMsg *pending = nullptr;
    auto detach = [&pending](CMsg &m) {
        for (int i = 0; i < m.m_count; ++i) {
            CMsgValue &cell = m.m_cells[i];
            if (cell.m_kind == CMsgValue::kMsg && cell.m_value.msg) {
                cell.m_value.msg->m_parent = pending;
                pending = cell.m_value.msg;
                cell.m_value.msg = nullptr;
            }
        }
    };
    detach(*this);
    while (pending) {
        CMsg *next = pending;
        pending = next->m_parent;
        detach(*next);
        delete next;
    }
    for (int i = 0; i < m_count; ++i) m_cells[i].~CMsgValue();
    if (!CellsInline()) ::operator delete(m_cells);
    m_cells = reinterpret_cast<CMsgValue *>(m_inlineCells);
    m_count = 0;
    m_capacity = kInlineCells;
}

CMsgValue *CMsg::Append(int tag, CMsgValue::Kind kind) {
    if (m_count == m_capacity) {
        const int grown = m_capacity < 8 ? 16 : m_capacity * 2;
        auto *cells = static_cast<CMsgValue *>(::operator new(sizeof(CMsgValue) * static_cast<std::size_t>(grown)));
        for (int i = 0; i < m_count; ++i) {
            new (&cells[i]) CMsgValue(std::move(m_cells[i]));
            m_cells[i].~CMsgValue();
        }
        if (!CellsInline()) ::operator delete(m_cells);
        m_cells = cells;
        m_capacity = grown;
    }
    if (m_count > 0 && tag < m_cells[m_count - 1].m_tag) m_tagsAscending = false;
    CMsgValue *cell = new (&m_cells[m_count++]) CMsgValue();
    cell->m_tag = tag;
    cell->m_kind = kind;
    return cell;
}

bool CMsg::HasNested() const noexcept {
    for (int i = 0; i < m_count; ++i)
        if (m_cells[i].m_kind == CMsgValue::kMsg) return true;
    return false;
}

const CMsgValue *CMsg::FindFirst(int tag) const noexcept {
    if (m_tagsAscending) {
        int low = 0, high = m_count;
        while (low < high) {
            int mid = low + (high - low) / 2;
            if (m_cells[mid].m_tag < tag)
                low = mid + 1;
            else
                high = mid;
        }
        return low < m_count && m_cells[low].m_tag == tag ? &m_cells[low] : nullptr;
    }
    for (int i = 0; i < m_count; ++i)
        if (m_cells[i].m_tag == tag) return &m_cells[i];
    return nullptr;
}

template <class V>
int CMsg::GetScalar(int tag, CMsgValue::Kind kind, V *out) const {
#if defined(MSGLIB_TEST_SEAMS)
    if (int code = Injected(callzor_testing::Call::GetValue, tag, m_selfNum)) return code;
#endif
    if (!out) return CALLZOR_BAD_ARGUMENT;
    const CMsgValue *cell = FindFirst(tag);
    if (!cell) return CALLZOR_NOT_FOUND;
    if (cell->m_kind != kind) return CALLZOR_WRONG_KIND;
    try {
        if constexpr (std::is_same_v<V, CInt>) {
            out->value = cell->m_value.i;
            out->isSet = cell->m_set;
        } else if constexpr (std::is_same_v<V, CDbl>) {
            out->value = cell->m_value.d;
            out->isSet = cell->m_set;
        } else if constexpr (std::is_same_v<V, CBool>) {
            out->value = cell->m_value.b;
            out->isSet = cell->m_set;
        } else if constexpr (std::is_same_v<V, CString>) {
            *out = cell->GetText();
        } else if constexpr (std::is_same_v<V, CDate>) {
            out->text = cell->GetText();
            out->isSet = cell->m_set;
        } else {
            *out = cell->m_value.msg;
        }
    } catch (...) {
        return CALLZOR_NO_MEMORY;
    }
    return CALLZOR_OK;
}

// Visits every cell under the tag of first (which is the first of them), in
// order; false when one of them holds a value of another kind.
template <class Visit>
bool CMsg::VisitTag(const CMsgValue *first, CMsgValue::Kind kind, Visit &&visit) const {
    for (const CMsgValue *cell = first, *end = m_cells + m_count; cell != end; ++cell) {
        if (cell->m_tag != first->m_tag) {
            if (m_tagsAscending) break; // equal tags are adjacent
            continue;
        }
        if (cell->m_kind != kind) return false;
        visit(*cell);
    }
    return true;
}

template <class A>
int CMsg::GetList(int tag, CMsgValue::Kind kind, A *out) const {
#if defined(MSGLIB_TEST_SEAMS)
    if (int code = Injected(callzor_testing::Call::GetValue, tag, m_selfNum)) return code;
#endif
    if (!out) return CALLZOR_BAD_ARGUMENT;
    const CMsgValue *first = FindFirst(tag);
    if (!first) return CALLZOR_NOT_FOUND;
    try {
        A list;
        const bool sameKind = VisitTag(first, kind, [&list](const CMsgValue &cell) {
            if constexpr (std::is_same_v<A, CIntArray>)
                list.Add(cell.m_value.i);
            else
                list.Add(cell.m_value.d);
        });
        if (!sameKind) return CALLZOR_WRONG_KIND;
        out->Swap(list);
    } catch (...) {
        return CALLZOR_NO_MEMORY;
    }
    return CALLZOR_OK;
}

int CMsg::GetValue(int tag, CInt *value) const { return GetScalar(tag, CMsgValue::kInt, value); }
int CMsg::GetValue(int tag, CDbl *value) const { return GetScalar(tag, CMsgValue::kDbl, value); }
int CMsg::GetValue(int tag, CBool *value) const { return GetScalar(tag, CMsgValue::kBool, value); }
int CMsg::GetValue(int tag, CString *value) const { return GetScalar(tag, CMsgValue::kStr, value); }
int CMsg::GetValue(int tag, CDate *value) const { return GetScalar(tag, CMsgValue::kDate, value); }
int CMsg::GetValue(int tag, CIntArray *values) const { return GetList(tag, CMsgValue::kInt, values); }
int CMsg::GetValue(int tag, CDblArray *values) const { return GetList(tag, CMsgValue::kDbl, values); }
int CMsg::GetValue(int tag, CMsg **nested) const { return GetScalar(tag, CMsgValue::kMsg, nested); }

int CMsg::GetValue(int tag, CMsgArray *list) const {
#if defined(MSGLIB_TEST_SEAMS)
    if (int code = Injected(callzor_testing::Call::GetValue, tag, m_selfNum)) return code;
#endif
    if (!list) return CALLZOR_BAD_ARGUMENT;
    const CMsgValue *first = FindFirst(tag);
    if (!first) return CALLZOR_NOT_FOUND;
    int count = 0;
    if (!VisitTag(first, CMsgValue::kMsg, [&count](const CMsgValue &) { ++count; })) return CALLZOR_WRONG_KIND;
    bool adjacent = true;
    for (const CMsgValue *cell = first; cell != first + count; ++cell)
        if (cell->m_tag != tag) adjacent = false;
    if (adjacent) {
        list->m_cells = first;
        list->m_count = count;
        return CALLZOR_OK;
    }
    if (count > list->m_capacity) {
        CMsg **items = new (std::nothrow) CMsg *[static_cast<std::size_t>(count)];
        if (!items) return CALLZOR_NO_MEMORY;
        delete[] list->m_items;
        list->m_items = items;
        list->m_capacity = count;
    }
    list->m_cells = nullptr;
    list->m_count = 0;
    VisitTag(first, CMsgValue::kMsg, [list](const CMsgValue &cell) { list->m_items[list->m_count++] = cell.m_value.msg; });
    return CALLZOR_OK;
}

template <class V>
int CMsg::AppendNumber(int tag, CMsgValue::Kind kind, const V &value) noexcept {
#if defined(MSGLIB_TEST_SEAMS)
    if (int code = Injected(callzor_testing::Call::SetValue, tag, m_selfNum)) return code;
#endif
    try {
        CMsgValue *cell = Append(tag, kind);
        if constexpr (std::is_same_v<V, CInt>)
            cell->m_value.i = value.value;
        else if constexpr (std::is_same_v<V, CDbl>)
            cell->m_value.d = value.value;
        else
            cell->m_value.b = value.value;
        cell->m_set = value.isSet;
    } catch (...) {
        return CALLZOR_NO_MEMORY;
    }
    return CALLZOR_OK;
}

int CMsg::SetValue(int tag, CInt value) { return AppendNumber(tag, CMsgValue::kInt, value); }
int CMsg::SetValue(int tag, CDbl value) { return AppendNumber(tag, CMsgValue::kDbl, value); }
int CMsg::SetValue(int tag, CBool value) { return AppendNumber(tag, CMsgValue::kBool, value); }

int CMsg::AppendText(int tag, CMsgValue::Kind kind, const char *text, bool set) noexcept {
#if defined(MSGLIB_TEST_SEAMS)
    if (int code = Injected(callzor_testing::Call::SetValue, tag, m_selfNum)) return code;
#endif
    if (!text) return CALLZOR_BAD_ARGUMENT;
    CMsgValue *cell = nullptr;
    try {
        cell = Append(tag, kind);
    } catch (...) {
        return CALLZOR_NO_MEMORY;
    }
    if (!cell->SetText(text)) {
        m_cells[--m_count].~CMsgValue(); // the cell is not written after all
        return CALLZOR_NO_MEMORY;
    }
    cell->m_set = set;
    return CALLZOR_OK;
}

int CMsg::SetValue(int tag, CDate value) { return AppendText(tag, CMsgValue::kDate, value.text.ToStr(), value.isSet); }

int CMsg::SetValue(int tag, const char *text) { return AppendText(tag, CMsgValue::kStr, text, true); }

int CMsg::SetValue(int tag, int value) { return SetValue(tag, CInt(value)); }

int CMsg::SetValue(int tag, double value) { return SetValue(tag, CDbl(value)); }

int CMsg::SetValue(int tag, CMsg *nested) {
#if defined(MSGLIB_TEST_SEAMS)
    if (int code = Injected(callzor_testing::Call::SetValue, tag, m_selfNum)) return code;
#endif
    if (!nested || nested->m_parent || nested == this) return CALLZOR_BAD_ARGUMENT;
    // Only a message with nested messages of its own can be an ancestor; a
    // tree built from the top down thus never pays for the walk.
    if (nested->HasNested())
        for (const CMsg *m = m_parent; m; m = m->m_parent)
            if (m == nested) return CALLZOR_BAD_ARGUMENT; // would own itself
    try {
        CMsgValue *cell = Append(tag, CMsgValue::kMsg);
        cell->m_value.msg = nested;
        cell->m_set = true;
    } catch (...) {
        return CALLZOR_NO_MEMORY;
    }
    nested->m_parent = this;
    nested->m_selfTag = tag;
    nested->m_rootNum = m_rootNum;
    return CALLZOR_OK;
}

int CMsg::SetValue(const char *name, const char *text) {
    int tag = m_dic ? m_dic->FindTag(name) : -1;
    if (tag < 0) return CALLZOR_BAD_ARGUMENT;
    return SetValue(tag, text);
}
