#include "CMsg.h"

#include <bit>
#include <climits>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "CMsgCells.h"
#include "callzor_testing.h"
#include "callzor_text.h"

using callzor_testing::Call;
using callzor_text::AllocText;
using callzor_text::CTextSize;

#if defined(__GNUC__) || defined(__clang__)
#define CALLZOR_INLINE inline __attribute__((always_inline))
#define CALLZOR_NOINLINE __attribute__((noinline))
#else
#define CALLZOR_INLINE inline
#define CALLZOR_NOINLINE
#endif

namespace {

// The test seam's verdict on a GetValue or SetValue: 0, or the code the call
// must fail with. Every call of the library's generic message asks here.
// The seam exists only in the test build of the library.
CALLZOR_INLINE int SeamCode([[maybe_unused]] Call call, [[maybe_unused]] int tag,
                            [[maybe_unused]] int msgNumber) noexcept {
#if defined(MSGLIB_TEST_SEAMS)
    return callzor_testing::Injected(call, tag, msgNumber);
#else
    return 0;
#endif
}

// The top bit of each byte of the word that is zero is set in the result
// (and, above such a byte, perhaps others): no bit set means no zero byte.
template <class Word>
constexpr Word ZeroBytes(Word word) noexcept {
    constexpr Word ones = static_cast<Word>(~Word(0)) / 0xff; // 0x01 in every byte
    return (word - ones) & ~word & (ones * 0x80);
}

// Copies a text of at most 23 bytes and its terminating zero with a few
// fixed-size moves: the texts of a message are mostly codes of a few bytes,
// too short to pay for a call of memcpy. The moves overlap, so that together
// they cover every byte. False when a byte of the text is zero: what was
// copied then is not the text.
CALLZOR_INLINE bool CopyShortText(char *to, const char *from, int size) noexcept {
    bool zero = false;
    if (size >= 8) {
        unsigned long long head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + size - 8, 8);
        unsigned long long zeros = ZeroBytes(head) | ZeroBytes(tail);
        if (size > 16) {
            unsigned long long middle;
            std::memcpy(&middle, from + 8, 8);
            std::memcpy(to + 8, &middle, 8);
            zeros |= ZeroBytes(middle);
        }
        std::memcpy(to, &head, 8);
        std::memcpy(to + size - 8, &tail, 8);
        zero = zeros != 0;
    } else if (size >= 4) {
        unsigned head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + size - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + size - 4, &tail, 4);
        zero = (ZeroBytes(head) | ZeroBytes(tail)) != 0;
    } else if (size > 0) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
        zero = !from[0] || !from[size / 2] || !from[size - 1];
    }
    to[size] = '\0';
    return !zero;
}

} // namespace

// ---------------------------------------------------------------- CMsgArena

// The memory of the nested messages that the framework writes into one tree:
// a chain of chunks taken from the heap a few at a time and released together
// when the message that made the arena is destroyed. The arena itself lives
// at the start of its first chunk.
class CMsgArena {
public:
    static CMsgArena *Create() noexcept {
        void *memory = ::operator new(kFirstChunk, std::nothrow);
        if (!memory) return nullptr;
        auto *chunk = static_cast<Chunk *>(memory);
        chunk->next = nullptr;
        auto *arena = new (static_cast<char *>(memory) + kHeader) CMsgArena();
        arena->m_chunks = chunk;
        arena->m_next = static_cast<char *>(memory) + kHeader + Round(sizeof(CMsgArena));
        arena->m_end = static_cast<char *>(memory) + kFirstChunk;
        arena->m_chunkSize = kFirstChunk;
        return arena;
    }

    // Releases every chunk, and with the first the arena itself.
    static void Release(CMsgArena *arena) noexcept {
        Chunk *chunk = arena->m_chunks;
        while (chunk) {
            Chunk *next = chunk->next;
            ::operator delete(static_cast<void *>(chunk));
            chunk = next;
        }
    }

    // Memory for bytes, suitably aligned for a message and its cells; null
    // when the heap has none.
    void *Allocate(std::size_t bytes) noexcept {
        bytes = Round(bytes);
        if (static_cast<std::size_t>(m_end - m_next) < bytes && !AddChunk(bytes)) return nullptr;
        void *p = m_next;
        m_next += bytes;
        return p;
    }

    // Cell tables. A message in the arena takes its tables from here while
    // they are at most kLargestTable cells, and gives back each table it
    // gives up, to serve the next message of the tree that needs one of that
    // size: a nested message that a client empties and refills, or grows,
    // reuses the tree's memory instead of leaving it unused until the whole
    // tree goes. Tables come in sizes of 16 cells times a power of two.
    static constexpr int kLargestTable = 2048;
    static int TableCapacity(int cells) noexcept {
        return static_cast<int>(std::bit_ceil(static_cast<unsigned>(cells < 16 ? 16 : cells)));
    }
    // A table of capacity cells, capacity from TableCapacity; null when the
    // heap has no memory.
    CMsgValue *TakeTable(int capacity) noexcept {
        FreeTable *&free = m_freeTables[SizeClass(capacity)];
        if (FreeTable *table = free) {
            free = table->next;
            return reinterpret_cast<CMsgValue *>(table);
        }
        return static_cast<CMsgValue *>(Allocate(sizeof(CMsgValue) * static_cast<std::size_t>(capacity)));
    }
    void GiveBackTable(CMsgValue *table, int capacity) noexcept {
        auto *freed = reinterpret_cast<FreeTable *>(table);
        FreeTable *&free = m_freeTables[SizeClass(capacity)];
        freed->next = free;
        free = freed;
    }

    CMsgArena *m_nextToRelease = nullptr; // chains arenas whose release waits

private:
    // Each chunk starts with the link to the next one; the first holds the
    // arena itself after it.
    struct Chunk {
        Chunk *next;
    };
    static constexpr std::size_t kHeader = 16;
    static constexpr std::size_t kFirstChunk = 4096;
    static constexpr std::size_t kLargestChunk = 65536; // stays below the heap's own mapping threshold
    static constexpr std::size_t Round(std::size_t bytes) noexcept { return (bytes + 15) & ~std::size_t(15); }

    // A table given back, waiting for the next message that needs its size.
    struct FreeTable {
        FreeTable *next;
    };
    static constexpr int kTableSizes = std::countr_zero(static_cast<unsigned>(kLargestTable / 16)) + 1;
    static int SizeClass(int capacity) noexcept { return std::countr_zero(static_cast<unsigned>(capacity)) - 4; }

    bool AddChunk(std::size_t bytes) noexcept {
        std::size_t size = m_chunkSize < kLargestChunk ? m_chunkSize * 2 : kLargestChunk;
        const std::size_t header = kHeader;
        if (size < bytes + header) size = bytes + header;
        void *memory = ::operator new(size, std::nothrow);
        if (!memory) return false;
        // The chunk goes second in the chain: the first holds the arena.
        auto *chunk = static_cast<Chunk *>(memory);
        chunk->next = m_chunks->next;
        m_chunks->next = chunk;
        m_next = static_cast<char *>(memory) + header;
        m_end = static_cast<char *>(memory) + size;
        m_chunkSize = size;
        return true;
    }

    Chunk *m_chunks = nullptr;
    char *m_next = nullptr;
    char *m_end = nullptr;
    std::size_t m_chunkSize = 0;
    FreeTable *m_freeTables[kTableSizes] = {};
};

// ---------------------------------------------------------------- CMsgValue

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

// A cell's text is a C text, as GetText gives it: it ends at the first zero
// byte of the size bytes given. Short texts without one, nearly every text,
// take the inline path alone.
CALLZOR_INLINE bool CMsgValue::SetText(const char *text, int size) noexcept {
    if (size <= kInlineText && CopyShortText(m_value.text, text, size)) {
        m_textSize = static_cast<unsigned char>(size);
        return true;
    }
    return SetCText(text, CTextSize(text, size));
}

// A text known to hold no zero byte: long texts, and those cut at a zero.
CALLZOR_NOINLINE bool CMsgValue::SetCText(const char *text, int size) noexcept {
    if (size <= kInlineText) {
        CopyShortText(m_value.text, text, size);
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

// ---------------------------------------------------------------- CMsgArray

CMsgArray::CMsgArray(const CMsgArray &other) : m_refOnly(other.m_refOnly) { *this = other; }

CMsgArray::~CMsgArray() { delete[] m_items; }

CMsgArray &CMsgArray::operator=(const CMsgArray &other) {
    if (this == &other) return *this;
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

// ---------------------------------------------------------------- CMsg

CMsg::CMsg(int number, int, int, CMsgDic *dic)
    : m_rootNum(number), m_selfNum(number), m_dic(dic), m_cells(InlineCells()) {}

CMsg::CMsg(const CMsg &other)
    : m_rootNum(other.GetMsgNum()), m_selfNum(other.m_selfNum), m_selfTag(other.m_selfTag), m_dic(other.m_dic),
      m_cells(InlineCells()) {
    CMsg *copy = Clone(other);
    TakeCells(*copy);
    delete copy;
}

CMsg::~CMsg() {
    DestroyCells();
    if (m_ownsArena) CMsgArena::Release(m_arena);
}

// Takes the other's numbers and cells, not its place in a tree: the message
// keeps its owner, its parent and the tag it is nested under.
CMsg &CMsg::operator=(const CMsg &other) {
    if (this == &other) return *this;
    CMsg *copy = Clone(other); // first, since other may be our own descendant
    DestroyCells();
    m_rootNum = copy->m_rootNum;
    m_selfNum = copy->m_selfNum;
    m_dic = copy->m_dic;
    TakeCells(*copy);
    delete copy;
    return *this;
}

// Moves every cell of from, a heap message whose cells are inline or on the
// heap, into this empty message; from is left empty.
void CMsg::TakeCells(CMsg &from) noexcept {
    if (from.m_cellsIn == Cells::kInline) {
        std::memcpy(static_cast<void *>(m_cells), from.m_cells,
                    sizeof(CMsgValue) * static_cast<std::size_t>(from.m_count));
    } else {
        m_cells = from.m_cells;
        m_capacity = from.m_capacity;
        m_cellsIn = Cells::kHeap;
        from.m_cells = from.InlineCells();
        from.m_capacity = kInlineCells;
        from.m_cellsIn = Cells::kInline;
    }
    m_count = from.m_count;
    m_tagsAscending = from.m_tagsAscending;
    m_hasNested = from.m_hasNested;
    m_hasHeapText = from.m_hasHeapText;
    from.m_count = 0;
    from.m_hasNested = false;
    from.m_hasHeapText = false;
    if (m_hasNested)
        for (int i = 0; i < m_count; ++i)
            if (CMsg *nested = m_cells[i].GetMsg()) nested->m_owner = nested->m_parent = this;
}

// A deep copy built without recursion, so that deeply nested messages cannot
// exhaust the stack. On std::bad_alloc nothing is left behind.
CMsg *CMsg::Clone(const CMsg &source) {
    struct Pending {
        CMsg *target;
        const CMsg *source;
    };
    CMsg *root = new CMsg(source.m_selfNum, 0, 0, source.m_dic);
    root->m_rootNum = source.GetMsgNum();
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
            if (p.source->m_count > kInlineCells && !p.target->Reserve(p.source->m_count)) throw std::bad_alloc();
            for (int i = 0; i < p.source->m_count; ++i) {
                const CMsgValue &cell = p.source->m_cells[i];
                CMsgValue *copy = p.target->Append(cell.m_tag, cell.m_kind);
                if (!copy) throw std::bad_alloc();
                if (cell.m_kind != CMsgValue::kMsg) {
                    try {
                        copy->CopyValue(cell);
                    } catch (...) {
                        p.target->m_count--; // the cell holds nothing yet
                        throw;
                    }
                    if (copy->m_heapText) p.target->m_hasHeapText = true;
                    continue;
                }
                copy->m_set = cell.m_set;
                copy->m_value.msg = nullptr;
                if (const CMsg *from = cell.m_value.msg) {
                    CMsg *nested = new CMsg(from->m_selfNum, 0, 0, from->m_dic);
                    nested->m_rootNum = from->m_rootNum;
                    nested->m_selfTag = from->m_selfTag;
                    nested->m_owner = nested->m_parent = p.target;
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

void CMsg::Destroy(CMsg *msg) noexcept {
    if (msg->m_inArena)
        msg->~CMsg(); // its memory goes with the arena
    else
        delete msg;
}

// Releases the cells and every nested message without recursion: nested
// messages are chained through their owner links and destroyed one by one.
// An arena that a nested message made outlives the messages in it: arenas
// are released last.
void CMsg::DestroyCells() noexcept {
    CMsg *pending = nullptr;
    CMsgArena *arenas = nullptr;
    auto release = [&pending](CMsg &m) {
        if (m.m_hasNested || m.m_hasHeapText) {
            for (CMsgValue *cell = m.m_cells, *end = m.m_cells + m.m_count; cell != end; ++cell) {
                if (cell->m_kind == CMsgValue::kMsg) {
                    if (CMsg *nested = cell->m_value.msg) {
                        nested->m_owner = pending;
                        pending = nested;
                    }
                } else if (cell->m_heapText) {
                    delete[] cell->m_value.heap.data;
                }
            }
        }
        m.ReleaseTable();
        m.m_cells = m.InlineCells();
        m.m_count = 0;
        m.m_capacity = kInlineCells;
        m.m_cellsIn = Cells::kInline;
        m.m_hasNested = false;
        m.m_hasHeapText = false;
        m.m_tagsAscending = true;
    };
    release(*this);
    while (pending) {
        CMsg *next = pending;
        pending = next->m_owner;
        next->m_owner = nullptr;
        release(*next);
        if (next->m_ownsArena) {
            next->m_ownsArena = false;
            next->m_arena->m_nextToRelease = arenas;
            arenas = next->m_arena;
        }
        // Emptied, a message in an arena holds nothing more to release.
        if (!next->m_inArena) delete next;
    }
    while (arenas) {
        CMsgArena *next = arenas->m_nextToRelease;
        CMsgArena::Release(arenas);
        arenas = next;
    }
}

// Room for at least that many cells. Cell tables move with plain copies: a
// cell holds no pointer into itself. A message in an arena takes a table
// that is not too large from the arena, and gives back the one it leaves.
bool CMsg::Reserve(int cells) noexcept {
    if (cells <= m_capacity) return true;
    CMsgValue *table;
    int capacity = cells;
    Cells in = Cells::kHeap;
    if (m_inArena && cells <= CMsgArena::kLargestTable) {
        capacity = CMsgArena::TableCapacity(cells);
        table = m_arena->TakeTable(capacity);
        in = Cells::kArena;
    } else {
        table =
            static_cast<CMsgValue *>(::operator new(sizeof(CMsgValue) * static_cast<std::size_t>(cells), std::nothrow));
    }
    if (!table) return false;
    std::memcpy(static_cast<void *>(table), m_cells, sizeof(CMsgValue) * static_cast<std::size_t>(m_count));
    ReleaseTable();
    m_cells = table;
    m_capacity = capacity;
    m_cellsIn = in;
    return true;
}

// Lets go of the table of cells, not of what the cells hold.
void CMsg::ReleaseTable() noexcept {
    switch (m_cellsIn) {
    case Cells::kInline: break;
    case Cells::kHeap: ::operator delete(static_cast<void *>(m_cells)); break;
    case Cells::kArena: m_arena->GiveBackTable(m_cells, m_capacity); break;
    }
}

// A new cell of the tag and kind holding nothing yet, or null when memory
// runs out; the caller writes the value.
inline CMsgValue *CMsg::Append(int tag, CMsgValue::Kind kind) noexcept {
    if (m_count == m_capacity) {
        const int capacity = GrownCapacity(m_capacity);
        if (capacity == 0 || !Reserve(capacity)) return nullptr;
    }
    if (m_count > 0 && tag < m_cells[m_count - 1].m_tag) m_tagsAscending = false;
    if (kind == CMsgValue::kMsg) m_hasNested = true;
    CMsgValue *cell = &m_cells[m_count++];
    cell->m_tag = tag;
    cell->m_kind = kind;
    cell->m_set = false;
    cell->m_heapText = false;
    cell->m_textSize = 0;
    return cell;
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

int CMsg::CountTag(const CMsgValue *first, CMsgValue::Kind kind) const noexcept {
    const int tag = first->m_tag;
    int count = 0;
    for (const CMsgValue *cell = first, *end = m_cells + m_count; cell != end; ++cell) {
        if (cell->m_tag != tag) {
            if (m_tagsAscending) break; // equal tags are adjacent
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
    const int tag = first->GetTag();
    for (const CMsgValue *cell = first; count > 0; ++cell)
        if (cell->GetTag() == tag) {
            visit(*cell);
            --count;
        }
}

} // namespace

template <class V>
int CMsg::GetScalar(int tag, V *out) const {
    if (int code = SeamCode(Call::GetValue, tag, m_selfNum)) return code;
    if (!out) return CALLZOR_BAD_ARGUMENT;
    const CMsgValue *cell = FindFirst(tag);
    return cell ? CMsgReader::Take(*cell, out) : CALLZOR_NOT_FOUND;
}

template <class A>
int CMsg::GetList(int tag, A *out) const {
    if (int code = SeamCode(Call::GetValue, tag, m_selfNum)) return code;
    if (!out) return CALLZOR_BAD_ARGUMENT;
    const CMsgValue *first = FindFirst(tag);
    return first ? CMsgReader::TakeList(*this, first, out) : CALLZOR_NOT_FOUND;
}

int CMsg::GetValue(int tag, CInt *value) const { return GetScalar(tag, value); }
int CMsg::GetValue(int tag, CDbl *value) const { return GetScalar(tag, value); }
int CMsg::GetValue(int tag, CBool *value) const { return GetScalar(tag, value); }
int CMsg::GetValue(int tag, CString *value) const { return GetScalar(tag, value); }
int CMsg::GetValue(int tag, CDate *value) const { return GetScalar(tag, value); }
int CMsg::GetValue(int tag, CIntArray *values) const { return GetList(tag, values); }
int CMsg::GetValue(int tag, CDblArray *values) const { return GetList(tag, values); }
int CMsg::GetValue(int tag, CMsg **nested) const { return GetScalar(tag, nested); }

int CMsg::GetValue(int tag, CMsgArray *list) const {
    if (int code = SeamCode(Call::GetValue, tag, m_selfNum)) return code;
    if (!list) return CALLZOR_BAD_ARGUMENT;
    const CMsgValue *first = FindFirst(tag);
    if (!first) return CALLZOR_NOT_FOUND;
    const int count = CountTag(first, CMsgValue::kMsg);
    if (count < 0) return CALLZOR_WRONG_KIND;
    if (count > list->m_capacity) {
        CMsg **items = new (std::nothrow) CMsg *[static_cast<std::size_t>(count)];
        if (!items) return CALLZOR_NO_MEMORY;
        delete[] list->m_items;
        list->m_items = items;
        list->m_capacity = count;
    }
    CMsg **item = list->m_items;
    VisitTag(first, count, [&item](const CMsgValue &cell) noexcept { *item++ = cell.m_value.msg; });
    list->m_count = count;
    return CALLZOR_OK;
}

template <class V>
CALLZOR_INLINE int CMsg::AppendNumber(int tag, CMsgValue::Kind kind, const V &value) noexcept {
    if (int code = SeamCode(Call::SetValue, tag, m_selfNum)) return code;
    CMsgValue *cell = Append(tag, kind);
    if (!cell) return CALLZOR_NO_MEMORY;
    if constexpr (std::is_same_v<V, CInt>)
        cell->m_value.i = value.value;
    else if constexpr (std::is_same_v<V, CDbl>)
        cell->m_value.d = value.value;
    else
        cell->m_value.b = value.value;
    cell->m_set = value.isSet;
    return CALLZOR_OK;
}

int CMsg::SetValue(int tag, CInt value) { return AppendNumber(tag, CMsgValue::kInt, value); }
int CMsg::SetValue(int tag, CDbl value) { return AppendNumber(tag, CMsgValue::kDbl, value); }
int CMsg::SetValue(int tag, CBool value) { return AppendNumber(tag, CMsgValue::kBool, value); }

CALLZOR_INLINE int CMsg::AppendText(int tag, CMsgValue::Kind kind, const char *text, int size, bool set) noexcept {
    if (int code = SeamCode(Call::SetValue, tag, m_selfNum)) return code;
    if (!text) return CALLZOR_BAD_ARGUMENT;
    CMsgValue *cell = Append(tag, kind);
    if (!cell) return CALLZOR_NO_MEMORY;
    if (!cell->SetText(text, size)) {
        --m_count; // the cell is not written after all
        return CALLZOR_NO_MEMORY;
    }
    if (cell->m_heapText) m_hasHeapText = true;
    cell->m_set = set;
    return CALLZOR_OK;
}

int CMsg::SetValue(int tag, CDate value) {
    return AppendText(tag, CMsgValue::kDate, value.text.ToStr(), value.text.GetSize(), value.isSet);
}

int CMsg::SetValue(int tag, const char *text) {
    return AppendText(tag, CMsgValue::kStr, text, text ? static_cast<int>(std::strlen(text)) : 0, true);
}

int CMsg::SetValue(int tag, int value) { return SetValue(tag, CInt(value)); }

int CMsg::SetValue(int tag, double value) { return SetValue(tag, CDbl(value)); }

int CMsg::SetValue(int tag, CMsg *nested) {
    if (int code = SeamCode(Call::SetValue, tag, m_selfNum)) return code;
    return Attach(tag, nested);
}

// Ownership is decided by the owner links, which only attaching sets: they
// always form trees, so the walk up ends.
int CMsg::Attach(int tag, CMsg *nested) noexcept {
    if (!nested || nested == this || nested->m_owner) return CALLZOR_BAD_ARGUMENT;
    // Only a message with nested messages of its own can be an ancestor; a
    // tree built from the top down thus never pays for the walk.
    if (nested->m_hasNested)
        for (const CMsg *m = m_owner; m; m = m->m_owner)
            if (m == nested) return CALLZOR_BAD_ARGUMENT; // would own itself
    CMsgValue *cell = Append(tag, CMsgValue::kMsg);
    if (!cell) return CALLZOR_NO_MEMORY;
    cell->m_value.msg = nested;
    cell->m_set = true;
    nested->m_owner = nested->m_parent = this;
    nested->m_selfTag = tag;
    return CALLZOR_OK;
}

int CMsg::SetValue(const char *name, const char *text) {
    int tag = m_dic ? m_dic->FindTag(name) : -1;
    if (tag < 0) return CALLZOR_BAD_ARGUMENT;
    return SetValue(tag, text);
}

// ---------------------------------------------------------------- CMsgReader

CALLZOR_INLINE const CMsgValue *CMsgReader::Find(int tag) noexcept {
    if (!m_ascending) return m_msg.FindFirst(tag);
    const CMsgValue *p = m_cursor;
    if (tag < m_cursorTag) {
        // A field out of tag order: search the cells behind the cursor.
        const CMsgValue *low = m_msg.m_cells, *high = m_cursor;
        while (low < high) {
            const CMsgValue *mid = low + (high - low) / 2;
            if (mid->m_tag < tag)
                low = mid + 1;
            else
                high = mid;
        }
        p = low;
    } else {
        while (p != m_end && p->m_tag < tag) ++p;
    }
    m_cursor = p;
    m_cursorTag = tag;
    return p != m_end && p->m_tag == tag ? p : nullptr;
}

// A cell's inline text goes into a string without heap storage as one
// fixed-size move of the cell's text buffer, which ends with the text's zero.
CALLZOR_INLINE bool CMsgReader::AssignText(CString &to, const CMsgValue &cell) noexcept {
    static_assert(sizeof cell.m_value.text == CString::kInline + 1);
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
    const int count = msg.CountTag(first, KindOf<A>());
    if (count < 0) return CALLZOR_WRONG_KIND;
    auto fill = [first, count](A &list) {
        VisitTag(first, count, [&list](const CMsgValue &cell) {
            if constexpr (std::is_same_v<A, CIntArray>)
                list.Add(cell.m_value.i);
            else
                list.Add(cell.m_value.d);
        });
    };
    if (out->GetSize() >= count) {
        // Its storage holds them all: refilled in place, with no allocation.
        out->RemoveAll();
        fill(*out);
        return CALLZOR_OK;
    }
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
    if (int code = SeamCode(Call::GetValue, tag, m_msg.m_selfNum)) return code;
    const CMsgValue *cell = Find(tag);
    return cell ? Take(*cell, out) : CALLZOR_NOT_FOUND;
}

template <class A>
int CMsgReader::GetList(int tag, A *out) noexcept {
    if (int code = SeamCode(Call::GetValue, tag, m_msg.m_selfNum)) return code;
    const CMsgValue *first = Find(tag);
    return first ? TakeList(m_msg, first, out) : CALLZOR_NOT_FOUND;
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
    if (int code = SeamCode(Call::GetValue, tag, m_msg.m_selfNum)) return code;
    const CMsgValue *first = Find(tag);
    if (!first) return CALLZOR_NOT_FOUND;
    const int count = m_msg.CountTag(first, CMsgValue::kMsg);
    if (count < 0) return CALLZOR_WRONG_KIND;
    list->m_next = first;
    list->m_end = m_msg.m_tagsAscending ? first + count : m_msg.m_cells + m_msg.m_count;
    list->m_tag = tag;
    list->m_count = count;
    return CALLZOR_OK;
}

// ---------------------------------------------------------------- CMsgWriter

void CMsgWriter::Reserve(CMsg &msg, int cells) noexcept {
    if (cells > msg.m_capacity - msg.m_count) msg.Reserve(msg.m_count + cells);
}

int CMsgWriter::Add(CMsg &msg, int tag, const CInt &value) noexcept {
    return msg.AppendNumber(tag, CMsgValue::kInt, value);
}
int CMsgWriter::Add(CMsg &msg, int tag, const CDbl &value) noexcept {
    return msg.AppendNumber(tag, CMsgValue::kDbl, value);
}
int CMsgWriter::Add(CMsg &msg, int tag, const CBool &value) noexcept {
    return msg.AppendNumber(tag, CMsgValue::kBool, value);
}

int CMsgWriter::Add(CMsg &msg, int tag, const CString &text) noexcept {
    return msg.AppendText(tag, CMsgValue::kStr, text.ToStr(), text.GetSize(), true);
}

int CMsgWriter::Add(CMsg &msg, int tag, const CDate &date) noexcept {
    return msg.AppendText(tag, CMsgValue::kDate, date.text.ToStr(), date.text.GetSize(), date.isSet);
}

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
            CMsgValue *cell = msg.Append(tag, kind);
            if (!cell) return CALLZOR_NO_MEMORY;
            if constexpr (std::is_same_v<T, int>)
                cell->m_value.i = value[k];
            else
                cell->m_value.d = value[k];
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
        if constexpr (std::is_same_v<T, int>)
            cell->m_value.i = value[written];
        else
            cell->m_value.d = value[written];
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

int CMsgWriter::Attach(CMsg &parent, int tag, CMsg *nested) noexcept {
    int r = SeamCode(Call::SetValue, tag, parent.m_selfNum);
    if (r == 0) r = parent.Attach(tag, nested);
    if (r < 0) Discard(nested);
    return r;
}

void CMsgWriter::Discard(CMsg *nested) noexcept { CMsg::Destroy(nested); }
