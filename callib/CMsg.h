// The generic tagged message: its cells, the list of nested messages read
// from it, and the codes its calls return.
#pragma once

#include <climits>

#include "CMsgDic.h"
#include "CValues.h"

// Codes that the generic message returns besides those of the framework.
enum CallzorResult : int {
    CALLZOR_OK = 0,
    CALLZOR_NOT_FOUND = -1,    // nothing under the tag
    CALLZOR_NO_MEMORY = -2,    // memory ran out
    CALLZOR_WRONG_KIND = -3,   // the tag holds a value of another kind
    CALLZOR_BAD_ARGUMENT = -4, // null pointer, unknown label, or a message that cannot be attached
};

class CMsg;
class CMsgArena;
class CMsgReader;
class CMsgWriter;

// One value cell of a generic message: a tag and one value of a kind. A cell
// of kind message owns its nested message; copying a cell copies the nested
// message too.
class MSGLIB_API CMsgValue {
public:
    enum Kind : unsigned char { kInt, kDbl, kBool, kStr, kDate, kMsg };

    CMsgValue() noexcept { Clear(); }
    CMsgValue(const CMsgValue &other);
    CMsgValue(CMsgValue &&other) noexcept;
    ~CMsgValue() { Reset(); }
    CMsgValue &operator=(const CMsgValue &other);

    int GetTag() const noexcept { return m_tag; }
    Kind GetKind() const noexcept { return m_kind; }
    bool IsSet() const noexcept { return m_set; }
    int GetInt() const noexcept { return m_kind == kInt ? m_value.i : 0; }
    double GetDbl() const noexcept { return m_kind == kDbl ? m_value.d : 0.0; }
    bool GetBool() const noexcept { return m_kind == kBool ? m_value.b : false; }
    // The text of a string or date cell; "" for the other kinds.
    const char *GetText() const noexcept {
        if (m_kind != kStr && m_kind != kDate) return "";
        return m_heapText ? m_value.heap.data : m_value.text;
    }
    CMsg *GetMsg() const noexcept { return m_kind == kMsg ? m_value.msg : nullptr; }

private:
    friend class CMsg;
    friend class CMsgReader;
    friend class CMsgWriter;
    static constexpr int kInlineText = 23;
    void Clear() noexcept;
    void Reset() noexcept;
    void Steal(CMsgValue &other) noexcept;
    // Copies the value of a cell of any kind but a nested message; throws
    // std::bad_alloc when a long text cannot be copied.
    void CopyValue(const CMsgValue &other);
    bool SetText(const char *text, int size) noexcept;
    bool SetCText(const char *text, int size) noexcept;
    int TextSize() const noexcept { return m_heapText ? m_value.heap.size : m_textSize; }

    int m_tag;
    Kind m_kind;
    bool m_set;
    bool m_heapText;          // the text lives on the heap, not in the cell
    unsigned char m_textSize; // the length of an inline text
    union {
        int i;
        double d;
        bool b;
        CMsg *msg;
        struct {
            char *data;
            int size;
        } heap;
        char text[kInlineText + 1];
    } m_value;
};

// A list of nested messages that refers to them without owning them; filled
// by CMsg::GetValue. It holds the messages themselves, so it stays valid
// whatever the parent's cells do afterwards, as long as the messages live.
// The flag is accepted for the call library's signature; this implementation
// never owns the messages it lists.
class MSGLIB_API CMsgArray {
public:
    explicit CMsgArray(bool refOnly = true) noexcept : m_refOnly(refOnly) {}
    CMsgArray(const CMsgArray &other);
    ~CMsgArray();
    // Copies the list: both arrays then list the same nested messages, and
    // neither owns them. Throws std::bad_alloc and leaves the target
    // unchanged when the copy cannot be made.
    CMsgArray &operator=(const CMsgArray &other);

    int GetSize() const noexcept { return m_count; }
    CMsg *GetAt(int index) const noexcept { return index >= 0 && index < m_count ? m_items[index] : nullptr; }

private:
    friend class CMsgReader;
    CMsg **m_items = nullptr;
    int m_count = 0;
    int m_capacity = 0;
    bool m_refOnly;
};

// The generic message: its numbers, its place in a tree of messages, and an
// ordered list of tag/value cells. It owns its nested messages.
//
// GetValue returns 0 when it filled the value, -1 when nothing is under the
// tag, and another negative CallzorResult on failure. A single value is taken
// from the first cell under the tag; a list from every cell under the tag, in
// order. SetValue returns 0 or a negative CallzorResult; each call adds a cell
// after those already there.
class MSGLIB_API CMsg {
public:
    // The middle numbers are the call library's, unused here. Inline: the
    // framework builds a message for every record that ToMsg writes.
    explicit CMsg(int number = 0, int = 0, int = 0, CMsgDic *dic = MA_GetMsgDic())
        : m_rootNum(number), m_selfNum(number), m_dic(dic), m_cells(InlineCells()) {}
    CMsg(const CMsg &other);
    ~CMsg();
    // Copies the other message's numbers and cells; nested messages are
    // copied, never shared. The target keeps its place in a tree (its owner,
    // parent and the tag it is nested under). On
    // std::bad_alloc the target is unchanged.
    CMsg &operator=(const CMsg &other);

    int GetValue(int tag, CInt *value) const;
    int GetValue(int tag, CDbl *value) const;
    int GetValue(int tag, CBool *value) const;
    int GetValue(int tag, CString *value) const;
    int GetValue(int tag, CDate *value) const;
    int GetValue(int tag, CIntArray *values) const;
    int GetValue(int tag, CDblArray *values) const;
    int GetValue(int tag, CMsg **nested) const;
    int GetValue(int tag, CMsgArray *list) const;

    int SetValue(int tag, CInt value);
    int SetValue(int tag, CDbl value);
    int SetValue(int tag, CBool value);
    int SetValue(int tag, CDate value);
    int SetValue(int tag, const char *text);
    int SetValue(int tag, int value);
    int SetValue(int tag, double value);
    // Attaches a nested message, which this message then owns. A message that
    // is already nested in another, or one that would make a cycle, is
    // refused. Which message owns which is the message's own record, kept
    // apart from the parent pointer that SetParentMsg may change.
    int SetValue(int tag, CMsg *nested);
    int SetValue(int tag, CString &value) { return SetValue(tag, value.ToStr()); }
    // Writes a string under the tag that the dictionary gives the label.
    int SetValue(const char *name, const char *text);
    int SetValue(const char *name, CString &value) { return SetValue(name, value.ToStr()); }

    // The root number belongs to a whole tree of messages and is kept by its
    // outermost message: every message of the tree reports it, whenever it
    // was attached, and setting it on any message of the tree sets it for
    // the whole tree (so that no two messages of one tree disagree). A
    // message attached under another takes that tree's number.
    int GetMsgNum() const noexcept { return Outermost()->m_rootNum; }
    void SetRootNum(int number) noexcept {
        CMsg *m = this;
        while (m->m_owner) m = m->m_owner;
        m->m_rootNum = number;
    }
    int GetSelfNum() const noexcept { return m_selfNum; }
    int GetSelfTagNum() const noexcept { return m_selfTag; }
    // The parent pointer is the client's to read and set; ownership does not
    // follow it.
    CMsg *GetParentMsg() const noexcept { return m_parent; }
    void SetParentMsg(CMsg *parent) noexcept { m_parent = parent; }
    bool IsEmpty() const noexcept { return m_count == 0; }

private:
    friend class CMsgValue;
    friend class CMsgReader;
    friend class CMsgWriter;
    friend struct CallzorInspector;

    const CMsg *Outermost() const noexcept {
        const CMsg *m = this;
        while (m->m_owner) m = m->m_owner;
        return m;
    }
    // The capacity that a full table of capacity cells grows to, or 0 when
    // it cannot grow.
    static int GrownCapacity(int capacity) noexcept {
        return capacity > INT_MAX / 2 ? 0 : capacity < 8 ? 16 : capacity * 2;
    }
    // Room for at least that many cells; false when memory runs out.
    bool Reserve(int cells) noexcept;
    void ReleaseTable() noexcept;
    static CMsg *Clone(const CMsg &source);
    static void Destroy(CMsg *msg) noexcept;
    void DestroyCells() noexcept;

    // Cells live inside the message while they fit, so that a small message
    // costs a single allocation.
    static constexpr int kInlineCells = 6;
    CMsgValue *InlineCells() noexcept { return reinterpret_cast<CMsgValue *>(m_inlineCells); }
    void TakeCells(CMsg &from) noexcept;

    int m_rootNum;
    int m_selfNum;
    int m_selfTag = 0;
    CMsg *m_parent = nullptr;
    CMsg *m_owner = nullptr; // the message whose cell holds this one
    CMsgDic *m_dic;
    CMsgArena *m_arena = nullptr; // where nested messages written by the framework live
    CMsgValue *m_cells;
    int m_count = 0;
    int m_capacity = kInlineCells;
    bool m_tagsAscending = true; // cells were written in non-decreasing tag order
    bool m_hasNested = false;    // a nested message was attached
    bool m_hasHeapText = false;  // a text lives on the heap
    // Where the cells are: inside the message, in a heap table of their
    // own, or in a table of the arena of the message's tree.
    enum class Cells : unsigned char { kInline, kHeap, kArena };
    Cells m_cellsIn = Cells::kInline;
    bool m_inArena = false; // the message itself lives in an arena
    bool m_ownsArena = false;
    alignas(CMsgValue) unsigned char m_inlineCells[kInlineCells * sizeof(CMsgValue)];
};

// Holds the single integer of a call's last error.
class MSGLIB_API CLastError {
public:
    explicit CLastError(int code = 0) noexcept : m_code(code) {}
    CLastError &operator=(const CLastError &other) = default;
    int GetCode() const noexcept { return m_code; }

private:
    int m_code;
};
