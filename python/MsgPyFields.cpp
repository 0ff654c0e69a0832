// The field descriptors: one object per field of a class, under the field's
// label in the class, that reads and writes that field of a message object.
// They are the module's hot path, written against the C API: reading or
// setting a double of a root is a type check, a switch on the kind and the
// value's conversion.
#include <climits>
#include <cstring>

#include "MsgPyObjects.h"

namespace msgpy {
namespace {

struct FieldObject {
    PyObject_HEAD
        // The classes live as long as the module, which keeps them.
        PyTypeObject *owner; // the class whose field this is
    FieldRef ref;
    std::uint32_t offset;
    FieldKind kind;
};

PyTypeObject *g_fieldType = nullptr;

FieldObject *AsField(PyObject *o) { return reinterpret_cast<FieldObject *>(o); }

// Whether the field is one of the object's class. Asked of the catalogue
// class that the object's type derives from, not of Python's subclass test: a
// class made in Python from two message classes has the fields of both, but
// the object of only one.
bool Applies(FieldObject *f, PyObject *object) {
    if (Py_TYPE(object) == f->owner || (IsMessage(object) && ClassOfType(Py_TYPE(object)) == f->ref.owner)) return true;
    PyErr_Format(PyExc_TypeError, "the field %s of %s objects does not apply to a %s object", f->ref.label(),
                 f->ref.owner->name, Py_TYPE(object)->tp_name);
    return false;
}

PyObject *TypeMismatch(FieldObject *f, const char *expected, PyObject *value) {
    PyErr_Format(PyExc_TypeError, "%s.%s takes %s, not %s", f->ref.owner->name, f->ref.label(), expected,
                 Py_TYPE(value)->tp_name);
    return nullptr;
}

// The C text of a string, which ends at its first zero byte.
std::size_t CTextSize(const CString &text) { return strnlen(text.ToStr(), static_cast<std::size_t>(text.GetSize())); }

PyObject *FieldGet(PyObject *descriptor, PyObject *object, PyObject *) {
    FieldObject *f = AsField(descriptor);
    if (!object) return Py_NewRef(descriptor);
    if (!Applies(f, object)) return nullptr;
    auto *self = reinterpret_cast<MessageObject *>(object);
    CMsgBase *target = Resolve(self);
    if (!target) return nullptr;
    switch (f->kind) {
    case FieldKind::Int: {
        const CInt &v = MemberAt<CInt>(target, f->offset);
        return v.isSet ? PyLong_FromLong(v.value) : Py_NewRef(Py_None);
    }
    case FieldKind::Dbl: {
        const CDbl &v = MemberAt<CDbl>(target, f->offset);
        return v.isSet ? PyFloat_FromDouble(v.value) : Py_NewRef(Py_None);
    }
    case FieldKind::Str: {
        const CString &v = MemberAt<CString>(target, f->offset);
        const std::size_t size = CTextSize(v);
        return size > 0 ? TextToStr(v.ToStr(), size) : Py_NewRef(Py_None);
    }
    case FieldKind::Date: {
        const CDate &v = MemberAt<CDate>(target, f->offset);
        return v.isSet ? TextToStr(v.text.ToStr(), CTextSize(v.text)) : Py_NewRef(Py_None);
    }
    case FieldKind::Bool: {
        const CBool &v = MemberAt<CBool>(target, f->offset);
        return v.isSet ? PyBool_FromLong(v.value) : Py_NewRef(Py_None);
    }
    case FieldKind::IntArray:
    case FieldKind::DblArray: return NewValueListView(object, f->ref);
    case FieldKind::Msg: return NewMemberView(self, f->offset, f->ref.member);
    case FieldKind::MsgArray: return NewMessageListView(object, f->ref);
    }
    return nullptr;
}

// Sets a text or date field from a str.
int SetText(FieldObject *f, MessageObject *self, PyObject *value) {
    if (!PyUnicode_Check(value)) {
        TypeMismatch(f, "a str or None", value);
        return -1;
    }
    const char *text;
    Py_ssize_t size;
    PyObject *keeper;
    if (!StrToText(value, &text, &size, &keeper)) return -1;
    int result = -1;
    if (CMsgBase *target = Resolve(self)) {
        CString &storage =
            f->kind == FieldKind::Date ? MemberAt<CDate>(target, f->offset).text : MemberAt<CString>(target, f->offset);
        if (!storage.Assign(text, static_cast<int>(size))) {
            PyErr_NoMemory();
        } else {
            if (f->kind == FieldKind::Date) MemberAt<CDate>(target, f->offset).isSet = true;
            result = 0;
        }
    }
    Py_XDECREF(keeper);
    return result;
}

// Sets a sub-message to a copy of a message of its class, or to a fresh one
// for None.
int SetMessage(FieldObject *f, MessageObject *self, PyObject *value) {
    const MsgClassInfo &member = *f->ref.field().member;
    if (value == Py_None) {
        CMsgBase *fresh = MsgNew(member.number);
        if (!fresh) {
            PyErr_NoMemory();
            return -1;
        }
        CMsgBase *target = Resolve(self);
        const bool done = target && CopyInto(MemberAt<CMsgBase>(target, f->offset), *fresh, member);
        delete fresh;
        return done ? 0 : -1;
    }
    if (!IsMessage(value) || ClassOfType(Py_TYPE(value)) != &member) {
        PyErr_Format(PyExc_TypeError, "%s.%s takes a %s or None, not %s", f->ref.owner->name, f->ref.label(),
                     member.name, Py_TYPE(value)->tp_name);
        return -1;
    }
    CMsgBase *source = Resolve(reinterpret_cast<MessageObject *>(value));
    if (!source) return -1;
    CMsgBase *target = Resolve(self);
    if (!target) return -1;
    return CopyInto(MemberAt<CMsgBase>(target, f->offset), *source, member) ? 0 : -1;
}

// Stores a converted integer, double or boolean, or unsets the field.
template <class Value, class Raw>
int Store(FieldObject *f, MessageObject *self, bool unset, Raw x) {
    CMsgBase *target = Resolve(self);
    if (!target) return -1;
    Value &v = MemberAt<Value>(target, f->offset);
    unset ? v.Clear() : void(v = x);
    return 0;
}

// Assignment. The value is converted before the object is resolved: a
// conversion may run Python code (__index__, __float__, an iterator) that
// changes the lists on the way to the field.
int FieldSet(PyObject *descriptor, PyObject *object, PyObject *value) {
    FieldObject *f = AsField(descriptor);
    if (!Applies(f, object)) return -1;
    auto *self = reinterpret_cast<MessageObject *>(object);
    if (!value) value = Py_None; // del unsets, as None does
    const bool unset = value == Py_None;
    switch (f->kind) {
    case FieldKind::Int: {
        int x = 0;
        if (!unset && !ToInt(value, &x, f->ref.owner->name, f->ref.label())) return -1;
        return Store<CInt>(f, self, unset, x);
    }
    case FieldKind::Dbl: {
        double x = 0;
        if (!unset && !ToDouble(value, &x, f->ref.owner->name, f->ref.label())) return -1;
        return Store<CDbl>(f, self, unset, x);
    }
    case FieldKind::Bool:
        if (!unset && !PyBool_Check(value)) {
            TypeMismatch(f, "a bool or None", value);
            return -1;
        }
        return Store<CBool>(f, self, unset, value == Py_True);
    case FieldKind::Str:
    case FieldKind::Date: {
        if (!unset) return SetText(f, self, value);
        CMsgBase *target = Resolve(self);
        if (!target) return -1;
        if (f->kind == FieldKind::Date)
            MemberAt<CDate>(target, f->offset).Clear();
        else
            MemberAt<CString>(target, f->offset) = CString();
        return 0;
    }
    case FieldKind::IntArray:
    case FieldKind::DblArray: return AssignValues(self, f->ref, value);
    case FieldKind::Msg: return SetMessage(f, self, value);
    case FieldKind::MsgArray: return AssignMessages(self, f->ref, value);
    }
    return -1;
}

PyObject *FieldRepr(PyObject *descriptor) {
    FieldObject *f = AsField(descriptor);
    return PyUnicode_FromFormat("<field %s.%s: %s, tag %d>", f->ref.owner->name, f->ref.label(), MsgKindName(f->kind),
                                f->ref.field().tag);
}

void FieldDealloc(PyObject *o) {
    PyTypeObject *type = Py_TYPE(o);
    type->tp_free(o);
    Py_DECREF(type);
}

PyObject *GetLabel(PyObject *o, void *) { return PyUnicode_FromString(AsField(o)->ref.label()); }
PyObject *GetTag(PyObject *o, void *) { return PyLong_FromLong(AsField(o)->ref.field().tag); }
PyObject *GetKind(PyObject *o, void *) { return PyUnicode_FromString(MsgKindName(AsField(o)->kind)); }
PyObject *GetOwner(PyObject *o, void *) { return Py_NewRef(reinterpret_cast<PyObject *>(AsField(o)->owner)); }
PyObject *GetMember(PyObject *o, void *) {
    PyTypeObject *member = AsField(o)->ref.member;
    return Py_NewRef(member ? reinterpret_cast<PyObject *>(member) : Py_None);
}

// What help() shows for the field.
PyObject *GetDoc(PyObject *o, void *) {
    FieldObject *f = AsField(o);
    const char *kind = MsgKindName(f->kind);
    const int tag = f->ref.field().tag;
    switch (f->kind) {
    case FieldKind::Int: return PyUnicode_FromFormat("%s, tag %d: int or None", kind, tag);
    case FieldKind::Dbl: return PyUnicode_FromFormat("%s, tag %d: float or None", kind, tag);
    case FieldKind::Str: return PyUnicode_FromFormat("%s, tag %d: str or None (the empty text reads None)", kind, tag);
    case FieldKind::Date: return PyUnicode_FromFormat("%s, tag %d: str or None", kind, tag);
    case FieldKind::Bool: return PyUnicode_FromFormat("%s, tag %d: bool or None", kind, tag);
    case FieldKind::IntArray: return PyUnicode_FromFormat("%s, tag %d: an IntList, a list of ints", kind, tag);
    case FieldKind::DblArray: return PyUnicode_FromFormat("%s, tag %d: a DoubleList, a list of floats", kind, tag);
    case FieldKind::Msg:
        return PyUnicode_FromFormat("%s, tag %d: a %s, part of this object", kind, tag, f->ref.field().member->name);
    case FieldKind::MsgArray:
        return PyUnicode_FromFormat("%s, tag %d: a MessageList of %s", kind, tag, f->ref.field().member->name);
    }
    return nullptr;
}

PyGetSetDef kFieldGetSets[] = {
    {"label", GetLabel, nullptr, "the field's label, as the dictionary spells it", nullptr},
    {"__name__", GetLabel, nullptr, nullptr, nullptr},
    {"tag", GetTag, nullptr, "the field's tag", nullptr},
    {"kind", GetKind, nullptr, "the dictionary's word for the field's kind", nullptr},
    {"member", GetMember, nullptr, "the class of the sub-message or of the list's elements, or None", nullptr},
    {"__objclass__", GetOwner, nullptr, "the class whose field this is", nullptr},
    {"__doc__", GetDoc, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

} // namespace

bool ToInt(PyObject *value, int *out, const char *owner, const char *label) noexcept {
    PyObject *index;
    if (PyLong_Check(value)) {
        index = Py_NewRef(value);
    } else if (PyIndex_Check(value)) {
        index = PyNumber_Index(value);
        if (!index) return false;
    } else {
        PyErr_Format(PyExc_TypeError, "%s.%s takes int values, not %s", owner, label, Py_TYPE(value)->tp_name);
        return false;
    }
    int overflow = 0;
    const long x = PyLong_AsLongAndOverflow(index, &overflow);
    if (x == -1 && PyErr_Occurred()) {
        Py_DECREF(index);
        return false;
    }
    if (overflow || x < INT_MIN || x > INT_MAX) {
        PyErr_Format(PyExc_OverflowError, "%s.%s takes int values from %d to %d, not %R", owner, label, INT_MIN,
                     INT_MAX, index);
        Py_DECREF(index);
        return false;
    }
    Py_DECREF(index);
    *out = static_cast<int>(x);
    return true;
}

bool ToDouble(PyObject *value, double *out, const char *owner, const char *label) noexcept {
    if (PyFloat_CheckExact(value)) {
        *out = PyFloat_AS_DOUBLE(value);
        return true;
    }
    const PyNumberMethods *number = Py_TYPE(value)->tp_as_number;
    if (!number || (!number->nb_float && !number->nb_index)) {
        PyErr_Format(PyExc_TypeError, "%s.%s takes float values, not %s", owner, label, Py_TYPE(value)->tp_name);
        return false;
    }
    // An int too large for a double raises OverflowError here.
    const double x = PyFloat_AsDouble(value);
    if (x == -1.0 && PyErr_Occurred()) return false;
    *out = x;
    return true;
}

bool ReadyFieldType(PyObject *module) noexcept {
    PyType_Slot slots[] = {{Py_tp_descr_get, reinterpret_cast<void *>(&FieldGet)},
                           {Py_tp_descr_set, reinterpret_cast<void *>(&FieldSet)},
                           {Py_tp_repr, reinterpret_cast<void *>(&FieldRepr)},
                           {Py_tp_dealloc, reinterpret_cast<void *>(&FieldDealloc)},
                           {Py_tp_getset, kFieldGetSets},
                           {0, nullptr}};
    // Made only with their classes: a field made in Python would describe
    // nothing.
    PyType_Spec spec = {"msglib.Field", sizeof(FieldObject), 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                        slots};
    g_fieldType = reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&spec));
    return g_fieldType && PyModule_AddObjectRef(module, "Field", reinterpret_cast<PyObject *>(g_fieldType)) == 0;
}

PyObject *NewField(PyTypeObject *owner, const MsgClassInfo &info, int index) noexcept {
    const MsgField &field = info.fields[index];
    PyTypeObject *member = nullptr;
    if (field.member) {
        member = TypeOfClass(*field.member);
        if (!member) {
            PyErr_Format(PyExc_SystemError, "the member class %s of %s.%s is not in the catalogue", field.member->name,
                         info.name, info.labels[index]);
            return nullptr;
        }
    }
    auto *f = reinterpret_cast<FieldObject *>(g_fieldType->tp_alloc(g_fieldType, 0));
    if (!f) return nullptr;
    f->owner = owner;
    f->ref = FieldRef{&info, index, member};
    f->offset = field.offset;
    f->kind = field.kind;
    return reinterpret_cast<PyObject *>(f);
}

bool IsField(PyObject *o) noexcept { return Py_TYPE(o) == g_fieldType; }

int SetField(PyObject *descriptor, PyObject *self, PyObject *value) noexcept {
    return FieldSet(descriptor, self, value);
}

} // namespace msgpy
