// The field descriptors: one object per field of a class, under the field's
// label in the class, that reads and writes that field of a message object.
// They are the module's hot path, written against the C API: reading or
// setting a double of a root is a class check, the catalogue's dispatch on
// the member's type (MsgVisitField, MsgWithMemberType) and the value's
// conversion; each member type has its overloads here.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "MsgPyObjects.h"

namespace msgpy {
namespace {

struct FieldObject {
    PyObject_HEAD
        // The classes live as long as the module, which keeps them.
        PyTypeObject *owner; // the class whose field this is
    FieldRef ref;
    MsgField field; // a copy of the row, read on every access
};

PyTypeObject *g_fieldType = nullptr;

FieldObject *AsField(PyObject *o) { return reinterpret_cast<FieldObject *>(o); }

// The C text of a string, which ends at its first zero byte.
std::size_t CTextSize(const CString &text) { return strnlen(text.ToStr(), static_cast<std::size_t>(text.GetSize())); }

// The error of a field used on an object of another class: out of line, as
// its text costs every read and write some instructions inline (measured).
[[gnu::cold, gnu::noinline]] bool DoesNotApply(FieldObject *f, PyObject *object) {
    const char *name = IsMessage(object) ? ClassOf(object).name : Py_TYPE(object)->tp_name;
    PyErr_Format(PyExc_TypeError, "the field %s of %s objects does not apply to %s %s object", f->ref.label(),
                 f->ref.owner->name, Article(name), name);
    return false;
}

// Whether the field is one of the class of the object's C++ object, which
// the object keeps: a class made in Python from two message classes has the
// fields of both, and Python lets a program change an object's class.
bool Applies(FieldObject *f, PyObject *object) {
    // An object of the field's own class needs no walk up its bases.
    if ((Py_TYPE(object) == f->owner || IsMessage(object)) &&
        reinterpret_cast<MessageObject *>(object)->info == f->ref.owner)
        return true;
    return DoesNotApply(f, object);
}

// Where an assigned value goes: the field of the object itself.
ValuePlace PlaceOf(FieldObject *f) { return ValuePlace{f->ref.owner->name, f->ref.label(), -1, false}; }

// Reading: the value of a member, or a view of a list or sub-message.
struct Reader {
    FieldObject *f;
    MessageObject *self;

    PyObject *operator()(const CInt &v) const { return v.isSet ? PyLong_FromLong(v.value) : Py_NewRef(Py_None); }
    PyObject *operator()(const CDbl &v) const { return v.isSet ? PyFloat_FromDouble(v.value) : Py_NewRef(Py_None); }
    PyObject *operator()(const CBool &v) const { return v.isSet ? PyBool_FromLong(v.value) : Py_NewRef(Py_None); }
    PyObject *operator()(const CString &v) const {
        const std::size_t size = CTextSize(v);
        return size > 0 ? TextToStr(v.ToStr(), size) : Py_NewRef(Py_None);
    }
    PyObject *operator()(const CDate &v) const {
        return v.isSet ? TextToStr(v.text.ToStr(), CTextSize(v.text)) : Py_NewRef(Py_None);
    }
    template <class T>
    PyObject *operator()(const CValueArray<T> &) const {
        return NewValueListView(reinterpret_cast<PyObject *>(self), f->ref);
    }
    PyObject *operator()(const CMsgBase &) const {
        return NewMemberView(self, f->field.offset, f->ref.member, *f->field.member);
    }
    PyObject *operator()(const CMsgPtrArray &) const {
        return NewMessageListView(reinterpret_cast<PyObject *>(self), f->ref);
    }
};

PyObject *FieldGet(PyObject *descriptor, PyObject *object, PyObject *) {
    FieldObject *f = AsField(descriptor);
    if (!object) return Py_NewRef(descriptor);
    if (!Applies(f, object)) return nullptr;
    auto *self = reinterpret_cast<MessageObject *>(object);
    const CMsgBase *target = Resolve(self);
    if (!target) return nullptr;
    return MsgVisitField(*target, f->field, Reader{f, self});
}

// Sets a text or date field from a str.
void Put(CString &storage, const char *text, Py_ssize_t size, bool *done) {
    *done = storage.Assign(text, static_cast<int>(size));
}
void Put(CDate &date, const char *text, Py_ssize_t size, bool *done) {
    *done = date.text.Assign(text, static_cast<int>(size));
    if (*done) date.isSet = true;
}

template <class Text>
int SetText(FieldObject *f, MessageObject *self, PyObject *value) {
    const char *text;
    Py_ssize_t size;
    PyObject *keeper;
    if (!StrToText(value, &text, &size, &keeper, PlaceOf(f))) return -1;
    int result = -1;
    if (CMsgBase *target = Resolve(self)) {
        bool done = false;
        Put(MsgFieldOf<Text>(*target, f->field), text, size, &done);
        if (done)
            result = 0;
        else
            PyErr_NoMemory();
    }
    Py_XDECREF(keeper);
    return result;
}

// Stores a converted integer, double or boolean, or unsets the field.
template <class Value, class Raw>
int Store(FieldObject *f, MessageObject *self, bool unset, Raw x) {
    CMsgBase *target = Resolve(self);
    if (!target) return -1;
    Value &v = MsgFieldOf<Value>(*target, f->field);
    unset ? v.Clear() : void(v = x);
    return 0;
}

// Assignment, one overload per member type. The value is converted before
// the object is resolved: a conversion may run Python code (__index__, an
// iterator) that changes the lists on the way to the field.
int Set(MsgMemberType<CInt>, FieldObject *f, MessageObject *self, PyObject *value, bool unset) {
    int x = 0;
    if (!unset && !ToInt(value, &x, PlaceOf(f))) return -1;
    return Store<CInt>(f, self, unset, x);
}
int Set(MsgMemberType<CDbl>, FieldObject *f, MessageObject *self, PyObject *value, bool unset) {
    double x = 0;
    if (!unset && !ToDouble(value, &x, PlaceOf(f))) return -1;
    return Store<CDbl>(f, self, unset, x);
}
int Set(MsgMemberType<CBool>, FieldObject *f, MessageObject *self, PyObject *value, bool unset) {
    bool x = false;
    if (!unset && !ToBool(value, &x, PlaceOf(f))) return -1;
    return Store<CBool>(f, self, unset, x);
}
int Set(MsgMemberType<CString>, FieldObject *f, MessageObject *self, PyObject *value, bool unset) {
    if (!unset) return SetText<CString>(f, self, value);
    CMsgBase *target = Resolve(self);
    if (!target) return -1;
    MsgFieldOf<CString>(*target, f->field) = CString();
    return 0;
}
int Set(MsgMemberType<CDate>, FieldObject *f, MessageObject *self, PyObject *value, bool unset) {
    if (!unset) return SetText<CDate>(f, self, value);
    CMsgBase *target = Resolve(self);
    if (!target) return -1;
    MsgFieldOf<CDate>(*target, f->field).Clear();
    return 0;
}
template <class T>
int Set(MsgMemberType<CValueArray<T>>, FieldObject *f, MessageObject *self, PyObject *value, bool) {
    return AssignValues(self, f->ref, value);
}
int Set(MsgMemberType<CMsgBase>, FieldObject *f, MessageObject *self, PyObject *value, bool) {
    return AssignMessage(self, f->ref, value);
}
int Set(MsgMemberType<CMsgPtrArray>, FieldObject *f, MessageObject *self, PyObject *value, bool) {
    return AssignMessages(self, f->ref, value);
}

int FieldSet(PyObject *descriptor, PyObject *object, PyObject *value) {
    FieldObject *f = AsField(descriptor);
    if (!Applies(f, object)) return -1;
    auto *self = reinterpret_cast<MessageObject *>(object);
    if (!value) value = Py_None; // del unsets, as None does
    const bool unset = value == Py_None;
    return MsgWithMemberType(f->field.kind, [&](auto type) { return Set(type, f, self, value, unset); });
}

PyObject *FieldRepr(PyObject *descriptor) {
    FieldObject *f = AsField(descriptor);
    return PyUnicode_FromFormat("<field %s.%s: %s, tag %d>", f->ref.owner->name, f->ref.label(),
                                MsgKindName(f->field.kind), f->ref.field().tag);
}

void FieldDealloc(PyObject *o) {
    PyTypeObject *type = Py_TYPE(o);
    type->tp_free(o);
    Py_DECREF(type);
}

PyObject *GetLabel(PyObject *o, void *) { return PyUnicode_FromString(AsField(o)->ref.label()); }
PyObject *GetTag(PyObject *o, void *) { return PyLong_FromLong(AsField(o)->ref.field().tag); }
PyObject *GetKind(PyObject *o, void *) { return PyUnicode_FromString(MsgKindName(AsField(o)->field.kind)); }
PyObject *GetOwner(PyObject *o, void *) { return Py_NewRef(reinterpret_cast<PyObject *>(AsField(o)->owner)); }
PyObject *GetMember(PyObject *o, void *) {
    PyTypeObject *member = AsField(o)->ref.member;
    return Py_NewRef(member ? reinterpret_cast<PyObject *>(member) : Py_None);
}

// What help() shows for the field: the Python value of each member type.
const char *Shown(MsgMemberType<CInt>) { return "int or None"; }
const char *Shown(MsgMemberType<CDbl>) { return "float or None"; }
const char *Shown(MsgMemberType<CString>) { return "str or None (the empty text reads None)"; }
const char *Shown(MsgMemberType<CDate>) { return "str or None"; }
const char *Shown(MsgMemberType<CBool>) { return "bool or None"; }
const char *Shown(MsgMemberType<CIntArray>) { return "an IntList, a list of ints"; }
const char *Shown(MsgMemberType<CDblArray>) { return "a DoubleList, a list of floats"; }
const char *Shown(MsgMemberType<CMsgBase>) { return "a %s, part of this object"; }
const char *Shown(MsgMemberType<CMsgPtrArray>) { return "a MessageList of %s"; }

PyObject *GetDoc(PyObject *o, void *) {
    FieldObject *f = AsField(o);
    const char *shown = MsgWithMemberType(f->field.kind, [](auto type) { return Shown(type); });
    const std::string text = std::string("%s, tag %d: ") + shown;
    return PyUnicode_FromFormat(text.c_str(), MsgKindName(f->field.kind), f->field.tag,
                                f->field.member ? f->field.member->name : "");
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

bool RefuseValue(const ValuePlace &place, PyObject *type, const std::string &problem) noexcept {
    try {
        std::string path = place.pathOf ? place.pathOf(place.context) : std::string(place.path);
        if (place.index >= 0) path += "[" + std::to_string(place.index) + "]";
        std::string text = std::string(place.root) + ": " + problem;
        if (!path.empty()) text += " at " + path;
        if (place.dict)
            RaiseError(kMsgJsonBadDocument, text.c_str(), path.c_str());
        else
            PyErr_SetString(type, text.c_str());
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
    }
    return false;
}

bool RefuseRaised(const ValuePlace &place, const std::string &problem) noexcept {
    if (!place.dict || !PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError))
        return false;
    PyObject *type, *cause, *traceback;
    PyErr_Fetch(&type, &cause, &traceback);
    PyErr_NormalizeException(&type, &cause, &traceback);
    if (traceback) PyException_SetTraceback(cause, traceback);
    const char *name = reinterpret_cast<PyTypeObject *>(type)->tp_name;
    const char *dot = std::strrchr(name, '.');
    try {
        RefuseValue(place, PyExc_TypeError, problem + " raised " + (dot ? dot + 1 : name));
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
    }
    PyObject *errorType, *error, *errorTraceback;
    PyErr_Fetch(&errorType, &error, &errorTraceback);
    PyErr_NormalizeException(&errorType, &error, &errorTraceback);
    if (error) {
        PyException_SetCause(error, Py_NewRef(cause)); // and __suppress_context__
        PyException_SetContext(error, Py_NewRef(cause));
    }
    PyErr_Restore(errorType, error, errorTraceback);
    Py_XDECREF(type);
    Py_XDECREF(cause);
    Py_XDECREF(traceback);
    return false;
}

bool RefuseKeyRaised(const ValuePlace &place, PyObject *key) noexcept {
    // Showing the key calls into Python, which wants no error set meanwhile.
    PyObject *type, *error, *traceback;
    PyErr_Fetch(&type, &error, &traceback);
    std::string shown;
    if (!ShowStr(key, &shown)) { // MemoryError instead
        Py_XDECREF(type);
        Py_XDECREF(error);
        Py_XDECREF(traceback);
        return false;
    }
    PyErr_Restore(type, error, traceback);
    return RefuseRaised(place, "the key \"" + shown + "\" is " + Named(key) + " whose __hash__ or __eq__");
}

const char *Article(const char *word) noexcept { return word[0] && std::strchr("aeiouAEIOU", word[0]) ? "an" : "a"; }

std::string Named(PyObject *value) {
    const char *name = IsMessage(value) ? ClassOf(value).name : Py_TYPE(value)->tp_name;
    return std::string(Article(name)) + " " + name;
}

namespace {

// The scalars of numpy that no int, float or bool is: numpy.bool_ (numpy 2
// names it numpy.bool), numpy.float32 and numpy.float16. They are told by
// the name of their C type (numpy's are static types, which no Python code
// makes), never by numpy's module: looking numpy up runs importlib's code
// while numpy is half imported in another thread, or when something else
// stands in sys.modules for it, and that code may free the value read. A
// class made from one in Python counts as it, read through its slots.
enum class NumpyScalar { kNone, kBool, kFloat };

NumpyScalar NumpyScalarOf(PyObject *value, PyTypeObject **numpyType) noexcept {
    PyTypeObject *type = Py_TYPE(value);
    while (type && (type->tp_flags & Py_TPFLAGS_HEAPTYPE)) type = type->tp_base;
    if (!type || std::strncmp(type->tp_name, "numpy.", 6) != 0) return NumpyScalar::kNone;
    const char *name = type->tp_name + 6;
    *numpyType = type;
    if (std::strcmp(name, "bool_") == 0 || std::strcmp(name, "bool") == 0) return NumpyScalar::kBool;
    if (std::strcmp(name, "float32") == 0 || std::strcmp(name, "float16") == 0) return NumpyScalar::kFloat;
    return NumpyScalar::kNone;
}

// A numpy.bool_'s truth, read from its own slot.
bool NumpyTruth(PyObject *value, PyTypeObject *numpyType) noexcept {
    const PyNumberMethods *number = numpyType->tp_as_number;
    return number && number->nb_bool && number->nb_bool(value) == 1;
}

// A numpy.float32's or numpy.float16's value, from its own slot (numpy's C,
// which runs no Python code); false with an error set.
bool NumpyDouble(PyObject *value, PyTypeObject *numpyType, double *out) noexcept {
    const PyNumberMethods *number = numpyType->tp_as_number;
    PyObject *x = number && number->nb_float ? number->nb_float(value) : nullptr;
    if (!x) {
        if (!PyErr_Occurred()) PyErr_Format(PyExc_SystemError, "%s has no float value", numpyType->tp_name);
        return false;
    }
    *out = PyFloat_AsDouble(x);
    Py_DECREF(x);
    return !(*out == -1.0 && PyErr_Occurred());
}

// A float given to an integer, named as Python names it, not in JSON's words
// (a number with a fraction or exponent): a pandas column with a gap is
// float64, 1.0 and NaN. numpyType is a numpy.float32's or numpy.float16's
// type, null for a float.
bool RefuseFloat(PyObject *value, PyTypeObject *numpyType, const ValuePlace &place) noexcept {
    double x = 0;
    if (!numpyType)
        x = PyFloat_AS_DOUBLE(value);
    else if (!NumpyDouble(value, numpyType, &x))
        return false;
    const char *found = std::isnan(x) ? "NaN" : std::isinf(x) ? "an infinity" : "a float";
    return RefuseValue(place, PyExc_TypeError, std::string("expected an integer, found ") + found);
}

} // namespace

std::string Found(PyObject *value) {
    if (value == Py_None) return "null";
    PyTypeObject *numpyType = nullptr;
    const NumpyScalar scalar = NumpyScalarOf(value, &numpyType);
    if (PyBool_Check(value) || scalar == NumpyScalar::kBool) return "a boolean";
    if (PyLong_Check(value) || PyFloat_Check(value) || scalar == NumpyScalar::kFloat || PyIndex_Check(value))
        return "a number";
    if (PyUnicode_Check(value)) return "a string";
    if (PyDict_Check(value)) return "an object";
    if (PyList_Check(value) || PyTuple_Check(value)) return "an array";
    return Named(value);
}

bool ToIntSlowly(PyObject *value, int *out, const ValuePlace &place) noexcept {
    PyObject *index;
    PyTypeObject *numpyType = nullptr;
    NumpyScalar scalar = NumpyScalar::kNone;
    if (PyLong_Check(value)) {
        if (place.dict && PyBool_Check(value))
            return RefuseValue(place, PyExc_TypeError, "expected an integer, found a boolean");
        index = Py_NewRef(value);
    } else if (PyFloat_Check(value) || (scalar = NumpyScalarOf(value, &numpyType)) == NumpyScalar::kFloat) {
        return RefuseFloat(value, numpyType, place);
    } else if (scalar == NumpyScalar::kBool) {
        if (place.dict) return RefuseValue(place, PyExc_TypeError, "expected an integer, found a boolean");
        *out = NumpyTruth(value, numpyType) ? 1 : 0;
        return true;
    } else if (PyIndex_Check(value)) {
        index = PyNumber_Index(value);
        if (!index) return RefuseRaised(place, "expected an integer, found " + Named(value) + " whose __index__");
    } else {
        return RefuseValue(place, PyExc_TypeError, "expected an integer, found " + Found(value));
    }
    int overflow = 0;
    const long x = PyLong_AsLongAndOverflow(index, &overflow);
    Py_DECREF(index);
    if (x == -1 && PyErr_Occurred()) return false;
    if (overflow || x < INT_MIN || x > INT_MAX)
        return RefuseValue(place, PyExc_OverflowError, "the integer is outside the int range");
    *out = static_cast<int>(x);
    return true;
}

bool ToDoubleSlowly(PyObject *value, double *out, const ValuePlace &place) noexcept {
    if (PyFloat_Check(value)) { // numpy.float64 is a float too
        *out = PyFloat_AS_DOUBLE(value);
        return true;
    }
    if (place.dict && PyBool_Check(value))
        return RefuseValue(place, PyExc_TypeError, "expected a number, found a boolean");
    PyTypeObject *numpyType = nullptr;
    switch (NumpyScalarOf(value, &numpyType)) {
    case NumpyScalar::kBool:
        if (place.dict) return RefuseValue(place, PyExc_TypeError, "expected a number, found a boolean");
        *out = NumpyTruth(value, numpyType) ? 1.0 : 0.0;
        return true;
    case NumpyScalar::kFloat: return NumpyDouble(value, numpyType, out);
    case NumpyScalar::kNone: break;
    }
    if (place.dict && PyUnicode_Check(value)) {
        // The three doubles that JSON has no number for.
        if (PyUnicode_CompareWithASCIIString(value, "NaN") == 0) {
            *out = std::nan("");
            return true;
        }
        if (PyUnicode_CompareWithASCIIString(value, "Infinity") == 0) {
            *out = HUGE_VAL;
            return true;
        }
        if (PyUnicode_CompareWithASCIIString(value, "-Infinity") == 0) {
            *out = -HUGE_VAL;
            return true;
        }
        // Any other text is shown, as an unknown key is: "nan" or "inf"
        // reads as a number to the eye, and is none here.
        std::string shown;
        if (!ShowStr(value, &shown)) return false;
        return RefuseValue(place, PyExc_TypeError,
                           "expected a number, or \"NaN\", \"Infinity\" or \"-Infinity\", found the string \"" + shown +
                               "\"");
    }
    // An int, or what stands for one (numpy's integers): not whatever has
    // __float__, such as Decimal, Fraction or numpy.longdouble, whose value a
    // double would round.
    if (!PyIndex_Check(value)) return RefuseValue(place, PyExc_TypeError, "expected a number, found " + Found(value));
    PyObject *index = PyNumber_Index(value);
    if (!index) return RefuseRaised(place, "expected a number, found " + Named(value) + " whose __index__");
    const double x = PyLong_AsDouble(index);
    Py_DECREF(index);
    if (x == -1.0 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return false;
        PyErr_Clear();
        return RefuseValue(place, PyExc_OverflowError, "the number is too large for a double");
    }
    *out = x;
    return true;
}

bool ToBool(PyObject *value, bool *out, const ValuePlace &place) noexcept {
    if (PyBool_Check(value)) {
        *out = value == Py_True;
        return true;
    }
    PyTypeObject *numpyType = nullptr;
    if (NumpyScalarOf(value, &numpyType) == NumpyScalar::kBool) {
        *out = NumpyTruth(value, numpyType);
        return true;
    }
    return RefuseValue(place, PyExc_TypeError, "expected true or false, found " + Found(value));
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
    f->field = field;
    return reinterpret_cast<PyObject *>(f);
}

bool IsField(PyObject *o) noexcept { return Py_TYPE(o) == g_fieldType; }

int SetField(PyObject *descriptor, PyObject *self, PyObject *value) noexcept {
    return FieldSet(descriptor, self, value);
}

} // namespace msgpy
