// The framework's own access to the cells of a generic message: Load reads
// them with a cursor, in field order and without allocating, and ToMsg
// writes them with known sizes, nesting its messages in one arena per tree.
// Not part of the client interface.
#pragma once

#include <climits>

#include "CMsg.h"

// The nested messages under one tag, listed in place: valid while the
// message they were read from is not changed.
class CMsgList {
public:
    int GetSize() const noexcept { return m_count; }
    // The next nested message in order, or null after the last.
    CMsg *Next() noexcept {
        while (m_next != m_end) {
            const CMsgValue *cell = m_next++;
            if (cell->GetTag() == m_tag) return cell->GetMsg();
        }
        return nullptr;
    }

private:
    friend class CMsgReader;
    const CMsgValue *m_next = nullptr;
    const CMsgValue *m_end = nullptr;
    int m_tag = 0;
    int m_count = 0;
};

// Reads the values of one message with the results of CMsg::GetValue. Reads
// in ascending tag order move a cursor forward instead of searching anew.
// An integer or double list that already holds as many values as the message
// is refilled in its own storage.
class CMsgReader {
public:
    explicit CMsgReader(const CMsg &msg) noexcept
        : m_msg(msg), m_cursor(msg.m_cells), m_end(msg.m_cells + msg.m_count), m_ascending(msg.m_tagsAscending) {}

    int Get(int tag, CInt *value) noexcept;
    int Get(int tag, CDbl *value) noexcept;
    int Get(int tag, CBool *value) noexcept;
    int Get(int tag, CString *value) noexcept;
    int Get(int tag, CDate *value) noexcept;
    int Get(int tag, CIntArray *values) noexcept;
    int Get(int tag, CDblArray *values) noexcept;
    int Get(int tag, CMsg **nested) noexcept;
    int Get(int tag, CMsgList *list) noexcept;

    // What a read gives once the first cell under the tag is found: the
    // value of that cell, or the values of every cell under its tag; shared
    // with CMsg::GetValue.
    template <class V>
    static int Take(const CMsgValue &cell, V *out) noexcept;
    template <class A>
    static int TakeList(const CMsg &msg, const CMsgValue *first, A *out) noexcept;

private:
    const CMsgValue *Find(int tag) noexcept;
    static bool AssignText(CString &to, const CMsgValue &cell) noexcept;
    template <class V>
    int GetOne(int tag, V *out) noexcept;
    template <class A>
    int GetList(int tag, A *out) noexcept;

    const CMsg &m_msg;
    const CMsgValue *m_cursor; // the first cell whose tag is not below m_cursorTag
    const CMsgValue *m_end;
    int m_cursorTag = INT_MIN;
    bool m_ascending;
};

// Writes values with the results of CMsg::SetValue.
class CMsgWriter {
public:
    // Makes room for that many more cells at once; should memory run out,
    // the cells are added one by one all the same.
    static void Reserve(CMsg &msg, int cells) noexcept;
    static int Add(CMsg &msg, int tag, const CInt &value) noexcept;
    static int Add(CMsg &msg, int tag, const CDbl &value) noexcept;
    static int Add(CMsg &msg, int tag, const CBool &value) noexcept;
    static int Add(CMsg &msg, int tag, const CString &text) noexcept;
    static int Add(CMsg &msg, int tag, const CDate &date) noexcept;
    // One cell per element, in order.
    static int Add(CMsg &msg, int tag, const CIntArray &values) noexcept;
    static int Add(CMsg &msg, int tag, const CDblArray &values) noexcept;
    // A new message of that number, to be nested in parent by Attach: it and
    // its cells live in the arena of parent's tree. Null when memory runs
    // out.
    static CMsg *NewNested(CMsg &parent, int number) noexcept;
    // SetValue(tag, nested) for a message made by NewNested; when it fails,
    // the message is destroyed.
    static int Attach(CMsg &parent, int tag, CMsg *nested) noexcept;
    // Destroys a message made by NewNested that was never attached.
    static void Discard(CMsg *nested) noexcept;

private:
    template <class T>
    static int AddList(CMsg &msg, int tag, CMsgValue::Kind kind, const CValueArray<T> &values) noexcept;
    static bool ReserveAsGrowing(CMsg &msg, int count) noexcept;
};
