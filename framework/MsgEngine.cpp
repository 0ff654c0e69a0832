// Load, ToMsg, Copy and Dump of every message class, and the array
// operations of every array class, driven by the classes' field tables.
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "MsgFieldTable.h"

namespace {

// Every code and text that the message and array operations report.
constexpr int kOutOfMemory = -11;
constexpr int kNoInput = -12;
constexpr int kOutOfIndex = -27;
constexpr int kWrongMessage = -28;

constexpr const char kWrongMessageText[] = "invalid input message of service(%d,%d)";
constexpr const char kGetValueText[] = "%s:GET_VAL_ONE(M%04d.T%d) fail";
constexpr const char kGetSubText[] = "%s:GET_SUB_ONE(M%04d.T%d) fail";
constexpr const char kGetSubArrayText[] = "%s:GET_SUB_ARR(M%04d.T%d) fail";
constexpr const char kSetValueText[] = "%s:SET_VAL_ONE(M%04d.T%d) fail";
constexpr const char kSetSubText[] = "%s:SET_SUB_ONE(M%04d.T%d) fail";
constexpr const char kSetSubArrayText[] = "%s:SET_SUB_ARR(M%04d.T%d) fail";
constexpr const char kOutOfMemoryText[] = "Out of memory";
constexpr const char kArrayOutOfMemoryText[] = "%s : Out of memory";
constexpr const char kOutOfIndexText[] = "%s::[] out of index (0 <= %d < %d)";
constexpr const char kClosingLine[] = "--------------------------------------";

// Stores a failure text. Should formatting itself run out of memory, the
// short text (which needs no memory) stands in for it.
void SetError(CString &text, const char *format, ...) CALLZOR_PRINTF(2, 3);
void SetError(CString &text, const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    int size = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    try {
        if (size < 0 || size >= static_cast<int>(sizeof line)) throw std::bad_alloc();
        text = line;
    } catch (...) {
        text = kOutOfMemoryText;
    }
}

char *FieldsOf(CMsgBase &object) { return reinterpret_cast<char *>(&object); }
const char *FieldsOf(const CMsgBase &object) { return reinterpret_cast<const char *>(&object); }

template <class T>
T &At(char *fields, const MsgField &field) {
    return *reinterpret_cast<T *>(fields + field.offset);
}

template <class T>
const T &At(const char *fields, const MsgField &field) {
    return *reinterpret_cast<const T *>(fields + field.offset);
}

// Builds the lines of a dump in one work buffer and appends each to the
// stream as a line feed, then the line. The buffer lives on the stack; only
// a line longer than that (a long text or list) moves it to the heap.
class DumpLines {
public:
    explicit DumpLines(CStream *stream) : m_stream(stream) {}
    DumpLines(const DumpLines &) = delete;
    DumpLines &operator=(const DumpLines &) = delete;
    ~DumpLines() {
        if (m_data != m_local) delete[] m_data;
    }

    DumpLines &Add(const char *text, std::size_t size) {
        if (m_size + size > m_capacity) Reserve(m_size + size);
        std::memcpy(m_data + m_size, text, size);
        m_size += size;
        return *this;
    }
    DumpLines &Add(const char *text) { return Add(text, std::strlen(text)); }
    DumpLines &Add(const CString &text) { return Add(text.ToStr(), static_cast<std::size_t>(text.GetSize())); }
    DumpLines &Add(int value) {
        char digits[16];
        char *end = digits + sizeof digits, *p = end;
        unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        do {
            *--p = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (value < 0) *--p = '-';
        return Add(p, static_cast<std::size_t>(end - p));
    }
    DumpLines &Add(double value) {
        char text[64];
        const int size = std::snprintf(text, sizeof text, "%.15e", value);
        return Add(text, size > 0 ? static_cast<std::size_t>(size) : 0);
    }
    // A field's line: its label in the 20-column field, " : [", the value, "]".
    template <class V>
    void Value(const char *label, const V &value) {
        Add(label).Add(" : [", 4).Add(value).Add("]", 1).End();
    }
    void End() {
        m_stream->AppendData("\n", 1);
        m_stream->AppendData(m_data, static_cast<int>(m_size));
        m_size = 0;
    }

private:
    void Reserve(std::size_t wanted) {
        std::size_t capacity = m_capacity * 2;
        while (capacity < wanted) capacity *= 2;
        char *grown = new char[capacity];
        std::memcpy(grown, m_data, m_size);
        if (m_data != m_local) delete[] m_data;
        m_data = grown;
        m_capacity = capacity;
    }

    CStream *m_stream;
    char m_local[256];
    char *m_data = m_local;
    std::size_t m_size = 0;
    std::size_t m_capacity = sizeof m_local;
};

} // namespace

// ---------------------------------------------------------------- messages

void MsgEngine::Init(CMsgBase &object, const MsgClassInfo &info) noexcept {
    object.m_nMsgNum = info.number;
    object.m_sMsgName = CString::Static(info.name);
}

int MsgEngine::Load(CMsgBase &object, const MsgClassInfo &info, CMsg *msg) {
    if (!msg) return kNoInput;
    const int self = msg->GetSelfNum();
    if (self != object.m_nMsgNum) {
        SetError(object.m_sLastError, kWrongMessageText, self, object.m_nMsgNum);
        return kWrongMessage;
    }
    const char *name = object.m_sMsgName.ToStr();
    char *fields = FieldsOf(object);
    CMsgArray list(true); // serves every sub-message array field in turn
    for (int i = 0; i < info.fieldCount; ++i) {
        const MsgField &field = info.fields[i];
        int r = 0;
        switch (field.kind) {
        case FieldKind::Int: r = msg->GetValue(field.tag, &At<CInt>(fields, field)); break;
        case FieldKind::Dbl: r = msg->GetValue(field.tag, &At<CDbl>(fields, field)); break;
        case FieldKind::Str: r = msg->GetValue(field.tag, &At<CString>(fields, field)); break;
        case FieldKind::Date: r = msg->GetValue(field.tag, &At<CDate>(fields, field)); break;
        case FieldKind::Bool: r = msg->GetValue(field.tag, &At<CBool>(fields, field)); break;
        case FieldKind::IntArray: r = msg->GetValue(field.tag, &At<CIntArray>(fields, field)); break;
        case FieldKind::DblArray: r = msg->GetValue(field.tag, &At<CDblArray>(fields, field)); break;
        case FieldKind::Msg: {
            CMsg *nested = nullptr;
            if (msg->GetValue(field.tag, &nested) < 0) continue; // absent: the member keeps its contents
            int code = At<CMsgBase>(fields, field).Load(nested);
            if (code < 0) {
                SetError(object.m_sLastError, kGetSubText, name, self, field.tag);
                return code;
            }
            continue;
        }
        case FieldKind::MsgArray: {
            if (msg->GetValue(field.tag, &list) < 0) continue;
            int code = At<CMsgPtrArray>(fields, field).Load(&list);
            if (code < 0) {
                SetError(object.m_sLastError, kGetSubArrayText, name, self, field.tag);
                return code;
            }
            continue;
        }
        }
        if (r < -1) {
            SetError(object.m_sLastError, kGetValueText, name, self, field.tag);
            return r;
        }
    }
    return 0;
}

CMsg *MsgEngine::ToMsg(CMsgBase &object, const MsgClassInfo &info) {
    CMsg *msg = nullptr;
    try {
        msg = new CMsg(object.m_nMsgNum, 0, 0, MA_GetMsgDic());
    } catch (...) {
        object.m_sLastError = kOutOfMemoryText;
        return nullptr;
    }
    const int self = msg->GetSelfNum();
    const char *name = object.m_sMsgName.ToStr();
    char *fields = FieldsOf(object);
    const char *failure = nullptr;
    int failedTag = 0;
    for (int i = 0; i < info.fieldCount && !failure; ++i) {
        const MsgField &field = info.fields[i];
        const int tag = field.tag;
        int r = 0;
        switch (field.kind) {
        case FieldKind::Int: r = msg->SetValue(tag, At<CInt>(fields, field)); break;
        case FieldKind::Dbl: r = msg->SetValue(tag, At<CDbl>(fields, field)); break;
        case FieldKind::Str: r = msg->SetValue(tag, At<CString>(fields, field).ToStr()); break;
        case FieldKind::Date:
            try {
                r = msg->SetValue(tag, At<CDate>(fields, field));
            } catch (...) { // copying the date's text ran out of memory
                r = CALLZOR_NO_MEMORY;
            }
            break;
        case FieldKind::Bool: r = msg->SetValue(tag, At<CBool>(fields, field)); break;
        case FieldKind::IntArray: {
            const CIntArray &values = At<CIntArray>(fields, field);
            for (int k = 0; k < values.GetSize() && r >= 0; ++k) r = msg->SetValue(tag, values.GetAt(k));
            break;
        }
        case FieldKind::DblArray: {
            const CDblArray &values = At<CDblArray>(fields, field);
            for (int k = 0; k < values.GetSize() && r >= 0; ++k) r = msg->SetValue(tag, values.GetAt(k));
            break;
        }
        case FieldKind::Msg: {
            CMsg *nested = At<CMsgBase>(fields, field).ToMsg();
            if (!nested) {
                failure = kSetSubText;
                break;
            }
            r = msg->SetValue(tag, nested);
            if (r < 0) delete nested; // not attached, so still ours
            break;
        }
        case FieldKind::MsgArray: {
            CMsgPtrArray &array = At<CMsgPtrArray>(fields, field);
            for (int k = 0; k < array.GetSize() && r >= 0; ++k) {
                CMsg *nested = array.ToMsg(k);
                if (!nested) {
                    failure = kSetSubArrayText;
                    break;
                }
                r = msg->SetValue(tag, nested);
                if (r < 0) delete nested;
            }
            break;
        }
        }
        if (!failure && r < 0) failure = kSetValueText;
        failedTag = tag;
    }
    if (failure) {
        SetError(object.m_sLastError, failure, name, self, failedTag);
        delete msg; // with every nested message attached so far
        return nullptr;
    }
    return msg;
}

void MsgEngine::Copy(CMsgBase &target, CMsgBase &source, const MsgClassInfo &info) {
    if (&target == &source) return;
    char *to = FieldsOf(target);
    char *from = FieldsOf(source);
    for (int i = 0; i < info.fieldCount; ++i) {
        const MsgField &field = info.fields[i];
        try {
            switch (field.kind) {
            case FieldKind::Int: At<CInt>(to, field) = At<CInt>(from, field); break;
            case FieldKind::Dbl: At<CDbl>(to, field) = At<CDbl>(from, field); break;
            case FieldKind::Str: At<CString>(to, field) = At<CString>(from, field); break;
            case FieldKind::Date: At<CDate>(to, field) = At<CDate>(from, field); break;
            case FieldKind::Bool: At<CBool>(to, field) = At<CBool>(from, field); break;
            case FieldKind::IntArray: At<CIntArray>(to, field) = At<CIntArray>(from, field); break;
            case FieldKind::DblArray: At<CDblArray>(to, field) = At<CDblArray>(from, field); break;
            case FieldKind::Msg: Copy(At<CMsgBase>(to, field), At<CMsgBase>(from, field), *field.member); break;
            case FieldKind::MsgArray:
                At<CMsgPtrArray>(to, field).CopyElements(At<CMsgPtrArray>(from, field), *field.member);
                break;
            }
        } catch (...) {
            // A text or list that could not be copied is left empty rather
            // than holding a stale value; Copy reports through the text only.
            switch (field.kind) {
            case FieldKind::Str: At<CString>(to, field) = CString(); break;
            case FieldKind::Date: At<CDate>(to, field).Clear(); break;
            case FieldKind::IntArray: At<CIntArray>(to, field).RemoveAll(); break;
            case FieldKind::DblArray: At<CDblArray>(to, field).RemoveAll(); break;
            case FieldKind::Int:
            case FieldKind::Dbl:
            case FieldKind::Bool:
            case FieldKind::Msg:
            case FieldKind::MsgArray: break;
            }
            target.m_sLastError = kOutOfMemoryText;
        }
    }
}

void MsgEngine::Dump(const CMsgBase &object, const MsgClassInfo &info, CStream *stream) {
    if (!stream) return;
    DumpLines out(stream);
    const char *fields = FieldsOf(object);
    try {
        out.Add("            <msgnum> : ").Add(object.m_nMsgNum).End();
        out.Add("           <msgname> : ").Add(object.m_sMsgName).End();
        for (int i = 0; i < info.fieldCount; ++i) {
            const MsgField &field = info.fields[i];
            const char *label = info.labels[i];
            switch (field.kind) {
            case FieldKind::Int: {
                const CInt &v = At<CInt>(fields, field);
                if (v.isSet)
                    out.Value(label, v.value);
                else
                    out.Value(label, v.Repr());
                break;
            }
            case FieldKind::Dbl: {
                const CDbl &v = At<CDbl>(fields, field);
                if (v.isSet)
                    out.Value(label, v.value);
                else
                    out.Value(label, v.Repr('f', -1));
                break;
            }
            case FieldKind::Str: {
                const CString &v = At<CString>(fields, field);
                if (v.IsValid())
                    out.Value(label, v);
                else
                    out.Value(label, v.Repr());
                break;
            }
            case FieldKind::Date: {
                const CDate &v = At<CDate>(fields, field);
                if (v.isSet)
                    out.Value(label, v.text);
                else
                    out.Value(label, v.Repr());
                break;
            }
            case FieldKind::Bool: {
                const CBool &v = At<CBool>(fields, field);
                out.Value(label, v.isSet ? (v.value ? "Y" : "N") : v.Repr().ToStr());
                break;
            }
            case FieldKind::IntArray: out.Value(label, At<CIntArray>(fields, field).Repr(", ", false)); break;
            case FieldKind::DblArray: out.Value(label, At<CDblArray>(fields, field).Repr(", ", false)); break;
            case FieldKind::Msg:
                out.Add(label).Add(" :", 2).End();
                At<CMsgBase>(fields, field).Dump(stream);
                break;
            case FieldKind::MsgArray:
                out.Add(label).Add(" :", 2).End();
                At<CMsgPtrArray>(fields, field).Dump(stream);
                break;
            }
        }
        out.Add(kClosingLine).End();
    } catch (...) {
        // Out of memory while rendering a value: the dump ends there.
    }
}

void MsgEngine::DumpElements(const CMsgPtrArray &array, CStream *stream) {
    if (!stream) return;
    DumpLines out(stream);
    try {
        for (int i = 0; i < array.m_nCount; ++i) {
            out.Add(array.m_sArrayName).Add(" [", 2).Add(i).Add("]", 1).End();
            array.m_pTable[i]->Dump(stream);
        }
    } catch (...) {
    }
}

// ---------------------------------------------------------------- arrays

CMsgPtrArray::CMsgPtrArray(const char *name) noexcept { m_sArrayName = CString::Static(name); }

CMsgPtrArray::CMsgPtrArray(const CMsgPtrArray &source) : CMsgBase_Array(source) {}

CMsgPtrArray::~CMsgPtrArray() { CMsgPtrArray::RemoveAll(); }

void CMsgPtrArray::SetOutOfMemory() noexcept { SetError(m_sLastError, kArrayOutOfMemoryText, m_sArrayName.ToStr()); }

void CMsgPtrArray::RemoveAll() {
    if (!m_pTable) return;
    for (int i = 0; i < m_nCount; ++i) {
        delete m_pTable[i];
        m_pTable[i] = nullptr;
    }
    delete[] m_pTable;
    m_pTable = nullptr;
    m_nCount = m_nCapacity = 0;
}

// The count is stored only once every element exists, so that a failure
// leaves an empty array and never a count without elements.
int CMsgPtrArray::SetSizeOf(int n, const MsgClassInfo &element) {
    RemoveAll();
    if (n <= 0) return n;
    CMsgBase **table = new (std::nothrow) CMsgBase *[static_cast<std::size_t>(n)];
    if (!table) {
        SetOutOfMemory();
        return kOutOfMemory;
    }
    for (int i = 0; i < n; ++i) {
        CMsgBase *item = nullptr;
        try {
            item = element.create();
        } catch (...) {
        }
        if (!item) {
            while (i > 0) delete table[--i];
            delete[] table;
            SetOutOfMemory();
            return kOutOfMemory;
        }
        table[i] = item;
    }
    m_pTable = table;
    m_nCapacity = m_nCount = n;
    return n;
}

int CMsgPtrArray::GrowOf(const MsgClassInfo &element) {
    if (m_nCount == m_nCapacity) {
        int increment = m_nCount / 8;
        if (increment < 4) increment = 4;
        if (increment > 1024) increment = 1024;
        if (m_nCapacity > INT_MAX - increment) {
            SetOutOfMemory();
            return kOutOfMemory;
        }
        CMsgBase **table = new (std::nothrow) CMsgBase *[static_cast<std::size_t>(m_nCapacity + increment)];
        if (!table) {
            SetOutOfMemory();
            return kOutOfMemory;
        }
        for (int i = 0; i < m_nCount; ++i) table[i] = m_pTable[i];
        delete[] m_pTable;
        m_pTable = table;
        m_nCapacity += increment;
    }
    CMsgBase *item = nullptr;
    try {
        item = element.create();
    } catch (...) {
    }
    if (!item) {
        SetOutOfMemory();
        return kOutOfMemory;
    }
    m_pTable[m_nCount++] = item;
    return m_nCount;
}

int CMsgPtrArray::GetSize() const { return m_nCount; }

CMsgBase *CMsgPtrArray::GetAt(int index) const {
    return index >= 0 && index < m_nCount ? m_pTable[index] : nullptr;
}

CMsgBase &CMsgPtrArray::operator[](int index) const {
    if (index < 0 || index >= m_nCount) {
        char text[192];
        std::snprintf(text, sizeof text, kOutOfIndexText, m_sArrayName.ToStr(), index, m_nCount);
        throw CException(text, kOutOfIndex);
    }
    return *m_pTable[index];
}

CMsg *CMsgPtrArray::ToMsg(int index) {
    return index >= 0 && index < m_nCount ? m_pTable[index]->ToMsg() : nullptr;
}

int CMsgPtrArray::Load(CMsgArray *list) {
    if (!list) return kNoInput;
    int r = SetSize(list->GetSize());
    if (r < 0) return r;
    for (int i = 0; i < m_nCount; ++i) {
        r = m_pTable[i]->Load(list->GetAt(i));
        if (r < 0) return r;
    }
    return 0;
}

void CMsgPtrArray::CopyElements(CMsgPtrArray &source, const MsgClassInfo &element) {
    if (this == &source) return; // emptying first would lose every element
    if (SetSize(source.GetSize()) < 0) return;
    for (int i = 0; i < source.GetSize() && i < m_nCount; ++i) MsgEngine::Copy(*m_pTable[i], *source.GetAt(i), element);
}

void CMsgPtrArray::AssignFrom(const CMsgPtrArray &source, const MsgClassInfo &element) {
    if (this == &source) return;
    CMsgBase_Array::operator=(source);
    if (SetSizeOf(source.m_nCount, element) < 0) return;
    for (int i = 0; i < m_nCount; ++i) MsgEngine::Copy(*m_pTable[i], *source.m_pTable[i], element);
}

void CMsgPtrArray::Dump(CStream *stream) const { MsgEngine::DumpElements(*this, stream); }

// ---------------------------------------------------------------- bases

CMsgBase::CMsgBase() noexcept : m_nMsgNum(0) {}

CMsgBase::~CMsgBase() = default;

CMsgBase::CMsgBase(CMsgBase &source) noexcept : m_nMsgNum(source.m_nMsgNum) {}

CMsgBase &CMsgBase::operator=(const CMsgBase &source) noexcept {
    m_nMsgNum = source.m_nMsgNum;
    return *this;
}

CString CMsgBase::Repr() const { return CFormat("%s(CMsg%04d)", m_sMsgName.ToStr(), m_nMsgNum); }

CString CMsgBase::GetLastError() { return m_sLastError; }

CMsgBase_Array::CMsgBase_Array() noexcept = default;

CMsgBase_Array::CMsgBase_Array(const CMsgBase_Array &source)
    : m_sArrayName(source.m_sArrayName), m_sLastError(source.m_sLastError) {}

CMsgBase_Array &CMsgBase_Array::operator=(const CMsgBase_Array &source) {
    m_sArrayName = source.m_sArrayName;
    m_sLastError = source.m_sLastError;
    return *this;
}

CMsgBase_Array::~CMsgBase_Array() = default;

CString CMsgBase_Array::GetLastError() { return m_sLastError; }
