// The Python objects of the module msglib. A message object is a root, which
// owns its C++ object, or a view of a sub-message somewhere inside a root: the
// view keeps its root alive and holds the way down to its sub-message (field
// offsets and element indices), which it walks again on every access. So a
// view of an element of a list that has since shrunk finds no element and
// raises IndexError; it never keeps a pointer into the root's storage.
//
// A view of an element never shows another element: each list that has lost,
// gained in its middle or reordered elements since the view was made (a
// generation per list, kept by the root) makes the view raise IndexError,
// even once the list holds as many elements again. Appending and editing in
// place keep the views valid.
#pragma once

#include <pybind11/pybind11.h>

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "MsgCatalog.h"
#include "MsgCatalogAccess.h"
#include "MsgFields.h"
#include "MsgJson.h"

// The module's pybind11 internals are its own, not those that other modules
// of this pybind11 share (python/CMakeLists.txt): a file built without the
// name would take the shared ones.
static_assert(std::string_view(PYBIND11_INTERNALS_KIND) == "_msglib",
              "the module is built with PYBIND11_INTERNALS_KIND=\"_msglib\"");

namespace msgpy {

struct FieldRef;

// One step down through a sub-message array: the array member at arrayOffset
// in the object reached so far, and the index of the element to go on from.
struct ElementStep {
    std::uint32_t arrayOffset;
    int index;
    const char *label;  // the array's label, for the error text
    std::uint64_t made; // the stamp when the view was made (Stamp())
};

// The arrays of a root whose elements were removed, inserted or reordered,
// each with the stamp of its last such change.
using Generations = std::unordered_map<const void *, std::uint64_t>;

struct MessageObject {
    PyObject_HEAD CMsgBase *object; // a root's own object, deleted with it; null in a view
    MessageObject *root;            // a view's root, a strong reference; null in a root
    ElementStep *steps;             // a view's steps through array elements (PyMem), stepCount of them,
    int stepCount;
    std::uint32_t offset; // then the sub-message's offset in the object they reach
    // The class of the C++ object, fixed when the Python object is made: the
    // fields check it, not the Python class, which Python lets a program
    // change (__class__, __bases__).
    const MsgClassInfo *info;
    Generations *generations; // a root's, made at its first such change; null until then
    std::uint64_t allChanged; // a root's: views made before this stamp are gone (when memory ran out)
};

// The stamp of views made now; every change that removes, inserts or
// reorders elements takes a new one.
std::uint64_t Stamp() noexcept;
// Records such a change of the array (anywhere inside root's object).
void ElementsChanged(MessageObject *root, const CMsgPtrArray &array) noexcept;
// Records such a change of every array of the object (of class info) that
// is reached through sub-messages only: its contents are replaced.
void ContentsReplaced(MessageObject *root, CMsgBase &object, const MsgClassInfo &info) noexcept;
inline MessageObject *RootOf(MessageObject *self) noexcept { return self->root ? self->root : self; }

// The element a step leads to, or null with IndexError set when the array
// no longer holds it, or has changed since the step was taken.
CMsgBase *StepInto(MessageObject *root, char *object, const ElementStep &step) noexcept;

// The C++ object that a message object stands for, found from its root now;
// null with IndexError set when an element on the way is gone. A pointer
// stays good only until Python code can run: resolve again after converting
// a value, or after making a Python object that the collector tracks.
inline CMsgBase *Resolve(MessageObject *self) noexcept {
    if (!self->root) return self->object;
    char *at = reinterpret_cast<char *>(self->root->object);
    for (int i = 0; i < self->stepCount; ++i) {
        at = reinterpret_cast<char *>(StepInto(self->root, at, self->steps[i]));
        if (!at) return nullptr;
    }
    return reinterpret_cast<CMsgBase *>(at + self->offset);
}

// The member of a resolved object at offset.
template <class T>
T &MemberAt(CMsgBase *object, std::uint32_t offset) noexcept {
    return *reinterpret_cast<T *>(reinterpret_cast<char *>(object) + offset);
}

// Whether Python is finalizing: no thread but the one that finalizes takes
// the GIL again (MsgPyThreadExit.cpp). Needs no GIL.
bool PythonIsFinalizing() noexcept;

// msglib.Message, the base of every message class.
PyTypeObject *MessageType() noexcept;
inline bool IsMessage(PyObject *o) noexcept { return PyObject_TypeCheck(o, MessageType()); }

// The Python class of a class of the catalogue, and the reverse (a subclass
// made in Python answers for the catalogue class it derives from); null when
// there is none.
PyTypeObject *TypeOfClass(const MsgClassInfo &info) noexcept;
const MsgClassInfo *ClassOfType(PyTypeObject *type) noexcept;

// Makes the module's Python class for every class of the catalogue and adds
// them to the module; false with a Python error set.
bool AddMessageClasses(PyObject *module) noexcept;
// The classes in the catalogue's order (by name).
PyObject *ClassList() noexcept;

// A new root of the type that owns object, of class info, which is deleted
// if that fails.
PyObject *NewRoot(PyTypeObject *type, CMsgBase *object, const MsgClassInfo &info) noexcept;
// The class of a message object's C++ object.
inline const MsgClassInfo &ClassOf(PyObject *message) noexcept {
    return *reinterpret_cast<MessageObject *>(message)->info;
}
// Whether o is a message object of class info.
inline bool IsMessageOf(PyObject *o, const MsgClassInfo &info) noexcept {
    return IsMessage(o) && reinterpret_cast<MessageObject *>(o)->info == &info;
}
// A view of the sub-message at offset inside what parent stands for.
PyObject *NewMemberView(MessageObject *parent, std::uint32_t offset, PyTypeObject *type,
                        const MsgClassInfo &info) noexcept;
// A view of the element at index of the array at arrayOffset inside what
// parent stands for.
PyObject *NewElementView(MessageObject *parent, std::uint32_t arrayOffset, const char *label, int index,
                         PyTypeObject *type, const MsgClassInfo &info) noexcept;

// Copies source into target, two objects of class info, deeply; false with
// MemoryError set when memory runs out.
bool CopyInto(CMsgBase &target, CMsgBase &source, const MsgClassInfo &info) noexcept;

// Where a value goes, for the text of one that its field does not take:
// "<root>: <problem> at <path>", the path from the object that the caller
// passed (mOptStd.dStrike, maUnderSpecB[2].dBasePrice), so that assignment,
// keywords, dicts and lists say the same. A value read from a dict (the JSON
// mapping) raises msglib.Error with that path; an assigned one TypeError,
// OverflowError or ValueError with the same text.
struct ValuePlace {
    const char *root; // the class of the object that the caller passed
    const char *path; // the way from it to the field
    Py_ssize_t index; // the element of a list, shown as [index]; -1 for none
    bool dict;        // read from a dict (see the conversions)
    // Or the way made only when it is shown, by pathOf(context).
    std::string (*pathOf)(const void *context) = nullptr;
    const void *context = nullptr;
};
// Raises the error of a value that place does not take: type (TypeError,
// OverflowError, ValueError) for an assigned value; false.
bool RefuseValue(const ValuePlace &place, PyObject *type, const std::string &problem) noexcept;
// For the error that a value's own code raised just now (its __index__, its
// iteration): in a dict, msglib.Error with the path and the text
// "<problem> raised <the error's class>", chained to that error as
// `raise ... from` chains it; an assigned value's error, MemoryError and
// what is no Exception (KeyboardInterrupt) as they are. False.
bool RefuseRaised(const ValuePlace &place, const std::string &problem) noexcept;
// For the error that a key's own __hash__ or __eq__ raised just now, as it
// was looked up: as RefuseRaised, the key shown in the text; the place is
// the dict's.
bool RefuseKeyRaised(const ValuePlace &place, PyObject *key) noexcept;
// What a value is, in the words of from_json's texts ("a string", "null").
std::string Found(PyObject *value);
// The value's class with its article: "a numpy.ndarray", "an object".
std::string Named(PyObject *value);
// "an" before a word that begins with a vowel, "a" before others.
const char *Article(const char *word) noexcept;

// The conversions of one value that every road shares. Integers take an int,
// or what has __index__ (numpy's integers), in the C int range; doubles a
// float (numpy.float64 is one), numpy.float32 or numpy.float16, which a
// double holds exactly, or what an integer takes; booleans a bool or
// numpy.bool_. numpy.bool_ counts as bool does: a number when assigned, none
// in a dict, where JSON's true is no number; a double from a dict also takes
// "NaN", "Infinity" and "-Infinity", which JSON has no number for. None of
// them runs Python code for an int, a float, a bool, a str or numpy's
// scalars.
bool ToIntSlowly(PyObject *value, int *out, const ValuePlace &place) noexcept;
bool ToDoubleSlowly(PyObject *value, double *out, const ValuePlace &place) noexcept;
// An exact int or float inline, what else slowly.
inline bool ToInt(PyObject *value, int *out, const ValuePlace &place) noexcept {
    if (PyLong_CheckExact(value)) {
        int overflow = 0;
        const long x = PyLong_AsLongAndOverflow(value, &overflow);
        if (!overflow && x >= INT_MIN && x <= INT_MAX) {
            *out = static_cast<int>(x);
            return true;
        }
    }
    return ToIntSlowly(value, out, place);
}
inline bool ToDouble(PyObject *value, double *out, const ValuePlace &place) noexcept {
    if (PyFloat_CheckExact(value)) {
        *out = PyFloat_AS_DOUBLE(value);
        return true;
    }
    if (PyLong_CheckExact(value)) {
        const double x = PyLong_AsDouble(value);
        if (x != -1.0 || !PyErr_Occurred()) {
            *out = x;
            return true;
        }
        PyErr_Clear(); // too large: refused slowly
    }
    return ToDoubleSlowly(value, out, place);
}
bool ToBool(PyObject *value, bool *out, const ValuePlace &place) noexcept;

// Texts. A field holds a C text of bytes: it reads as str, decoded from UTF-8
// with bytes that are not UTF-8 as lone surrogates ("surrogateescape"), so a
// value read and written back keeps its bytes. A str is written encoded the
// same way; one holding "\0" is refused, as the text would end there.
PyObject *TextToStr(const char *text, std::size_t size) noexcept;
// The bytes of a str in *text and *size, which live as long as *keeper (a
// new reference, possibly null) or the str; false with an error set.
bool StrToText(PyObject *value, const char **text, Py_ssize_t *size, PyObject **keeper,
               const ValuePlace &place) noexcept;

// msglib.Error: raises it with a library code and text.
void SetErrorType(PyObject *type) noexcept;
void RaiseError(int code, const char *text, const char *path = nullptr) noexcept;
// The object's last-error text as msglib.Error.
void RaiseLastError(int code, CMsgBase &object) noexcept;
// Raises msglib.Error with the failure text of the JSON function that failed
// last on this thread (MsgJsonLastError), or MemoryError.
void RaiseJsonError(int code) noexcept;
// msglib.Error itself.
PyObject *ErrorType() noexcept;

// An unknown key's hint (MsgPyErrors.cpp): ' (did you mean "dStrike"?)' for
// the label of owner closest to the key (UTF-8 bytes, as read), as Python's
// difflib finds it, or "" when none is close. It runs no Python code.
std::string UnknownKeyHint(const MsgClassInfo &owner, const char *key, std::size_t size) noexcept;
// A str (a key, a text refused) as failure texts show it: str's own repr
// of its first 32 characters without the quotes ('é' shows as é, a control
// character as \x07), then "..." when there are more; false with an error
// set.
bool ShowStr(PyObject *value, std::string *shown) noexcept;
// The failure text of a read of JSON into object, of class root, that failed
// just now: the object's last-error text, with the hint when the read failed
// at an unknown key (msgjson::ForgetUnknownKey() before the read).
PyObject *ReadFailureText(CMsgBase &object, const MsgClassInfo &root) noexcept;
// Raises msglib.Error with that text, or MemoryError.
void RaiseReadError(int code, CMsgBase &object, const MsgClassInfo &root) noexcept;

// A class's labels as a tuple of str, and a dict from label to index; the
// module keeps them.
PyObject *LabelsOf(const MsgClassInfo &info) noexcept;
PyObject *LabelIndexOf(const MsgClassInfo &info) noexcept;

// Dicts, repr and presence (MsgPyValues.cpp). ObjectFromDict reads a dict
// (the JSON mapping) into a new object of class info that the caller owns;
// null with msglib.Error set, whose path says where from the object of class
// root that the caller passed, through prefix to the dict.
CMsgBase *ObjectFromDict(PyObject *dict, const MsgClassInfo &info, bool ignoreUnknown) noexcept;
CMsgBase *ObjectFromDict(PyObject *dict, const MsgClassInfo &info, bool ignoreUnknown, const MsgClassInfo &root,
                         const std::string &prefix) noexcept;
PyObject *ToDict(PyObject *self, PyObject *);
PyObject *MessageRepr(PyObject *o);
PyObject *MessageListRepr(const CMsgPtrArray &array, const MsgClassInfo &element) noexcept;
PyObject *Has(PyObject *self, PyObject *label);
PyObject *SetFields(PyObject *self, PyObject *);
PyObject *Clear(PyObject *self, PyObject *args);
// Assignment of a sub-message: a message of its class, a dict, or None.
int AssignMessage(MessageObject *self, const FieldRef &ref, PyObject *value) noexcept;
// The largest repr, in characters before its "...".
inline constexpr std::size_t kReprBound = 4000;

// The field descriptors (MsgPyFields.cpp).
bool ReadyFieldType(PyObject *module) noexcept;
PyObject *NewField(PyTypeObject *owner, const MsgClassInfo &info, int index) noexcept;
// Whether o is a field descriptor; its label.
bool IsField(PyObject *o) noexcept;
// Sets the field that descriptor describes on a message object, as
// assignment does.
int SetField(PyObject *descriptor, PyObject *self, PyObject *value) noexcept;

// A field of a class, as the descriptors and list views keep it.
struct FieldRef {
    const MsgClassInfo *owner;
    int index;
    PyTypeObject *member; // the class of the sub-message or of the elements, or null
    const MsgField &field() const noexcept { return owner->fields[index]; }
    const char *label() const noexcept { return owner->labels[index]; }
};

// The list views (MsgPyLists.cpp) of an integer or double list, or of a
// sub-message array, of a message object (root or view).
PyObject *NewValueListView(PyObject *message, const FieldRef &field) noexcept;
PyObject *NewMessageListView(PyObject *message, const FieldRef &field) noexcept;
// Assignment of a whole list: an iterable of values or messages, or None for
// none; -1 with an error set and the list unchanged.
int AssignValues(MessageObject *message, const FieldRef &field, PyObject *value) noexcept;
int AssignMessages(MessageObject *message, const FieldRef &field, PyObject *value) noexcept;
// The list classes, registered as virtual subclasses of mutableSequence
// (collections.abc.MutableSequence).
void AddListTypes(pybind11::module_ &module, pybind11::handle mutableSequence);
// Pickling (MsgPyPickle.cpp): msglib._unpickle and the __reduce__ of the
// messages and list views; false with a Python error set.
bool AddPickling(PyObject *module) noexcept;
// For copy.copy (memo None) and copy.deepcopy of an object of a Python
// subclass: its state (its __getstate__(), by default its __dict__ and
// __slots__) restored into made, a copy of its fields, which it returns
// (null with an error set, made released).
PyObject *CopyState(PyObject *self, PyObject *made, PyObject *memo) noexcept;

} // namespace msgpy
