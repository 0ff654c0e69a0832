// How the cells of a generic message are read: by CMsg::GetValue, and by the
// framework's Load, which reads a message's fields in order with a cursor and
// without allocating. Not part of the client interface.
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

// Reads the values of one message with the results of CMsg::GetValue: 0 when
// the value was filled, -1 when nothing is under the tag, another negative
// CallzorResult on failure. A single value comes from the first cell under
// the tag, a list from every cell under it, in order.
class CMsgReader {
public:
    // A reader of one message whose reads in ascending tag order move a
    // cursor forward instead of searching anew. An integer or double list
    // that already holds as many values as the message is refilled in its
    // own storage.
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

    // CMsg::GetValue: one read, searched anew; null output is refused.
    static int GetValue(const CMsg &msg, int tag, CInt *value) noexcept;
    static int GetValue(const CMsg &msg, int tag, CDbl *value) noexcept;
    static int GetValue(const CMsg &msg, int tag, CBool *value) noexcept;
    static int GetValue(const CMsg &msg, int tag, CString *value) noexcept;
    static int GetValue(const CMsg &msg, int tag, CDate *value) noexcept;
    static int GetValue(const CMsg &msg, int tag, CIntArray *values) noexcept;
    static int GetValue(const CMsg &msg, int tag, CDblArray *values) noexcept;
    static int GetValue(const CMsg &msg, int tag, CMsg **nested) noexcept;
    static int GetValue(const CMsg &msg, int tag, CMsgArray *list) noexcept;

private:
    // The first cell under the tag, or null.
    static const CMsgValue *FindFirst(const CMsg &msg, int tag) noexcept;
    // The number of cells under the tag of first (the first of them), or -1
    // when one of them holds a value of another kind.
    static int CountTag(const CMsg &msg, const CMsgValue *first, CMsgValue::Kind kind) noexcept;
    // What a read gives once the first cell under the tag is found: the
    // value of that cell, or the values of every cell under its tag.
    template <class V>
    static int Take(const CMsgValue &cell, V *out) noexcept;
    template <class A>
    static int TakeList(const CMsg &msg, const CMsgValue *first, A *out) noexcept;
    template <class V>
    static int GetFirst(const CMsg &msg, int tag, V *out) noexcept;
    static bool AssignText(CString &to, const CMsgValue &cell) noexcept;

    const CMsgValue *Find(int tag) noexcept;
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
