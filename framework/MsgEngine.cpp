// Load, ToMsg, Copy and Dump of every message class, driven by the classes'
// field tables.
#include <charconv>
#include <cstring>
#include <new>

#include "MsgEngine.h"
#include "MsgErrors.h"

using namespace msg_errors;

namespace {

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

// Builds each line of a dump in one work buffer, after its line feed, and
// appends it to the stream in one call. Once an append fails nothing more is
// appended, so that a dump cut short by a lack of memory leaves a beginning
// of the full text in the stream and never a text with a hole in it. The
// buffer lives on the stack; only a line longer than that (a long text or
// list) moves it to the heap.
class DumpLines {
public:
    explicit DumpLines(CStream *stream) : m_stream(stream) { m_data[0] = '\n'; }
    DumpLines(const DumpLines &) = delete;
    DumpLines &operator=(const DumpLines &) = delete;
    ~DumpLines() {
        if (m_data != m_local) delete[] m_data;
    }

    bool Failed() const { return m_failed; }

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
        const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
        return Add(digits, static_cast<std::size_t>(end.ptr - digits));
    }
    DumpLines &Add(double value) {
        char text[kDoubleTextSize];
        return Add(text, static_cast<std::size_t>(FormatDouble(text, value) - text));
    }
    // The elements joined by ", ", as the list's Repr(", ", false) gives them.
    template <class T>
    DumpLines &Add(const CValueArray<T> &values) {
        for (int i = 0; i < values.GetSize(); ++i) {
            if (i > 0) Add(", ", 2);
            Add(values.GetAt(i));
        }
        return *this;
    }
    // The label right-aligned in the label column; a longer one overruns it.
    DumpLines &Label(const char *label) {
        const std::size_t size = std::strlen(label);
        if (size < kColumns) {
            const std::size_t pad = kColumns - size;
            if (m_size + pad > m_capacity) Reserve(m_size + pad);
            std::memset(m_data + m_size, ' ', pad);
            m_size += pad;
        }
        return Add(label, size);
    }
    // A field's line: its label in the label column, " : [", the value, "]".
    template <class V>
    void Value(const char *label, const V &value) {
        Label(label).Add(" : [", 4).Add(value).Add("]", 1).End();
    }
    void End() {
        if (!m_failed && m_stream->AppendData(m_data, static_cast<int>(m_size)) < 0) m_failed = true;
        m_size = 1; // the next line's line feed stays in place
    }

private:
    static constexpr std::size_t kColumns = MsgEngine::kDumpLabelColumns;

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
    bool m_failed = false;
    char m_local[256];
    char *m_data = m_local;
    std::size_t m_size = 1;
    std::size_t m_capacity = sizeof m_local;
};

void DumpArray(DumpLines &out, const CMsgPtrArray &array, const MsgClassInfo &element);

// The message's lines and those of everything it holds, in one run of the
// work buffer, so that a failure anywhere ends the whole dump.
void DumpObject(DumpLines &out, const CMsgBase &object, const MsgClassInfo &info) {
    const char *fields = FieldsOf(object);
    out.Label("<msgnum>").Add(" : ", 3).Add(info.number).End();
    out.Label("<msgname>").Add(" : ", 3).Add(info.name).End();
    for (int i = 0; i < info.fieldCount && !out.Failed(); ++i) {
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
            if (v.isSet)
                out.Value(label, v.value ? "Y" : "N");
            else
                out.Value(label, v.Repr());
            break;
        }
        case FieldKind::IntArray: out.Value(label, At<CIntArray>(fields, field)); break;
        case FieldKind::DblArray: out.Value(label, At<CDblArray>(fields, field)); break;
        case FieldKind::Msg: {
            out.Label(label).Add(" :", 2).End();
            DumpObject(out, At<CMsgBase>(fields, field), *field.member);
            break;
        }
        case FieldKind::MsgArray:
            out.Label(label).Add(" :", 2).End();
            DumpArray(out, At<CMsgPtrArray>(fields, field), *field.member);
            break;
        }
    }
    out.Add(kClosingLine).End();
}

void DumpArray(DumpLines &out, const CMsgPtrArray &array, const MsgClassInfo &element) {
    for (int i = 0; i < array.GetSize() && !out.Failed(); ++i) {
        out.Add(element.arrayName).Add(" [", 2).Add(i).Add("]", 1).End();
        DumpObject(out, *array.GetAt(i), element);
    }
}

} // namespace

// ---------------------------------------------------------------- messages

void MsgEngine::Init(CMsgBase &object, const MsgClassInfo &info) noexcept {
    object.m_nMsgNum = info.number;
    // The fresh name holds no storage: the class's static name is built in
    // its place rather than moved into it.
    object.m_sMsgName.~CString();
    new (&object.m_sMsgName) CString(CString::Static(info.name));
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
    try {
        DumpLines out(stream);
        DumpObject(out, object, info);
    } catch (...) {
        // Out of memory for a long line: the dump ends before it.
    }
}

void MsgEngine::DumpElements(const CMsgPtrArray &array, CStream *stream) {
    if (!stream) return;
    try {
        DumpLines out(stream);
        DumpArray(out, array, *array.m_pElement);
    } catch (...) {
    }
}
