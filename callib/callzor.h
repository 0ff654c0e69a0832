// The call library's interface: the generic tagged message, its dictionary, the
// value types, the text stream and the exception. This is our own small
// implementation of the operations the message classes rely on.
#pragma once

#include <cstddef>
#include <new>

#include "msglib_export.h"

#if defined(__GNUC__) || defined(__clang__)
#define CALLZOR_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define CALLZOR_PRINTF(fmt, args)
#endif

// Text with small-string storage: texts of up to 23 bytes live inside the
// object; longer ones on the heap. A string "holds a value" (IsValid) when it
// is not empty. Copying may throw std::bad_alloc and then leaves the target
// unchanged.
class MSGLIB_API CString {
public:
    CString() noexcept;
    CString(const char *text);
    CString(const CString &other);
    CString(CString &&other) noexcept;
    ~CString();

    CString &operator=(const CString &other);
    CString &operator=(const char *text);
    CString &operator=(CString &&other) noexcept;

    // Replaces the text with printf-style formatting; returns the new length,
    // or -1 when memory runs out (the text is then unchanged).
    int Format(const char *format, ...) noexcept CALLZOR_PRINTF(2, 3);

    const char *ToStr() const noexcept { return m_data; }
    int GetSize() const noexcept { return m_size; }
    bool IsValid() const noexcept { return m_size > 0; }
    // The text, or "(unset)" for a string that holds none.
    CString Repr() const;

    // A string that refers to text of static lifetime without copying it;
    // used for class names, which every object carries.
    static CString Static(const char *text) noexcept;

    friend MSGLIB_API bool operator==(const CString &a, const CString &b) noexcept;
    friend MSGLIB_API bool operator==(const CString &a, const char *b) noexcept;

private:
    static constexpr int kInline = 23;
    bool Assign(const char *text, int size) noexcept;
    void Release() noexcept;

    char *m_data;
    int m_size;
    int m_capacity; // heap capacity; 0 for inline text, -1 for borrowed static text
    char m_inline[kInline + 1];
};

MSGLIB_API CString CFormat(const char *format, ...) CALLZOR_PRINTF(1, 2);

// The text that every value type gives for a value that was never set.
inline constexpr const char kUnsetRepr[] = "(unset)";

// Integer, double and boolean values: a value and a set flag, both plain
// members. Assigning a value sets the flag.
class MSGLIB_API CInt {
public:
    int value = 0;
    bool isSet = false;

    CInt() noexcept = default;
    explicit CInt(int v) noexcept : value(v), isSet(true) {}
    CInt &operator=(int v) noexcept { value = v; isSet = true; return *this; }
    void Clear() noexcept { value = 0; isSet = false; }
    CString Repr() const;
};

class MSGLIB_API CDbl {
public:
    double value = 0.0;
    bool isSet = false;

    CDbl() noexcept = default;
    explicit CDbl(double v) noexcept : value(v), isSet(true) {}
    CDbl &operator=(double v) noexcept { value = v; isSet = true; return *this; }
    void Clear() noexcept { value = 0.0; isSet = false; }
    // format is a printf conversion ('f', 'e' or 'g'); a negative precision
    // takes the conversion's default.
    CString Repr(char format = 'f', int precision = -1) const;
};

class MSGLIB_API CBool {
public:
    bool value = false;
    bool isSet = false;

    CBool() noexcept = default;
    explicit CBool(bool v) noexcept : value(v), isSet(true) {}
    CBool &operator=(bool v) noexcept { value = v; isSet = true; return *this; }
    void Clear() noexcept { value = false; isSet = false; }
    CString Repr() const;
};

// A date: its text (as the service writes it, for example "20261213") and a
// set flag.
class MSGLIB_API CDate {
public:
    CString text;
    bool isSet = false;

    CDate() noexcept = default;
    explicit CDate(const char *t) : text(t), isSet(true) {}
    CDate &operator=(const char *t) { text = t; isSet = true; return *this; }
    void Clear() noexcept { text = CString(); isSet = false; }
    CString Repr() const;
};

MSGLIB_API CString CallzorJoin(const int *values, int count, const char *separator, bool bracketed);
MSGLIB_API CString CallzorJoin(const double *values, int count, const char *separator, bool bracketed);

// A list of integers or doubles. Adding and copying may throw std::bad_alloc
// and then leave the list unchanged.
template <class T>
class CValueArray {
public:
    CValueArray() noexcept = default;
    CValueArray(const CValueArray &other) { CopyFrom(other); }
    CValueArray(CValueArray &&other) noexcept { Steal(other); }
    ~CValueArray() { delete[] m_data; }

    CValueArray &operator=(const CValueArray &other) {
        if (this != &other) {
            CValueArray copy(other);
            Swap(copy);
        }
        return *this;
    }
    CValueArray &operator=(CValueArray &&other) noexcept {
        if (this != &other) {
            delete[] m_data;
            m_data = nullptr;
            m_size = m_capacity = 0;
            Steal(other);
        }
        return *this;
    }

    int GetSize() const noexcept { return m_size; }
    // The element at index, or 0 outside the list.
    T GetAt(int index) const noexcept { return index >= 0 && index < m_size ? m_data[index] : T(); }
    void Add(T v) {
        if (m_size == m_capacity) {
            int capacity = m_capacity < 4 ? 4 : m_capacity * 2;
            T *data = new T[capacity];
            for (int i = 0; i < m_size; ++i) data[i] = m_data[i];
            delete[] m_data;
            m_data = data;
            m_capacity = capacity;
        }
        m_data[m_size++] = v;
    }
    void RemoveAll() noexcept { m_size = 0; }
    void Swap(CValueArray &other) noexcept {
        T *d = m_data; m_data = other.m_data; other.m_data = d;
        int s = m_size; m_size = other.m_size; other.m_size = s;
        int c = m_capacity; m_capacity = other.m_capacity; other.m_capacity = c;
    }
    // The elements joined by separator ("%d" or "%.15e" each); bracketed puts
    // the list in braces.
    CString Repr(const char *separator, bool bracketed) const { return CallzorJoin(m_data, m_size, separator, bracketed); }

private:
    void CopyFrom(const CValueArray &other) {
        if (other.m_size == 0) return;
        m_data = new T[other.m_size];
        for (int i = 0; i < other.m_size; ++i) m_data[i] = other.m_data[i];
        m_size = m_capacity = other.m_size;
    }
    void Steal(CValueArray &other) noexcept {
        m_data = other.m_data; m_size = other.m_size; m_capacity = other.m_capacity;
        other.m_data = nullptr; other.m_size = other.m_capacity = 0;
    }

    T *m_data = nullptr;
    int m_size = 0;
    int m_capacity = 0;
};

using CIntArray = CValueArray<int>;
using CDblArray = CValueArray<double>;

// An append-only byte buffer that Dump writes into.
class MSGLIB_API CStream {
public:
    CStream() noexcept = default;
    CStream(const CStream &) = delete;
    CStream &operator=(const CStream &) = delete;
    ~CStream();

    // Appends length bytes; returns 0, or -1 for a bad argument or when
    // memory runs out (nothing is appended then).
    int AppendData(const char *data, int length) noexcept;
    const char *GetData() const noexcept { return m_data ? m_data : ""; }
    int GetSize() const noexcept { return m_size; }
    void Clear() noexcept { m_size = 0; if (m_data) m_data[0] = '\0'; }

private:
    char *m_data = nullptr;
    int m_size = 0;
    int m_capacity = 0;
};

// Thrown by value. The text lives inside the object, so copying it while an
// exception is in flight can never fail.
class MSGLIB_API CException {
public:
    CException(const char *text, int code) noexcept;
    const char *GetText() const noexcept { return m_text; }
    int GetCode() const noexcept { return m_code; }

private:
    char m_text[192];
    int m_code;
};

// Codes that the generic message returns besides those of the framework.
enum CallzorResult : int {
    CALLZOR_OK = 0,
    CALLZOR_NOT_FOUND = -1,     // nothing under the tag
    CALLZOR_NO_MEMORY = -2,     // memory ran out
    CALLZOR_WRONG_KIND = -3,    // the tag holds a value of another kind
    CALLZOR_BAD_ARGUMENT = -4,  // null pointer, unknown label, or a message that cannot be attached
};

struct CMsgDicLabel {
    const char *label;
    int tag;
};

// The message dictionary: which labels exist and under which tag. Built from
// the dictionary files of the message library.
class MSGLIB_API CMsgDic {
public:
    constexpr CMsgDic(const CMsgDicLabel *labels, int count) noexcept : m_labels(labels), m_count(count) {}
    static bool IsValidMsgNum(int number) noexcept { return number >= 1 && number <= 9999; }
    // The tag of a label, or -1 for a label the dictionary does not know.
    int FindTag(const char *label) const noexcept;
    CMsgDic &operator=(const CMsgDic &other) = default;

private:
    const CMsgDicLabel *m_labels; // sorted by label
    int m_count;
};

// The process-wide dictionary.
MSGLIB_API CMsgDic *MA_GetMsgDic();

class CMsg;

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
        return m_heapText ? m_value.heap : m_value.text;
    }
    CMsg *GetMsg() const noexcept { return m_kind == kMsg ? m_value.msg : nullptr; }

private:
    friend class CMsg;
    static constexpr int kInlineText = 23;
    void Clear() noexcept;
    void Reset() noexcept;
    void Steal(CMsgValue &other) noexcept;
    // Copies the value of a cell of any kind but a nested message; throws
    // std::bad_alloc when a long text cannot be copied.
    void CopyValue(const CMsgValue &other);
    bool SetText(const char *text) noexcept;

    int m_tag;
    Kind m_kind;
    bool m_set;
    bool m_heapText; // the text lives on the heap, not in the cell
    union {
        int i;
        double d;
        bool b;
        CMsg *msg;
        char *heap;
        char text[kInlineText + 1];
    } m_value;
};

// A list of nested messages that refers to them without owning them; filled
// by CMsg::GetValue. The flag is accepted for the call library's signature;
// this implementation never owns the messages it lists. When the message's
// cells under the tag lie side by side (as in every message written in tag
// order) the list refers to them directly and needs no memory of its own.
class MSGLIB_API CMsgArray {
public:
    explicit CMsgArray(bool refOnly = true) noexcept : m_refOnly(refOnly) {}
    CMsgArray(const CMsgArray &other);
    ~CMsgArray();
    // Copies the list of references: both arrays then list the same nested
    // messages, and neither owns them.
    CMsgArray &operator=(const CMsgArray &other);

    int GetSize() const noexcept { return m_count; }
    CMsg *GetAt(int index) const noexcept {
        if (index < 0 || index >= m_count) return nullptr;
        return m_cells ? m_cells[index].GetMsg() : m_items[index];
    }

private:
    friend class CMsg;
    const CMsgValue *m_cells = nullptr; // the adjacent cells listed, or null
    CMsg **m_items = nullptr;           // otherwise the messages themselves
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
    explicit CMsg(int number = 0, int reserved1 = 0, int reserved2 = 0, CMsgDic *dic = MA_GetMsgDic());
    CMsg(const CMsg &other);
    ~CMsg();
    // Copies the other message's numbers and cells; nested messages are
    // copied, never shared. On std::bad_alloc the target is unchanged.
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
    // already has a parent, or one that would make a cycle, is refused.
    int SetValue(int tag, CMsg *nested);
    int SetValue(int tag, CString &value) { return SetValue(tag, value.ToStr()); }
    // Writes a string under the tag that the dictionary gives the label.
    int SetValue(const char *name, const char *text);
    int SetValue(const char *name, CString &value) { return SetValue(name, value.ToStr()); }

    int GetMsgNum() const noexcept { return m_rootNum; }
    void SetRootNum(int number) noexcept { m_rootNum = number; }
    int GetSelfNum() const noexcept { return m_selfNum; }
    int GetSelfTagNum() const noexcept { return m_selfTag; }
    CMsg *GetParentMsg() const noexcept { return m_parent; }
    void SetParentMsg(CMsg *parent) noexcept { m_parent = parent; }
    bool IsEmpty() const noexcept { return m_count == 0; }

private:
    friend class CMsgValue;
    friend struct CallzorInspector;

    template <class V>
    int GetScalar(int tag, CMsgValue::Kind kind, V *out) const;
    template <class A>
    int GetList(int tag, CMsgValue::Kind kind, A *out) const;
    template <class Visit>
    bool VisitTag(const CMsgValue *first, CMsgValue::Kind kind, Visit &&visit) const;
    const CMsgValue *FindFirst(int tag) const noexcept;
    bool HasNested() const noexcept;
    CMsgValue *Append(int tag, CMsgValue::Kind kind);
    int AppendText(int tag, CMsgValue::Kind kind, const char *text, bool set) noexcept;
    template <class V>
    int AppendNumber(int tag, CMsgValue::Kind kind, const V &value) noexcept;
    static CMsg *Clone(const CMsg &source);
    void DestroyCells() noexcept;

    // Cells live inside the message while they fit, so that a small message
    // costs a single allocation.
    static constexpr int kInlineCells = 6;
    bool CellsInline() const noexcept { return m_cells == reinterpret_cast<const CMsgValue *>(m_inlineCells); }
    void TakeCells(CMsg &from) noexcept;

    int m_rootNum;
    int m_selfNum;
    int m_selfTag = 0;
    CMsg *m_parent = nullptr;
    CMsgDic *m_dic;
    CMsgValue *m_cells;
    int m_count = 0;
    int m_capacity = kInlineCells;
    bool m_tagsAscending = true; // cells were written in non-decreasing tag order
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
