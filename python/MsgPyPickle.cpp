// Pickling. A message object pickles as its class and its JSON text, compact
// and independent of the module's memory layout, so that it travels between
// processes (multiprocessing, concurrent.futures, Dask) and versions of the
// module that share the dictionary:
//   __reduce__() -> (msglib._unpickle, ("M_EqStd", b'{"mOptStd":{...}}'))
// A view (a sub-message, a list element) pickles as a copy: it unpickles as a
// root of its class. An object of a Python subclass names its class itself,
// which pickle stores by reference (so the subclass must be importable), and
// carries its state as Python's own classes do: what its __getstate__ gives
// (by default its __dict__ and __slots__), which pickle restores with its
// __setstate__, or as attributes. copy.copy and copy.deepcopy take the state
// along the same way.
//
// Unpickling makes message objects only: a name is looked up in the
// catalogue, a class must derive from a message class; anything else is
// refused, so a pickle cannot make _unpickle call or build anything else.
//
// The list views pickle as plain Python lists of their values, or of copies
// of their elements: a list view stands for a place inside a message, which a
// pickle cannot carry without the message. Without __reduce__ of their own,
// pickle's protocols 0 and 1 would build an instance of pybind11's base class
// for their state, which aborts the interpreter.
#include <climits>
#include <cstring>

#include "MsgJsonEngine.h"
#include "MsgPyObjects.h"

namespace py = pybind11;

namespace msgpy {
namespace {

// msglib._unpickle, _getstate and _copy, the module's for good.
PyObject *g_unpickle = nullptr;
PyObject *g_getstate = nullptr;
PyObject *g_copy = nullptr;

PyObject *Reduce(PyObject *self, PyObject *) {
    CMsgBase *object = Resolve(reinterpret_cast<MessageObject *>(self));
    if (!object) return nullptr;
    CStream out;
    const int code = MsgToJson(*object, &out, MsgJsonStyle::kCompact);
    if (code < 0) {
        RaiseJsonError(code); // writing leaves the object's own text as it was
        return nullptr;
    }
    PyTypeObject *type = Py_TYPE(self);
    const MsgClassInfo *info = ClassOfType(type);
    if (!info) {
        PyErr_Format(PyExc_TypeError, "cannot pickle %s %s object", Article(type->tp_name), type->tp_name);
        return nullptr;
    }
    PyObject *data = PyBytes_FromStringAndSize(out.GetData(), out.GetSize());
    if (!data) return nullptr;
    if (TypeOfClass(*info) == type) return Py_BuildValue("O(sN)", g_unpickle, info->name, data);

    // A Python subclass: its class by reference, and its state, which
    // pickle restores with its __setstate__ or as its __dict__ and __slots__.
    PyObject *state = PyObject_CallFunctionObjArgs(g_getstate, self, nullptr);
    if (!state) {
        Py_DECREF(data);
        return nullptr;
    }
    if (state == Py_None) {
        Py_DECREF(state);
        return Py_BuildValue("O(ON)", g_unpickle, type, data);
    }
    return Py_BuildValue("O(ON)N", g_unpickle, type, data, state);
}

// msglib._unpickle(class name or class, JSON bytes)
PyObject *Unpickle(PyObject *, PyObject *args) {
    PyObject *which, *data;
    if (!PyArg_ParseTuple(args, "OO:_unpickle", &which, &data)) return nullptr;
    PyTypeObject *type = nullptr;
    const MsgClassInfo *info = nullptr;
    if (PyUnicode_Check(which)) {
        Py_ssize_t size;
        const char *name = PyUnicode_AsUTF8AndSize(which, &size);
        if (!name) {
            PyErr_Clear();
            name = "";
        }
        if (std::strlen(name) == static_cast<std::size_t>(size)) info = MsgFindClass(name);
        if (!info) {
            PyObject *shown = PyObject_Repr(which);
            if (!shown) return nullptr;
            PyObject *text = PyUnicode_FromFormat("cannot unpickle: no message class is named %U", shown);
            Py_DECREF(shown);
            if (!text) return nullptr;
            const char *utf8 = PyUnicode_AsUTF8(text);
            if (!utf8) {
                PyErr_Clear();
                utf8 = "cannot unpickle: no message class has that name";
            }
            RaiseError(kMsgJsonUnknownClass, utf8);
            Py_DECREF(text);
            return nullptr;
        }
        type = TypeOfClass(*info);
    } else if (PyType_Check(which) && PyType_IsSubtype(reinterpret_cast<PyTypeObject *>(which), MessageType()) &&
               (info = ClassOfType(reinterpret_cast<PyTypeObject *>(which))) != nullptr) {
        type = reinterpret_cast<PyTypeObject *>(which);
    } else {
        PyErr_Format(PyExc_TypeError,
                     "msglib._unpickle makes message objects only: it takes a message class or its name, not %R",
                     which);
        return nullptr;
    }
    if (!PyBytes_Check(data)) {
        PyErr_Format(PyExc_TypeError, "msglib._unpickle takes the JSON text as bytes, not %s", Py_TYPE(data)->tp_name);
        return nullptr;
    }
    if (PyBytes_GET_SIZE(data) > INT_MAX) {
        PyErr_SetString(PyExc_ValueError, "msglib._unpickle takes a document of at most 2**31-1 bytes");
        return nullptr;
    }
    CMsgBase *object = MsgNew(info->number);
    if (!object) return PyErr_NoMemory();
    msgjson::ForgetUnknownKey();
    const int code = MsgFromJson(*object, PyBytes_AS_STRING(data), static_cast<int>(PyBytes_GET_SIZE(data)));
    if (code < 0) {
        RaiseReadError(code, *object, *info);
        delete object;
        return nullptr;
    }
    return NewRoot(type, object, *info);
}

PyMethodDef kReduce = {"__reduce__", &Reduce, METH_NOARGS,
                       "__reduce__($self, /)\n--\n\n"
                       "For pickle: the class and the object's JSON text. A view pickles as a copy."};

PyMethodDef kUnpickle[] = {{"_unpickle", &Unpickle, METH_VARARGS,
                            "_unpickle(cls, data, /)\n--\n\n"
                            "For pickle: a new object of the message class cls (a class or the name of one)\n"
                            "read from the JSON text data (bytes)."},
                           {nullptr, nullptr, 0, nullptr}};

// A list view's __reduce__: a plain list of its values or element views
// (which pickle as copies).
PyObject *ReduceList(PyObject *self, PyObject *) {
    PyObject *items = PySequence_List(self);
    if (!items) return nullptr;
    return Py_BuildValue("O(N)", reinterpret_cast<PyObject *>(&PyList_Type), items);
}

PyMethodDef kReduceList = {"__reduce__", &ReduceList, METH_NOARGS,
                           "__reduce__($self, /)\n--\n\n"
                           "For pickle: a list view pickles as a plain list of its values (of copies of its\n"
                           "elements), since the place it stands for cannot travel without its message."};

bool SetMethod(PyObject *type, PyMethodDef *def) {
    PyObject *method = PyDescr_NewMethod(reinterpret_cast<PyTypeObject *>(type), def);
    if (!method) return false;
    const int result = PyObject_SetAttrString(type, def->ml_name, method);
    Py_DECREF(method);
    return result == 0;
}

} // namespace

PyObject *CopyState(PyObject *self, PyObject *made, PyObject *memo) noexcept {
    PyObject *copied = PyObject_CallFunctionObjArgs(g_copy, self, made, memo, nullptr);
    Py_DECREF(made);
    return copied;
}

bool AddPickling(PyObject *module) noexcept {
    if (PyModule_AddFunctions(module, kUnpickle) < 0) return false;
    g_unpickle = PyObject_GetAttrString(module, "_unpickle");
    g_getstate = g_unpickle ? PyObject_GetAttrString(module, "_getstate") : nullptr;
    g_copy = g_getstate ? PyObject_GetAttrString(module, "_copy") : nullptr;
    if (!g_copy || !SetMethod(reinterpret_cast<PyObject *>(MessageType()), &kReduce)) return false;
    for (const char *name : {"IntList", "DoubleList", "MessageList"}) {
        PyObject *type = PyObject_GetAttrString(module, name);
        if (!type) return false;
        const bool done = PyType_Check(type) && SetMethod(type, &kReduceList);
        Py_DECREF(type);
        if (!done) {
            if (!PyErr_Occurred()) PyErr_Format(PyExc_SystemError, "msglib.%s is not a class", name);
            return false;
        }
    }
    return true;
}

} // namespace msgpy
