/*
 * Implements the call library's strings, value formatting, growable text buffer, label dictionary
 * and the message tree. A CMsg holds an ordered array of CMsgValue cells, first in inline storage
 * and then on the heap; SetValue overloads append cells and GetValue overloads read the first cell
 * or every cell of a tag. Nested messages are owned by the cell that holds them and are linked
 * back through m_parent, which copying, moving and destroying keep up to date without recursion.
 * Every GetValue and SetValue first asks the thread's armed test failure, set through
 * callzor_testing, whether to return an injected code instead.
 */
#include "callzor.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "callzor_testing.h"
#include "msgdic_data.h"

namespace {

// Allocates room for size characters plus the terminator; the size_t cast keeps size + 1 from
// overflowing int when size is the largest int. std::bad_alloc becomes nullptr, so callers can
// stay noexcept.
char *AllocText(int size) noexcept {
    try {
        return new char[static_cast<std::size_t>(size) + 1];
    } catch (...) {
        return nullptr;
    }
}

// Formats into a stack buffer, falling back to the heap for long texts.
// Calls sink(text, size) and returns its result, or -1 when formatting or
// memory fails.
template <class Sink>
int FormatWith(const char *format, va_list args, Sink &&sink) noexcept {
    // A text of up to 255 characters needs no allocation; a 300-character text reports size 300,
    // so it takes the heap branch.
    char local[256];
    va_list again;
    // The first vsnprintf consumes args, so the heap pass needs its own copy of the argument list.
    va_copy(again, args);
    int size = std::vsnprintf(local, sizeof local, format, args);
    int result = -1;
    // vsnprintf returns the full length it wanted, so size >= 256 means the local text was cut
    // short; a negative size is a formatting error and leaves result at -1.
    if (size >= 0 && size < static_cast<int>(sizeof local)) {
        result = sink(local, size);
    } else if (size >= 0) {
        if (char *heap = AllocText(size)) {
            std::vsnprintf(heap, static_cast<std::size_t>(size) + 1, format, again);
            result = sink(heap, size);
            delete[] heap;
        }
    }
    va_end(again);
    return result;
}

// One armed failure per thread, since t_failure is thread_local: the call kind to fail, optional
// tag and message-number filters, the matching call to fire on, and the code to return.
struct Failure {
    bool armed = false;
    callzor_testing::Call call = callzor_testing::Call::GetValue;
    // A negative tag or msgNumber matches any.
    int tag = -1;
    // Counts matching calls down to the one that fails; FailCall stores at least 1.
    int remaining = 0;
    int code = 0;
    int msgNumber = -1;
};
thread_local Failure t_failure;

// The armed failure's code when this call is the one to fail, else 0.
int Injected(callzor_testing::Call call, int tag, int msgNumber) noexcept {
    Failure &f = t_failure;
    if (!f.armed || f.call != call || (f.tag >= 0 && f.tag != tag) || (f.msgNumber >= 0 && f.msgNumber != msgNumber))
        return 0;
    // With remaining 3, the first two matching calls return 0 and the third returns the code; the
    // failure then disarms, so it fires once.
    if (--f.remaining > 0) return 0;
    f.armed = false;
    return f.code;
}

} // namespace

// ---------------------------------------------------------------- CString

CString::CString() noexcept : m_data(m_inline), m_size(0), m_capacity(0) { m_inline[0] = '\0'; }

// A null text leaves the string empty rather than throwing.
CString::CString(const char *text) : CString() {
    if (text && !Assign(text, static_cast<int>(std::strlen(text)))) throw std::bad_alloc();
}

CString::CString(const CString &other) : CString() {
    // A negative capacity marks borrowed text from Static; the copy shares that pointer instead of
    // allocating.
    if (other.m_capacity < 0) {
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = -1;
    } else if (!Assign(other.m_data, other.m_size)) {
        throw std::bad_alloc();
    }
}

CString::CString(CString &&other) noexcept : CString() { *this = std::move(other); }

CString::~CString() { Release(); }

// Frees only owned heap storage (capacity > 0); inline and borrowed text is never deleted.
// Afterwards the string is empty and inline.
void CString::Release() noexcept {
    if (m_capacity > 0) delete[] m_data;
    m_data = m_inline;
    m_inline[0] = '\0';
    m_size = 0;
    m_capacity = 0;
}

// Returns false only when heap allocation fails, and then the string is unchanged, since Release
// runs only after the new storage is ready.
bool CString::Assign(const char *text, int size) noexcept {
    if (size <= kInline) {
        char copy[kInline + 1];
        std::memcpy(copy, text, static_cast<std::size_t>(size)); // text may lie in our own storage
        Release();
        std::memcpy(m_inline, copy, static_cast<std::size_t>(size));
        m_inline[size] = '\0';
        m_size = size;
        return true;
    }
    // Owned heap storage that is big enough is reused in place; memmove allows text to overlap it.
    // Borrowed storage has capacity -1, so it never takes this path.
    if (m_capacity >= size) {
        std::memmove(m_data, text, static_cast<std::size_t>(size));
        m_data[size] = '\0';
        m_size = size;
        return true;
    }
    char *heap = AllocText(size);
    if (!heap) return false;
    std::memcpy(heap, text, static_cast<std::size_t>(size));
    heap[size] = '\0';
    Release();
    m_data = heap;
    m_size = size;
    m_capacity = size;
    return true;
}

CString &CString::operator=(const CString &other) {
    if (this == &other) return *this;
    // Borrowed text stays borrowed on assignment, just as in the copy constructor.
    if (other.m_capacity < 0) {
        Release();
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = -1;
    } else if (!Assign(other.m_data, other.m_size)) {
        throw std::bad_alloc();
    }
    return *this;
}

CString &CString::operator=(const char *text) {
    // A null text assigns the empty string.
    if (!text) text = "";
    if (!Assign(text, static_cast<int>(std::strlen(text)))) throw std::bad_alloc();
    return *this;
}

CString &CString::operator=(CString &&other) noexcept {
    if (this == &other) return *this;
    Release();
    // Inline text must be copied, because its storage belongs to other; heap or borrowed storage
    // is handed over by pointer.
    if (other.m_capacity == 0) {
        std::memcpy(m_inline, other.m_inline, static_cast<std::size_t>(other.m_size) + 1);
        m_size = other.m_size;
    } else {
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_capacity = 0; // the storage is ours now
    }
    other.Release();
    return *this;
}

// Returns the formatted length, or -1 when formatting or allocation fails, in which case the old
// text stays.
int CString::Format(const char *format, ...) noexcept {
    va_list args;
    va_start(args, format);
    int result = FormatWith(format, args, [this](const char *text, int size) { return Assign(text, size) ? size : -1; });
    va_end(args);
    return result;
}

// Falls back to the shared kUnsetRepr text when the string is not valid.
CString CString::Repr() const { return IsValid() ? *this : CString::Static(kUnsetRepr); }

// Points at text without copying it, so text must outlive every copy; a null text gives an empty
// string.
CString CString::Static(const char *text) noexcept {
    CString s;
    if (text) {
        s.m_data = const_cast<char *>(text);
        s.m_size = static_cast<int>(std::strlen(text));
        s.m_capacity = -1;
    }
    return s;
}

// Compares by length and bytes, so embedded zero bytes count.
bool operator==(const CString &a, const CString &b) noexcept {
    return a.m_size == b.m_size && std::memcmp(a.m_data, b.m_data, static_cast<std::size_t>(a.m_size)) == 0;
}

// strcmp stops at the first zero byte; a null b never compares equal.
bool operator==(const CString &a, const char *b) noexcept { return b && std::strcmp(a.m_data, b) == 0; }

// Formatting errors and allocation failures both surface as std::bad_alloc.
CString CFormat(const char *format, ...) {
    CString result;
    va_list args;
    va_start(args, format);
    int r = FormatWith(format, args, [&result](const char *text, int) {
        try {
            // Assigning may throw; the sink turns that into -1 because FormatWith is noexcept.
            result = text;
            return 0;
        } catch (...) {
            return -1;
        }
    });
    va_end(args);
    if (r < 0) throw std::bad_alloc();
    return result;
}

// ---------------------------------------------------------------- values

CString CInt::Repr() const { return isSet ? CFormat("%d", value) : CString::Static(kUnsetRepr); }

// For format 'e' and precision 3 the spec is "%.*e" with precision passed as an argument; for
// precision -1 it is cut down to "%e".
CString CDbl::Repr(char format, int precision) const {
    if (!isSet) return CString::Static(kUnsetRepr);
    // Only a floating-point conversion may reach the format.
    if (!std::strchr("eEfFgG", format) || format == '\0') format = 'f';
    char spec[8] = {'%', '.', '*', format, '\0'};
    if (precision < 0) {
        spec[1] = format;
        spec[2] = '\0';
        return CFormat(spec, value);
    }
    return CFormat(spec, precision, value);
}

// Booleans show as "Y" or "N" from static text, with no allocation.
CString CBool::Repr() const { return isSet ? CString::Static(value ? "Y" : "N") : CString::Static(kUnsetRepr); }

CString CDate::Repr() const { return isSet ? text : CString::Static(kUnsetRepr); }

namespace {

// Builds the text in a CStream and turns any append failure into std::bad_alloc; for values 1, 2,
// 3 with separator "; " and bracketed set, the result is "{1; 2; 3}".
template <class T>
CString Join(const T *values, int count, const char *separator, bool bracketed, const char *elementFormat) {
    // A null separator means ", ".
    if (!separator) separator = ", ";
    const int separatorSize = static_cast<int>(std::strlen(separator));
    CStream text;
    auto append = [&text](const char *data, int size) {
        if (text.AppendData(data, size) < 0) throw std::bad_alloc();
    };
    if (bracketed) append("{", 1);
    for (int i = 0; i < count; ++i) {
        if (i > 0) append(separator, separatorSize);
        char element[64];
        int size = std::snprintf(element, sizeof element, elementFormat, values[i]);
        // snprintf returns the untruncated length; a longer element is cut to the 63 characters
        // that fit the buffer.
        append(element, size < static_cast<int>(sizeof element) ? size : static_cast<int>(sizeof element) - 1);
    }
    if (bracketed) append("}", 1);
    return CString(text.GetData());
}

} // namespace

CString CallzorJoin(const int *values, int count, const char *separator, bool bracketed) {
    return Join(values, count, separator, bracketed, "%d");
}

CString CallzorJoin(const double *values, int count, const char *separator, bool bracketed) {
    return Join(values, count, separator, bracketed, "%.15e");
}

// ---------------------------------------------------------------- CStream

CStream::~CStream() { delete[] m_data; }

// Returns 0, or -1 for a bad argument, a capacity beyond the largest int, or a failed allocation,
// leaving the stream unchanged. On success the data always ends with a terminator.
int CStream::AppendData(const char *data, int length) noexcept {
    if (length < 0 || (!data && length > 0)) return -1;
    // An empty append still allocates when there is no buffer yet, so the terminator write below
    // always has room.
    if (m_size + length + 1 > m_capacity || !m_data) {
        // Sizes are computed in long long so that doubling cannot overflow before the limit check;
        // size 60 plus 10 bytes wants 71, so capacity grows from 64 to 128.
        long long wanted = static_cast<long long>(m_size) + length + 1;
        long long capacity = m_capacity < 64 ? 64 : m_capacity;
        while (capacity < wanted) capacity *= 2;
        if (capacity > 0x7fffffff) return -1;
        char *grown = AllocText(static_cast<int>(capacity) - 1);
        if (!grown) return -1;
        if (m_size > 0) std::memcpy(grown, m_data, static_cast<std::size_t>(m_size));
        delete[] m_data;
        m_data = grown;
        m_capacity = static_cast<int>(capacity);
    }
    if (length > 0) std::memcpy(m_data + m_size, data, static_cast<std::size_t>(length));
    m_size += length;
    m_data[m_size] = '\0';
    return 0;
}

// ---------------------------------------------------------------- CException

CException::CException(const char *text, int code) noexcept : m_code(code) {
    // Copies the text into the fixed buffer, truncating long texts; a null text becomes empty.
    std::snprintf(m_text, sizeof m_text, "%s", text ? text : "");
}

// ---------------------------------------------------------------- CMsgDic

int CMsgDic::FindTag(const char *label) const noexcept {
    // Binary search that needs m_labels sorted by strcmp order of label; a null or unknown label
    // gives -1.
    if (!label) return -1;
    int low = 0, high = m_count;
    while (low < high) {
        int mid = low + (high - low) / 2;
        int order = std::strcmp(m_labels[mid].label, label);
        if (order == 0) return m_labels[mid].tag;
        if (order < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return -1;
}

CMsgDic *MA_GetMsgDic() {
    // Built once, on first call, from the generated label table, and shared for the rest of the
    // program.
    static CMsgDic dictionary(msgdic_data::kLabels, msgdic_data::kLabelCount);
    return &dictionary;
}

// ---------------------------------------------------------------- CMsgValue

void CMsgValue::Clear() noexcept {
    // Zeroes the cell without releasing anything; Reset and Steal call it once the old contents
    // are freed or handed over.
    m_tag = 0;
    m_kind = kInt;
    m_set = false;
    m_heapText = false;
    std::memset(&m_value, 0, sizeof m_value);
}

void CMsgValue::Reset() noexcept {
    // A nested-message cell owns its message, and heap text is owned when m_heapText is set.
    if (m_kind == kMsg) delete m_value.msg;
    if (m_heapText) delete[] m_value.heap;
    Clear();
}

void CMsgValue::Steal(CMsgValue &other) noexcept {
    m_tag = other.m_tag;
    m_kind = other.m_kind;
    m_set = other.m_set;
    m_heapText = other.m_heapText;
    // A bitwise copy of the union hands over the heap text or message pointer.
    m_value = other.m_value;
    other.Clear(); // the text or nested message is ours now
}

// Copies text with its terminator into the inline buffer when it fits, else into owned heap
// storage; text must not be null. Returns false on allocation failure with the cell unchanged.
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

// Copies tag, kind, flag and value but never a nested message; the copy constructor and Clone each
// build that part themselves.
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
    // A nested message is deep-copied, so the two cells never share one.
    if (other.m_kind == kMsg && other.m_value.msg) m_value.msg = CMsg::Clone(*other.m_value.msg);
}

CMsgValue::CMsgValue(CMsgValue &&other) noexcept { Steal(other); }

CMsgValue &CMsgValue::operator=(const CMsgValue &other) {
    if (this == &other) return *this;
    // Copying first means a failed copy leaves this cell unchanged, and it also covers a source
    // inside our own nested message.
    CMsgValue copy(other);
    Reset();
    Steal(copy);
    return *this;
}

// ---------------------------------------------------------------- CMsgArray

CMsgArray::CMsgArray(const CMsgArray &other) : m_refOnly(other.m_refOnly) { *this = other; }

CMsgArray::~CMsgArray() { delete[] m_items; }

// A list is either a view into a message's adjacent cells (m_cells) or an array of message
// pointers (m_items). Only the pointer array is copied; the messages themselves are never owned or
// copied.
CMsgArray &CMsgArray::operator=(const CMsgArray &other) {
    if (this == &other) return *this;
    CMsg **items = nullptr;
    if (!other.m_cells && other.m_count > 0) {
        items = new CMsg *[static_cast<std::size_t>(other.m_count)];
        for (int i = 0; i < other.m_count; ++i) items[i] = other.m_items[i];
    }
    delete[] m_items;
    m_items = items;
    // A view needs no item storage, so capacity is only kept for a pointer array.
    m_capacity = items ? other.m_count : 0;
    m_cells = other.m_cells;
    m_count = other.m_count;
    m_refOnly = other.m_refOnly;
    return *this;
}

// ---------------------------------------------------------------- CMsg

CMsg::CMsg(int number, int, int, CMsgDic *dic)
    : m_rootNum(number), m_selfNum(number), m_dic(dic), m_cells(reinterpret_cast<CMsgValue *>(m_inlineCells)) {}

// The copy gets other's numbers but not its m_parent, so it starts as the top of its own tree.
CMsg::CMsg(const CMsg &other)
    : m_rootNum(other.m_rootNum), m_selfNum(other.m_selfNum), m_selfTag(other.m_selfTag), m_dic(other.m_dic),
      m_cells(reinterpret_cast<CMsgValue *>(m_inlineCells)) {
    // Clone does the deep copy without recursion; TakeCells then moves the result into this object
    // and its empty shell is deleted.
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
    // DestroyCells frees our old nested messages only after the clone exists.
    DestroyCells();
    m_rootNum = copy->m_rootNum;
    m_selfNum = copy->m_selfNum;
    m_selfTag = copy->m_selfTag;
    m_dic = copy->m_dic;
    // TakeCells also re-points the nested messages' parents from the temporary copy to this
    // message.
    TakeCells(*copy);
    delete copy;
    return *this;
}

// Moves every cell of from, which is left empty, into this empty message.
void CMsg::TakeCells(CMsg &from) noexcept {
    // Inline cells live inside from's object, so they must be moved one by one; heap cells are
    // handed over as a block.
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
    // Nested messages must name their new owner as parent, or the ancestor check in SetValue and
    // DestroyCells' chaining would follow the old one.
    for (int i = 0; i < m_count; ++i)
        if (CMsg *nested = m_cells[i].GetMsg()) nested->m_parent = this;
}

// A deep copy built without recursion, so that deeply nested messages cannot
// exhaust the stack. On std::bad_alloc nothing is left behind.
CMsg *CMsg::Clone(const CMsg &source) {
    // Work items pair a message still to fill with the source it copies, kept on an explicit stack
    // that starts at 16 entries and doubles.
    struct Pending {
        CMsg *target;
        const CMsg *source;
    };
    // The root is a fresh message with the source's numbers and no parent.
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
            // Pairs are taken last in, first out, so the tree is copied depth first.
            Pending p = work[--count];
            for (int i = 0; i < p.source->m_count; ++i) {
                const CMsgValue &cell = p.source->m_cells[i];
                CMsgValue *copy = p.target->Append(cell.m_tag, cell.m_kind);
                if (cell.m_kind != CMsgValue::kMsg) {
                    try {
                        copy->CopyValue(cell);
                    } catch (...) {
                        // The appended cell is removed so the copy holds only complete cells when
                        // root is deleted.
                        p.target->m_cells[--p.target->m_count].~CMsgValue();
                        throw;
                    }
                    continue;
                }
                copy->m_set = cell.m_set;
                if (const CMsg *from = cell.m_value.msg) {
                    // Each nested copy is linked into its cell before it is pushed, so deleting
                    // root after a later failure also frees it.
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
    // pending heads a chain of detached messages linked through m_parent, which these doomed
    // messages no longer need.
    CMsg *pending = nullptr;
    auto detach = [&pending](CMsg &m) {
        for (int i = 0; i < m.m_count; ++i) {
            CMsgValue &cell = m.m_cells[i];
            // Clearing the cell's pointer means that deleting a message later finds no nested
            // messages, so its destructor does not recurse.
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
        // Take the link before delete, which frees next.
        pending = next->m_parent;
        detach(*next);
        delete next;
    }
    for (int i = 0; i < m_count; ++i) m_cells[i].~CMsgValue();
    // The heap block came from ::operator new in Append and holds no live cells any more.
    if (!CellsInline()) ::operator delete(m_cells);
    m_cells = reinterpret_cast<CMsgValue *>(m_inlineCells);
    m_count = 0;
    m_capacity = kInlineCells;
}

// Grows the cells to 16 when leaving inline storage, else doubles; if ::operator new throws, the
// message is unchanged. Growing moves the cells, so earlier cell pointers are then stale.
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
    // Equal tags keep the order ascending; tags 3, 5, 5 stay ascending, and appending 4 after them
    // switches lookups to linear scans for good.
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

// In ascending order a lower-bound search lands on the first cell of a tag; for tags 2, 5, 5, 9
// and tag 5, low ends at 1.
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

// Checks in a fixed order: injected failure, null out, missing tag, then kind; only the first cell
// of the tag is read.
template <class V>
int CMsg::GetScalar(int tag, CMsgValue::Kind kind, V *out) const {
    if (int code = Injected(callzor_testing::Call::GetValue, tag, m_selfNum)) return code;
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
    // Starts at first, so earlier cells are never visited.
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

// Collects into a local list and swaps it in only on success, so out is untouched on any error;
// tags 4, 4, 7 asked for tag 4 give two elements.
template <class A>
int CMsg::GetList(int tag, CMsgValue::Kind kind, A *out) const {
    if (int code = Injected(callzor_testing::Call::GetValue, tag, m_selfNum)) return code;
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
    if (int code = Injected(callzor_testing::Call::GetValue, tag, m_selfNum)) return code;
    if (!list) return CALLZOR_BAD_ARGUMENT;
    const CMsgValue *first = FindFirst(tag);
    if (!first) return CALLZOR_NOT_FOUND;
    int count = 0;
    // The first pass counts the cells and checks that each holds a message.
    if (!VisitTag(first, CMsgValue::kMsg, [&count](const CMsgValue &) { ++count; })) return CALLZOR_WRONG_KIND;
    bool adjacent = true;
    // When the count cells starting at first all have the tag, they form one run and the list can
    // view them in place.
    for (const CMsgValue *cell = first; cell != first + count; ++cell)
        if (cell->m_tag != tag) adjacent = false;
    if (adjacent) {
        // The view points into this message's cell storage and stays valid only while that storage
        // is not reallocated or freed.
        list->m_cells = first;
        list->m_count = count;
        return CALLZOR_OK;
    }
    // The existing pointer array is reused when it is big enough; on allocation failure the list
    // is left as it was.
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

// Append is the only step that can throw; the set flag is stored as given, so an unset CInt still
// appends a cell.
template <class V>
int CMsg::AppendNumber(int tag, CMsgValue::Kind kind, const V &value) noexcept {
    if (int code = Injected(callzor_testing::Call::SetValue, tag, m_selfNum)) return code;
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
    if (int code = Injected(callzor_testing::Call::SetValue, tag, m_selfNum)) return code;
    // A null text fails before any cell is appended.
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

// A date's text is stored whether or not it is set; its set flag goes into the cell.
int CMsg::SetValue(int tag, CDate value) { return AppendText(tag, CMsgValue::kDate, value.text.ToStr(), value.isSet); }

int CMsg::SetValue(int tag, const char *text) { return AppendText(tag, CMsgValue::kStr, text, true); }

// A plain int or double is stored as a set value.
int CMsg::SetValue(int tag, int value) { return SetValue(tag, CInt(value)); }

int CMsg::SetValue(int tag, double value) { return SetValue(tag, CDbl(value)); }

// Hands ownership of nested to this message, which frees it with its own cells. nested must be a
// top-level message other than this one.
int CMsg::SetValue(int tag, CMsg *nested) {
    if (int code = Injected(callzor_testing::Call::SetValue, tag, m_selfNum)) return code;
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
    // The links are set only after Append succeeds, so on failure nested stays a top-level message
    // owned by the caller.
    nested->m_parent = this;
    nested->m_selfTag = tag;
    // Only nested itself takes the root number; its own descendants keep theirs.
    nested->m_rootNum = m_rootNum;
    return CALLZOR_OK;
}

// Resolves name through the message's dictionary; no dictionary or an unknown name gives
// CALLZOR_BAD_ARGUMENT.
int CMsg::SetValue(const char *name, const char *text) {
    int tag = m_dic ? m_dic->FindTag(name) : -1;
    if (tag < 0) return CALLZOR_BAD_ARGUMENT;
    return SetValue(tag, text);
}

// ---------------------------------------------------------------- test seams

int CallzorInspector::CellCount(const CMsg &msg) noexcept { return msg.m_count; }

// An index outside the cells gives nullptr.
const CMsgValue *CallzorInspector::CellAt(const CMsg &msg, int index) noexcept {
    return index >= 0 && index < msg.m_count ? &msg.m_cells[index] : nullptr;
}

namespace callzor_testing {

void FailCall(Call call, int tag, int code, int occurrence, int msgNumber) noexcept {
    // Arming replaces any earlier failure on this thread; an occurrence below 1 fails the first
    // matching call.
    t_failure = Failure{true, call, tag, occurrence < 1 ? 1 : occurrence, code, msgNumber};
}

// True from arming until the failure fires or is cleared.
bool FailureArmed() noexcept { return t_failure.armed; }

// Restores the disarmed defaults.
void ClearFailure() noexcept { t_failure = Failure{}; }

} // namespace callzor_testing
