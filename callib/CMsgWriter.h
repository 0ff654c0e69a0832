// How cells are added to a generic message: by CMsg::SetValue, and by the
// framework's ToMsg, which writes with known sizes and nests its messages in
// one arena per tree. Not part of the client interface.
#pragma once

#include "CMsg.h"

// Each Add writes one value after those already in the message, with the
// result of CMsg::SetValue: 0, or a negative CallzorResult.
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
    static int Add(CMsg &msg, int tag, const char *text) noexcept;
    // One cell per element, in order.
    static int Add(CMsg &msg, int tag, const CIntArray &values) noexcept;
    static int Add(CMsg &msg, int tag, const CDblArray &values) noexcept;
    // CMsg::SetValue(tag, nested): parent then owns nested. A message that
    // is nested already, or one that would make a cycle, is refused.
    static int Attach(CMsg &parent, int tag, CMsg *nested) noexcept;

    // A new message of that number, to be nested in parent by AttachNew: it
    // and its cells live in the arena of parent's tree. Null when memory runs
    // out.
    static CMsg *NewNested(CMsg &parent, int number) noexcept;
    // Attach for a message made by NewNested; when it fails, the message is
    // destroyed.
    static int AttachNew(CMsg &parent, int tag, CMsg *nested) noexcept;
    // Destroys a message made by NewNested that was never attached.
    static void Discard(CMsg *nested) noexcept;

private:
    // A new last cell of the tag and kind holding nothing yet, or null when
    // memory runs out; the caller writes the value.
    static CMsgValue *NewCell(CMsg &msg, int tag, CMsgValue::Kind kind) noexcept;
    // The number of a cell of its kind.
    static void Store(CMsgValue &cell, int value) noexcept { cell.m_value.i = value; }
    static void Store(CMsgValue &cell, double value) noexcept { cell.m_value.d = value; }
    static void Store(CMsgValue &cell, bool value) noexcept { cell.m_value.b = value; }
    template <class V>
    static int AddNumber(CMsg &msg, int tag, CMsgValue::Kind kind, const V &value) noexcept;
    // text is never null: a string's or a date's text, or a client's text
    // checked already.
    static int AddText(CMsg &msg, int tag, CMsgValue::Kind kind, const char *text, int size, bool set) noexcept;
    template <class T>
    static int AddList(CMsg &msg, int tag, CMsgValue::Kind kind, const CValueArray<T> &values) noexcept;
    static bool ReserveAsGrowing(CMsg &msg, int count) noexcept;
};
