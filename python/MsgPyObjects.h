// The Python objects of the module msglib. A message object is a root, which
// owns its C++ object, or a view of a sub-message somewhere inside a root: the
// view keeps its root alive and holds the way down to its sub-message (field
// offsets and element indices), which it walks again on every access. So a
// view of an element of a list that has since shrunk finds no element and
// raises IndexError; it never keeps a pointer into the root's storage.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>

#include "MsgCatalog.h"
#include "MsgCatalogAccess.h"
#include "MsgJson.h"

namespace msgpy {

// One step down through a sub-message array: the array member at arrayOffset
// in the object reached so far, and the index of the element to go on from.
struct ElementStep {
    std::uint32_t arrayOffset;
    int index;
    const char *label; // the array's label, for the error text
};

struct MessageObject {
    PyObject_HEAD CMsgBase *object; // a root's own object, deleted with it; null in a view
    MessageObject *root;            // a view's root, a strong reference; null in a root
    ElementStep *steps;             // a view's steps through array elements (PyMem), stepCount of them,
    int stepCount;
    std::uint32_t offset; // then the sub-message's offset in the object they reach
};

// The element a step leads to, or null with IndexError set when the array
// no longer holds it.
CMsgBase *StepInto(char *object, const ElementStep &step) noexcept;

// The C++ object that a message object stands for, found from its root now;
// null with IndexError set when an element on the way is gone. A pointer
// stays good only until Python code can run: resolve again after converting
// a value, or after making a Python object that the collector tracks.
inline CMsgBase *Resolve(MessageObject *self) noexcept {
    if (!self->root) return self->object;
    char *at = reinterpret_cast<char *>(self->root->object);
    for (int i = 0; i < self->stepCount; ++i) {
        at = reinterpret_cast<char *>(StepInto(at, self->steps[i]));
        if (!at) return nullptr;
    }
    return reinterpret_cast<CMsgBase *>(at + self->offset);
}

// The member of a resolved object at offset.
template <class T>
T &MemberAt(CMsgBase *object, std::uint32_t offset) noexcept {
    return *reinterpret_cast<T *>(reinterpret_cast<char *>(object) + offset);
}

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

// A new root of the type that owns object, which is deleted if that fails.
PyObject *NewRoot(PyTypeObject *type, CMsgBase *object) noexcept;
// A view of the sub-message at offset inside what parent stands for.
PyObject *NewMemberView(MessageObject *parent, std::uint32_t offset, PyTypeObject *type) noexcept;
// A view of the element at index of the array at arrayOffset inside what
// parent stands for.
PyObject *NewElementView(MessageObject *parent, std::uint32_t arrayOffset, const char *label, int index,
                         PyTypeObject *type) noexcept;

// Copies source into target, two objects of class info, deeply; false with
// MemoryError set when memory runs out.
bool CopyInto(CMsgBase &target, CMsgBase &source, const MsgClassInfo &info) noexcept;

// Texts. A field holds a C text of bytes: it reads as str, decoded from UTF-8
// with bytes that are not UTF-8 as lone surrogates ("surrogateescape"), so a
// value read and written back keeps its bytes. A str is written encoded the
// same way; one holding "\0" is refused with ValueError, as the text would
// end there.
PyObject *TextToStr(const char *text, std::size_t size) noexcept;
// The bytes of a str in *text and *size, which live as long as *keeper (a
// new reference, possibly null) or the str; false with an error set.
bool StrToText(PyObject *value, const char **text, Py_ssize_t *size, PyObject **keeper) noexcept;

// msglib.Error: raises it with a library code and text.
void SetErrorType(PyObject *type) noexcept;
void RaiseError(int code, const char *text) noexcept;
// The object's last-error text as msglib.Error.
void RaiseLastError(int code, CMsgBase &object) noexcept;
// Raises msglib.Error with the failure text of the JSON function that failed
// last on this thread (MsgJsonLastError), or MemoryError.
void RaiseJsonError(int code) noexcept;

// One value as a field or a list element takes it: false with TypeError or
// OverflowError set, whose text names the field (owner.label). Integers take
// an int (or what has __index__) in the C int range, doubles a float or an
// int.
bool ToInt(PyObject *value, int *out, const char *owner, const char *label) noexcept;
bool ToDouble(PyObject *value, double *out, const char *owner, const char *label) noexcept;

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
void AddListTypes(pybind11::module_ &module);

} // namespace msgpy
