// The Python module msglib: every class of the catalogue as a Python class,
// made when the module is imported, with JSON, dumps and copies.
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>

#include <climits>
#include <cstring>
#include <string>

#include "MsgPyObjects.h"

namespace py = pybind11;
using namespace msgpy;

namespace {

const char kModuleDoc[] = R"(The message classes of the pricing service's dictionary.

Every message class is a class of this module (msglib.M_EqStd), made from the
library's catalogue when the module is imported; msglib.classes() lists them
and msglib.new(name or number) makes an object of one. Fields are attributes
named by their labels:

  integer, double, boolean   int, float, bool; None when unset
  string, date               str; None when unset (a string is unset when empty)
  integers, doubles          IntList, DoubleList: mutable sequences that write through
  message                    the sub-message itself: a view that keeps its owner alive
  messages                   MessageList: a sequence of element views, with append()
                             and resize(n)

Assigning a value sets a field, None unsets it. Texts are UTF-8; bytes that
are not UTF-8 read as lone surrogates ("surrogateescape") and are written back
as the same bytes; a text cannot hold "\0". Every object has to_json(),
from_json(text) (a class method), dump(), ==, copy.copy and copy.deepcopy
(both deep) and repr(). A failure of the library raises msglib.Error, a
ValueError with the library's code and text.)";

// Defined in Python: an exception class with attributes.
const char kErrorSource[] = R"(
class Error(ValueError):
    """A failure that the library reports: code is its negative code, text its text."""

    def __init__(self, code, text):
        super().__init__(code, text)
        self.code = code
        self.text = text

    def __str__(self):
        return self.text
)";

PyObject *Classes(PyObject *, PyObject *) { return ClassList(); }

PyObject *New(PyObject *, PyObject *which) {
    const MsgClassInfo *info = nullptr;
    if (PyLong_Check(which) && !PyBool_Check(which)) {
        int overflow = 0;
        const long number = PyLong_AsLongAndOverflow(which, &overflow);
        if (!overflow && number >= INT_MIN && number <= INT_MAX) info = MsgFindClass(static_cast<int>(number));
    } else if (PyUnicode_Check(which)) {
        Py_ssize_t size;
        const char *name = PyUnicode_AsUTF8AndSize(which, &size);
        if (!name) return nullptr;
        if (std::strlen(name) == static_cast<std::size_t>(size)) info = MsgFindClass(name);
    } else {
        PyErr_Format(PyExc_TypeError, "new() takes a class name (str) or number (int), not %s",
                     Py_TYPE(which)->tp_name);
        return nullptr;
    }
    if (!info) {
        PyObject *shown = PyObject_Repr(which);
        if (!shown) return nullptr;
        const std::string text =
            std::string(PyUnicode_Check(which) ? "no message class is named " : "no message class has the number ") +
            PyUnicode_AsUTF8(shown);
        Py_DECREF(shown);
        RaiseError(kMsgJsonUnknownClass, text.c_str());
        return nullptr;
    }
    return PyObject_CallNoArgs(reinterpret_cast<PyObject *>(TypeOfClass(*info)));
}

PyMethodDef kFunctions[] = {
    {"classes", &Classes, METH_NOARGS, "classes()\n--\n\nEvery message class, in the order of their names."},
    {"new", &New, METH_O,
     "new(name_or_number, /)\n--\n\n"
     "A fresh object of the message class of that name (str) or number (int).\n"
     "Raises msglib.Error for an unknown class."},
    {nullptr, nullptr, 0, nullptr}};

} // namespace

PYBIND11_MODULE(msglib, module) {
    module.doc() = kModuleDoc;
    py::exec(kErrorSource, module.attr("__dict__"));
    SetErrorType(module.attr("Error").ptr());
    if (!ReadyFieldType(module.ptr()) || !AddMessageClasses(module.ptr())) throw py::error_already_set();
    AddListTypes(module);
    if (!AddPickling(module.ptr())) throw py::error_already_set();

    if (PyModule_AddFunctions(module.ptr(), kFunctions) < 0) throw py::error_already_set();
}
