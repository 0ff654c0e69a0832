// The generic message: its life, its copies, its cell table and its place
// in a tree of messages.
#include "CMsg.h"

#include <cstring>
#include <new>

#include "CMsgArena.h"
#include "CMsgReader.h"
#include "CMsgWriter.h"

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
            const Pending p = work[--count];
            const CMsg &from = *p.source;
            CMsg &to = *p.target;
            if (!to.Reserve(from.m_count)) throw std::bad_alloc();
            to.m_tagsAscending = from.m_tagsAscending;
            // Each cell counts once it holds its value, so that a failure
            // leaves only whole cells to release.
            for (const CMsgValue *cell = from.m_cells, *end = cell + from.m_count; cell != end; ++cell) {
                CMsgValue &copy = to.m_cells[to.m_count];
                copy.m_heapText = false;
                if (cell->m_kind != CMsgValue::kMsg) {
                    copy.CopyValue(*cell);
                    if (copy.m_heapText) to.m_hasHeapText = true;
                    ++to.m_count;
                    continue;
                }
                copy.m_tag = cell->m_tag;
                copy.m_kind = CMsgValue::kMsg;
                copy.m_set = cell->m_set;
                copy.m_value.msg = nullptr;
                to.m_hasNested = true;
                ++to.m_count;
                if (const CMsg *nestedFrom = cell->m_value.msg) {
                    CMsg *nested = new CMsg(nestedFrom->m_selfNum, 0, 0, nestedFrom->m_dic);
                    nested->m_rootNum = nestedFrom->m_rootNum;
                    nested->m_selfTag = nestedFrom->m_selfTag;
                    nested->m_owner = nested->m_parent = &to;
                    copy.m_value.msg = nested;
                    push(nested, nestedFrom);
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

// ---------------------------------------------------------------- values

// Reading and writing cells is the reader's and the writer's work.
int CMsg::GetValue(int tag, CInt *value) const { return CMsgReader::GetValue(*this, tag, value); }
int CMsg::GetValue(int tag, CDbl *value) const { return CMsgReader::GetValue(*this, tag, value); }
int CMsg::GetValue(int tag, CBool *value) const { return CMsgReader::GetValue(*this, tag, value); }
int CMsg::GetValue(int tag, CString *value) const { return CMsgReader::GetValue(*this, tag, value); }
int CMsg::GetValue(int tag, CDate *value) const { return CMsgReader::GetValue(*this, tag, value); }
int CMsg::GetValue(int tag, CIntArray *values) const { return CMsgReader::GetValue(*this, tag, values); }
int CMsg::GetValue(int tag, CDblArray *values) const { return CMsgReader::GetValue(*this, tag, values); }
int CMsg::GetValue(int tag, CMsg **nested) const { return CMsgReader::GetValue(*this, tag, nested); }
int CMsg::GetValue(int tag, CMsgArray *list) const { return CMsgReader::GetValue(*this, tag, list); }

int CMsg::SetValue(int tag, CInt value) { return CMsgWriter::Add(*this, tag, value); }
int CMsg::SetValue(int tag, CDbl value) { return CMsgWriter::Add(*this, tag, value); }
int CMsg::SetValue(int tag, CBool value) { return CMsgWriter::Add(*this, tag, value); }
int CMsg::SetValue(int tag, CDate value) { return CMsgWriter::Add(*this, tag, value); }
int CMsg::SetValue(int tag, const char *text) { return CMsgWriter::Add(*this, tag, text); }
int CMsg::SetValue(int tag, int value) { return CMsgWriter::Add(*this, tag, CInt(value)); }
int CMsg::SetValue(int tag, double value) { return CMsgWriter::Add(*this, tag, CDbl(value)); }
int CMsg::SetValue(int tag, CMsg *nested) { return CMsgWriter::Attach(*this, tag, nested); }

int CMsg::SetValue(const char *name, const char *text) {
    int tag = m_dic ? m_dic->FindTag(name) : -1;
    if (tag < 0) return CALLZOR_BAD_ARGUMENT;
    return SetValue(tag, text);
}
