// Load, ToMsg, Copy and Dump of every message class, driven by the classes'
// field tables.
#include <new>

#include "CMsgReader.h"
#include "CMsgWriter.h"
#include "DumpLines.h"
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
                out.Unset(label);
            break;
        }
        case FieldKind::Dbl: {
            const CDbl &v = At<CDbl>(fields, field);
            if (v.isSet)
                out.Value(label, v.value);
            else
                out.Unset(label);
            break;
        }
        case FieldKind::Str: {
            const CString &v = At<CString>(fields, field);
            if (v.IsValid())
                out.Value(label, v);
            else
                out.Unset(label);
            break;
        }
        case FieldKind::Date: {
            const CDate &v = At<CDate>(fields, field);
            if (v.isSet)
                out.Value(label, v.text);
            else
                out.Unset(label);
            break;
        }
        case FieldKind::Bool: {
            const CBool &v = At<CBool>(fields, field);
            if (v.isSet)
                out.Value(label, v.value ? "Y" : "N");
            else
                out.Unset(label);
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
    new (&object.m_sMsgName) CString(CString::Static(info.name, info.nameSize));
}

int MsgEngine::Load(CMsgBase &object, const MsgClassInfo &info, CMsg *msg) {
    return LoadFields(object, info, msg, LoadMode::kOnTop);
}

// Reads the fields in declaration order with one cursor over the message's
// cells. Loaded as new, a field that msg lacks, and every field after a
// failure, returns to its initial state.
int MsgEngine::LoadFields(CMsgBase &object, const MsgClassInfo &info, CMsg *msg, LoadMode mode) {
    const bool asNew = mode == LoadMode::kAsNew;
    if (!msg) {
        if (asNew) Reset(object, info);
        return kNoInput;
    }
    const int self = msg->GetSelfNum();
    if (self != object.m_nMsgNum) {
        if (asNew) Reset(object, info);
        SetError(object.m_sLastError, kWrongMessageText, self, object.m_nMsgNum);
        return kWrongMessage;
    }
    if (asNew && object.m_sLastError.GetSize() > 0) object.m_sLastError = CString();
    char *fields = FieldsOf(object);
    CMsgReader reader(*msg);
    for (const MsgField *field = info.fields, *end = field + info.fieldCount; field != end; ++field) {
        const int tag = field->tag;
        int r = 0;
        switch (field->kind) {
        case FieldKind::Int: r = reader.Get(tag, &At<CInt>(fields, *field)); break;
        case FieldKind::Dbl: r = reader.Get(tag, &At<CDbl>(fields, *field)); break;
        case FieldKind::Str: r = reader.Get(tag, &At<CString>(fields, *field)); break;
        case FieldKind::Date: r = reader.Get(tag, &At<CDate>(fields, *field)); break;
        case FieldKind::Bool: r = reader.Get(tag, &At<CBool>(fields, *field)); break;
        case FieldKind::IntArray: r = reader.Get(tag, &At<CIntArray>(fields, *field)); break;
        case FieldKind::DblArray: r = reader.Get(tag, &At<CDblArray>(fields, *field)); break;
        case FieldKind::Msg: {
            CMsgBase &member = At<CMsgBase>(fields, *field);
            CMsg *nested = nullptr;
            if (reader.Get(tag, &nested) < 0) { // absent: the member keeps its contents
                if (asNew) ResetField(fields, *field);
                continue;
            }
            int code = LoadFields(member, *field->member, nested, mode);
            if (code < 0) {
                if (asNew) ResetFields(object, info, static_cast<int>(field - info.fields) + 1);
                SetError(object.m_sLastError, kGetSubText, object.m_sMsgName.ToStr(), self, tag);
                return code;
            }
            continue;
        }
        case FieldKind::MsgArray: {
            CMsgPtrArray &array = At<CMsgPtrArray>(fields, *field);
            CMsgList list;
            int code = reader.Get(tag, &list);
            // Memory that ran out is a failure, never an absent list.
            if (code < 0 && code != CALLZOR_NO_MEMORY) { // absent: the member keeps its elements
                if (asNew) ResetField(fields, *field);
                continue;
            }
            const int at = static_cast<int>(field - info.fields);
            if (code < 0) {
                // Loaded as new, a member whose list could not be read is
                // empty, as a new one is.
                if (asNew) ResetFields(object, info, at);
            } else {
                if (asNew && array.m_sLastError.GetSize() > 0) array.m_sLastError = CString();
                code = array.LoadList(list);
                // A member that failed in an element keeps what it loaded.
                if (code < 0 && asNew) ResetFields(object, info, at + 1);
            }
            if (code < 0) {
                SetError(object.m_sLastError, kGetSubArrayText, object.m_sMsgName.ToStr(), self, tag);
                return code;
            }
            continue;
        }
        }
        if (r < 0) {
            if (r == CALLZOR_NOT_FOUND) {
                if (asNew) ResetField(fields, *field);
                continue;
            }
            if (asNew) ResetFields(object, info, static_cast<int>(field - info.fields));
            SetError(object.m_sLastError, kGetValueText, object.m_sMsgName.ToStr(), self, tag);
            return r;
        }
    }
    return 0;
}

void MsgEngine::Reset(CMsgBase &object, const MsgClassInfo &info) noexcept {
    if (object.m_sLastError.GetSize() > 0) object.m_sLastError = CString();
    ResetFields(object, info, 0);
}

void MsgEngine::ResetFields(CMsgBase &object, const MsgClassInfo &info, int first) noexcept {
    for (int i = first; i < info.fieldCount; ++i) ResetField(FieldsOf(object), info.fields[i]);
}

void MsgEngine::ResetField(char *fields, const MsgField &field) noexcept {
    switch (field.kind) {
    case FieldKind::Int: At<CInt>(fields, field).Clear(); break;
    case FieldKind::Dbl: At<CDbl>(fields, field).Clear(); break;
    case FieldKind::Str: At<CString>(fields, field) = CString(); break;
    case FieldKind::Date: At<CDate>(fields, field).Clear(); break;
    case FieldKind::Bool: At<CBool>(fields, field).Clear(); break;
    case FieldKind::IntArray: At<CIntArray>(fields, field).RemoveAll(); break;
    case FieldKind::DblArray: At<CDblArray>(fields, field).RemoveAll(); break;
    case FieldKind::Msg: Reset(At<CMsgBase>(fields, field), *field.member); break;
    case FieldKind::MsgArray: {
        CMsgPtrArray &array = At<CMsgPtrArray>(fields, field);
        array.RemoveAll();
        if (array.m_sLastError.GetSize() > 0) array.m_sLastError = CString();
        break;
    }
    }
}

// The number of cells that ToMsg writes for the object's own fields.
int MsgEngine::CellCount(const CMsgBase &object, const MsgClassInfo &info) noexcept {
    const char *fields = FieldsOf(object);
    int cells = 0;
    for (int i = 0; i < info.fieldCount; ++i) {
        const MsgField &field = info.fields[i];
        switch (field.kind) {
        case FieldKind::Int:
        case FieldKind::Dbl:
        case FieldKind::Str:
        case FieldKind::Date:
        case FieldKind::Bool:
        case FieldKind::Msg: ++cells; break;
        case FieldKind::IntArray: cells += At<CIntArray>(fields, field).GetSize(); break;
        case FieldKind::DblArray: cells += At<CDblArray>(fields, field).GetSize(); break;
        case FieldKind::MsgArray: cells += At<CMsgPtrArray>(fields, field).m_nCount; break;
        }
    }
    return cells;
}

CMsg *MsgEngine::ToMsg(CMsgBase &object, const MsgClassInfo &info) {
    CMsg *msg = nullptr;
    try {
        msg = new CMsg(object.m_nMsgNum, 0, 0, MA_GetMsgDic());
    } catch (...) {
        object.m_sLastError = kOutOfMemoryText;
        return nullptr;
    }
    CMsgWriter::Reserve(*msg, CellCount(object, info)); // a long list then costs no regrowth
    if (!Fill(object, info, *msg)) {
        delete msg; // with every nested message attached so far
        return nullptr;
    }
    return msg;
}

// Writes the fields in declaration order into msg. A nested message is made
// in the tree's arena, filled, then attached. On failure the object holds the
// text and false is returned; the fields after the failing one are not
// written.
bool MsgEngine::Fill(CMsgBase &object, const MsgClassInfo &info, CMsg &msg) {
    char *fields = FieldsOf(object);
    for (const MsgField *field = info.fields, *end = field + info.fieldCount; field != end; ++field) {
        const int tag = field->tag;
        int r = 0;
        const char *failure = kSetValueText;
        switch (field->kind) {
        case FieldKind::Int: r = CMsgWriter::Add(msg, tag, At<CInt>(fields, *field)); break;
        case FieldKind::Dbl: r = CMsgWriter::Add(msg, tag, At<CDbl>(fields, *field)); break;
        case FieldKind::Str: r = CMsgWriter::Add(msg, tag, At<CString>(fields, *field)); break;
        case FieldKind::Date: r = CMsgWriter::Add(msg, tag, At<CDate>(fields, *field)); break;
        case FieldKind::Bool: r = CMsgWriter::Add(msg, tag, At<CBool>(fields, *field)); break;
        case FieldKind::IntArray: r = CMsgWriter::Add(msg, tag, At<CIntArray>(fields, *field)); break;
        case FieldKind::DblArray: r = CMsgWriter::Add(msg, tag, At<CDblArray>(fields, *field)); break;
        case FieldKind::Msg:
            r = FillNested(msg, tag, At<CMsgBase>(fields, *field), *field->member);
            if (r == kNestedFailed) failure = kSetSubText;
            break;
        case FieldKind::MsgArray: {
            CMsgPtrArray &array = At<CMsgPtrArray>(fields, *field);
            for (int k = 0; k < array.m_nCount && r >= 0; ++k)
                r = FillNested(msg, tag, *array.m_pTable[k], *field->member);
            if (r == kNestedFailed) failure = kSetSubArrayText;
            break;
        }
        }
        if (r < 0) {
            SetError(object.m_sLastError, failure, object.m_sMsgName.ToStr(), msg.GetSelfNum(), tag);
            return false;
        }
    }
    return true;
}

// The member's own message, nested under tag: the result of attaching it, or
// kNestedFailed when the member could not write it (the member then holds
// its text, as its own ToMsg would leave it).
int MsgEngine::FillNested(CMsg &msg, int tag, CMsgBase &member, const MsgClassInfo &info) {
    CMsg *nested = CMsgWriter::NewNested(msg, member.m_nMsgNum);
    if (!nested) {
        member.m_sLastError = kOutOfMemoryText;
        return kNestedFailed;
    }
    if (!Fill(member, info, *nested)) {
        CMsgWriter::Discard(nested);
        return kNestedFailed;
    }
    return CMsgWriter::AttachNew(msg, tag, nested);
}

// Copies every field, also past one that cannot be copied, so that as much
// as memory allows arrives; the result says whether everything did.
bool MsgEngine::Copy(CMsgBase &target, CMsgBase &source, const MsgClassInfo &info) {
    if (&target == &source) return true;
    char *to = FieldsOf(target);
    char *from = FieldsOf(source);
    bool whole = true;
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
            case FieldKind::Msg:
                if (!Copy(At<CMsgBase>(to, field), At<CMsgBase>(from, field), *field.member)) whole = false;
                break;
            case FieldKind::MsgArray:
                if (!At<CMsgPtrArray>(to, field).CopyElements(At<CMsgPtrArray>(from, field), *field.member))
                    whole = false;
                break;
            }
        } catch (...) {
            whole = false;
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
    return whole;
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
