// The Python module msglib: every class of the catalogue as a Python class,
// made when the module is imported, with JSON, dumps and copies.
#include <pybind11/pybind11.h>

#include <pthread.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>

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
  messages                   MessageList: a mutable sequence of element views

Assigning a value sets a field, None unsets it; a sub-message also takes a
dict, a message list an iterable of messages or dicts. Texts are UTF-8; bytes
that are not UTF-8 read as lone surrogates ("surrogateescape") and are written
back as the same bytes; a text cannot hold "\0". Every object has to_json(),
from_json(text) and from_dict(d) (class methods), to_dict(), has(label),
set_fields(), clear(label=None), dump(), == and !=, copy.copy and
copy.deepcopy (both deep) and a repr() that reads back. A failure of the
library raises msglib.Error, a ValueError with the library's code and text,
and where a document or dict failed, its path, offset, line and column.

The module lives in the main interpreter only, and its classes are made
once per process: every import there gives a module object of its own that
holds them, and an import in a subinterpreter raises ImportError, before or
after the main interpreter's.)";

// Defined in Python: the exception class, with attributes, and the helpers
// of pickling and copying. They run in a namespace of their own, which the
// module keeps for the process: Python empties the dicts of modules as it
// ends, while __del__ methods may still raise msglib's errors. Raising one
// imports nothing, since Python refuses imports as it ends.
const char kHelperSource[] = R"PY(
class Error(ValueError):
    """A failure that the library reports: code is its negative code, text its text.

    A document or dict that does not read also gives path, the field's path
    (maUnderData[1].mVolData.dVolatility; '' for the document itself), and for
    a document offset (in bytes), line and column (from 1; a column counts
    characters in a str, bytes in bytes) and, for a str, char_offset, the
    offset in characters. Each is None where it does not apply.
    """

    def __init__(self, code, text, path=None, offset=None, line=None, column=None, char_offset=None):
        super().__init__(code, text)
        self.code = code
        self.text = text
        self.path = path
        self.offset = offset
        self.line = line
        self.column = column
        self.char_offset = char_offset

    def __str__(self):
        return self.text

    @classmethod
    def _in_document(cls, code, text, document):
        # The text ends " (byte N)", after " at PATH" where the failure has
        # a path.
        head, mark, offset = text.rpartition(" (byte ")
        if not mark or not offset.endswith(")") or not offset[:-1].isdecimal():
            return cls(code, text)
        offset = int(offset[:-1])
        before, mark, path = head.rpartition(" at ")
        if not mark or not path or any(c.isspace() for c in path):
            path = ""
        data = document.encode("utf-8", "surrogatepass") if isinstance(document, str) else bytes(document)
        before = data[:offset]
        line = before.count(b"\n") + 1
        start = before.rfind(b"\n") + 1
        if isinstance(document, str):
            char_offset = len(before.decode("utf-8", "replace"))
            column = len(before[start:].decode("utf-8", "replace")) + 1
        else:
            char_offset = None
            column = offset - start + 1
        return cls(code, text, path, offset, line, column, char_offset)


def _getstate(obj):
    """The state of an object of a Python subclass, as pickle and copy take it:
    its __getstate__(); before Python 3.11, which has no object.__getstate__,
    its __dict__ and __slots__ as that would give them."""
    if hasattr(type(obj), "__getstate__"):
        return obj.__getstate__()
    import copyreg
    state = getattr(obj, "__dict__", None) or None
    slots = {}
    for name in copyreg._slotnames(type(obj)):
        try:
            slots[name] = getattr(obj, name)
        except AttributeError:
            pass
    return (state, slots) if slots else state


def _copy(obj, made, memo):
    """copy.copy (memo None) or copy.deepcopy of an object of a Python
    subclass, whose fields made already holds: its state follows as copy's
    own reconstruction takes it along."""
    if memo is not None:
        memo[id(obj)] = made
    state = _getstate(obj)
    if state is None:
        return made
    if memo is not None:
        import copy
        state = copy.deepcopy(state, memo)
    if hasattr(made, "__setstate__"):
        made.__setstate__(state)
        return made
    slots = None
    if isinstance(state, tuple) and len(state) == 2:
        state, slots = state
    if state is not None:
        made.__dict__.update(state)
    if slots is not None:
        for name, value in slots.items():
            setattr(made, name, value)
    return made

)PY";

// pybind11's base of the list classes, pybind11_object (msglib.IntList.__base__),
// makes an instance of any class it is asked to, and aborts the interpreter
// when the class has no C++ type of pybind11's behind it: itself, or a class
// derived from it in Python. Python code, and a pickle through
// copyreg.__newobj__, can reach it: such a class raises TypeError instead,
// and every other goes on as before. The base is the module's own, as its
// pybind11 internals are (python/CMakeLists.txt): the base that other
// pybind11 modules share stays as it is, since Python refuses a __new__ of
// theirs that is not their base's own ("is not safe"). It is guarded before
// any class derives from it, so that every class inherits the guard.
newfunc g_pybind11New = nullptr;

PyObject *Pybind11New(PyTypeObject *type, PyObject *args, PyObject *kwargs) {
    if (py::detail::all_type_info(type).empty()) {
        PyErr_Format(PyExc_TypeError, "cannot create '%s' instances: no C++ type stands behind the class",
                     type->tp_name);
        return nullptr;
    }
    return g_pybind11New(type, args, kwargs);
}

void GuardPybind11Base() {
    auto *base = reinterpret_cast<PyTypeObject *>(py::detail::get_internals().instance_base);
    if (base->tp_new == &Pybind11New) return;
    g_pybind11New = base->tp_new;
    base->tp_new = &Pybind11New;
}

PyObject *Classes(PyObject *, PyObject *) { return ClassList(); }

PyObject *New(PyObject *, PyObject *which) {
    const MsgClassInfo *info = nullptr;
    std::string shown;
    if (PyLong_Check(which) && !PyBool_Check(which)) {
        int overflow = 0;
        const long number = PyLong_AsLongAndOverflow(which, &overflow);
        if (number == -1 && PyErr_Occurred()) return nullptr;
        if (!overflow && number >= INT_MIN && number <= INT_MAX) info = MsgFindClass(static_cast<int>(number));
        // The number itself, not what a subclass's repr makes of it.
        PyObject *digits = PyLong_Type.tp_repr(which);
        if (!digits) return nullptr;
        shown = PyUnicode_AsUTF8(digits);
        Py_DECREF(digits);
    } else if (PyUnicode_Check(which)) {
        Py_ssize_t size;
        const char *name = PyUnicode_AsUTF8AndSize(which, &size);
        if (!name)
            PyErr_Clear(); // lone surrogates: no class has such a name
        else if (std::strlen(name) == static_cast<std::size_t>(size))
            info = MsgFindClass(name);
        // str's own repr, in ASCII: a subclass's may say anything, or fail.
        PyObject *plain = PyUnicode_Type.tp_repr(which);
        PyObject *ascii = plain ? PyUnicode_AsEncodedString(plain, "ascii", "backslashreplace") : nullptr;
        Py_XDECREF(plain);
        if (!ascii) return nullptr;
        shown = PyBytes_AS_STRING(ascii);
        Py_DECREF(ascii);
    } else {
        PyErr_Format(PyExc_TypeError, "new() takes a class name (str) or number (int), not %s",
                     Py_TYPE(which)->tp_name);
        return nullptr;
    }
    if (!info) {
        const std::string text =
            std::string(PyUnicode_Check(which) ? "no message class is named " : "no message class has the number ") +
            shown;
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

// What the making takes from Python's own modules, found before it is under
// way: the making itself imports nothing, so that no finder, path hook or
// __import__ of the program's runs within it, and no other thread's import
// (of collections.abc, say, half made, or failing) reaches it.
struct Needs {
    py::object mutableSequence; // collections.abc.MutableSequence
    // A lock of importlib's own kind (_ModuleLock), for the making thread to
    // hold; None where importlib has none that answers has_deadlock(): the
    // want of one is forgiven.
    py::object lock;
};

// A module that Python loads at start-up (_collections_abc, which os
// imports; _frozen_importlib), read from sys.modules without an import, or
// imported where it is missing, as in a Python started without site.
py::object StartUpModule(const char *name) {
    auto module = py::reinterpret_steal<py::object>(PyImport_GetModule(py::str(name).ptr()));
    if (!module && PyErr_Occurred()) throw py::error_already_set();
    if (module && !module.is_none()) return module;
    return py::module_::import(name);
}

// Finds what the making needs; false with an error set: an Exception as
// ImportError, from it, and what else is no Exception (Ctrl-C) as it is.
// Nothing is made yet, so a later import tries again.
bool FindNeeds(PyObject *name, Needs &needs) {
    const char *needed = "collections.abc.MutableSequence, from Python's module _collections_abc";
    try {
        needs.mutableSequence = StartUpModule("_collections_abc").attr("MutableSequence");
        needed = "Python's module _frozen_importlib";
        const py::object kind = py::getattr(StartUpModule("_frozen_importlib"), "_ModuleLock", py::none());
        needs.lock = kind.is_none() ? py::none() : kind(py::handle(name));
        if (!py::hasattr(needs.lock, "has_deadlock")) needs.lock = py::none();
        return true;
    } catch (py::error_already_set &e) {
        if (e.matches(PyExc_Exception))
            py::raise_from(e, PyExc_ImportError, ("msglib needs " + std::string(needed)).c_str());
        else
            e.restore();
        return false;
    }
}

// Makes the module's contents in the module given, which no import is
// handed: its classes, functions, Error and doc.
void InitModule(py::module_ &module, const Needs &needs) {
    GuardPybind11Base();
    module.doc() = kModuleDoc;
    PyObject *helpers = PyDict_New();
    if (!helpers || PyDict_SetItemString(helpers, "__builtins__", PyEval_GetBuiltins()) < 0 ||
        PyDict_SetItemString(helpers, "__name__", module.attr("__name__").ptr()) < 0) {
        Py_XDECREF(helpers);
        throw py::error_already_set();
    }
    // The helpers' namespace, the module's for good: the functions below
    // hold it. Run as code, not as PyRun_String runs a script: a
    // KeyboardInterrupt that left a script makes Python end by SIGINT at
    // exit, even once a caller has caught it.
    PyObject *code = Py_CompileString(kHelperSource, "<msglib>", Py_file_input);
    PyObject *ran = code ? PyEval_EvalCode(code, helpers, helpers) : nullptr;
    Py_XDECREF(code);
    if (!ran) {
        Py_DECREF(helpers);
        throw py::error_already_set();
    }
    Py_DECREF(ran);
    for (const char *name : {"Error", "_getstate", "_copy"}) {
        PyObject *helper = PyDict_GetItemString(helpers, name);
        if (!helper || PyModule_AddObjectRef(module.ptr(), name, helper) < 0) {
            Py_DECREF(helpers);
            if (!PyErr_Occurred()) PyErr_Format(PyExc_SystemError, "msglib's helpers define no %s", name);
            throw py::error_already_set();
        }
    }
    Py_DECREF(helpers);
    SetErrorType(module.attr("Error").ptr());
    if (!ReadyFieldType(module.ptr()) || !AddMessageClasses(module.ptr())) throw py::error_already_set();
    AddListTypes(module, needs.mutableSequence);
    if (!AddPickling(module.ptr())) throw py::error_already_set();

    if (PyModule_AddFunctions(module.ptr(), kFunctions) < 0) throw py::error_already_set();
}

// The module's classes are made once, by the main interpreter, and every
// import there gets a module object of its own that holds them: Python's
// loaders change the module they are given (LazyLoader its class,
// module_from_spec its __spec__ and __loader__), which must not reach
// another import's module. Its classes, and pybind11's internals behind the
// list classes, are the process's: the C++ side holds them in globals, and
// pybind11 2.10 takes the GIL through the main interpreter's thread state.
// A subinterpreter could only hang on them, abort, or make them again over
// the main interpreter's, so it is refused before any of it is touched.
// kForked: a making that another thread had under way when the process was
// forked from its parent, which never ends in the child.
enum class Making { kNot, kUnderWay, kDone, kFailed, kForked };
// The state changes with the GIL held, under the lock, so that a thread
// that waits for a making under way, without the GIL, is woken by its end.
// Neither is ever destroyed: a thread still waiting at exit (a daemon
// thread whose making thread Python ended) would hang the destruction.
struct MakingState {
    Making making = Making::kNot;
    unsigned long maker = 0; // the thread of the making under way
    // A lock of importlib's own kind (_ModuleLock), which the making thread
    // holds while the making is under way, and no other thread takes: its
    // has_deadlock() tells a thread that waits for the making whether the
    // making waits, through the locks of Python's imports, for that thread.
    // Null where importlib has none; read and changed with the GIL held.
    PyObject *importLock = nullptr;
    std::mutex lock;
    std::condition_variable ended;
};
MakingState &g_state = *new MakingState;
// Where the module's contents are kept once made: the main interpreter's
// own dict, which ends with that interpreter, so that a Python started
// again in the process is refused, not handed the classes of the
// interpreter that ended. One key for every copy of this file that the
// process may load (another path to it): the first copy imported is the
// process's msglib, and another is refused. While the making is under way
// the key holds None.
const char kModuleKey[] = "msglib.module";

PyObject *Refuse(const char *text) {
    PyErr_SetString(PyExc_ImportError, text);
    return nullptr;
}

void SetMaking(Making making) {
    {
        const std::lock_guard<std::mutex> hold(g_state.lock);
        g_state.making = making;
    }
    g_state.ended.notify_all();
}

// 1 when the making under way waits, through the import locks of Python
// that threads wait on, for a lock that this thread holds: it would never
// end while this thread waits for it (an ordinary import, which holds
// importlib's lock of msglib, beside a making by a road without it whose
// Python code imports msglib). 0 when not, -1 with an error set.
int MakingWaitsForThisThread() {
    PyObject *lock = g_state.importLock;
    if (!lock) return 0;
    Py_INCREF(lock);
    PyObject *found = PyObject_CallMethod(lock, "has_deadlock", nullptr);
    Py_DECREF(lock);
    if (!found) return -1;
    const int waits = PyObject_IsTrue(found);
    Py_DECREF(found);
    return waits;
}

// Waits, without the GIL, for the making under way in another thread to
// end; false with the error set when the making waits for this thread
// (ImportError, as importlib ends a cycle of its own locks), or when a
// signal's handler raised meanwhile (Ctrl-C). It looks for both every
// 50 ms, as a wait of Python's looks for signals.
bool WaitForTheMaking() {
    for (;;) {
        switch (MakingWaitsForThisThread()) {
        case 0: break;
        case 1:
            Refuse("msglib is being made by another thread, which waits for an import that this thread has under way");
            return false;
        default: return false;
        }
        PyThreadState *saved = PyEval_SaveThread();
        bool ended;
        {
            std::unique_lock<std::mutex> hold(g_state.lock);
            ended = g_state.ended.wait_for(hold, std::chrono::milliseconds(50),
                                           [] { return g_state.making != Making::kUnderWay; });
        }
        // Where Python, finalizing by now, ends this thread (MsgPyThreadExit.cpp).
        PyEval_RestoreThread(saved);
        if (ended) return true;
        if (PyErr_CheckSignals() < 0) return false;
    }
}

// In the child of a fork only the thread that forked lives on: a making
// that another thread had under way never ends there, and the half-made
// module is not made again. The lock and its condition start afresh, since
// a thread of the parent may have held them.
void AfterForkInChild() {
    new (&g_state.lock) std::mutex;
    new (&g_state.ended) std::condition_variable;
    if (g_state.making == Making::kUnderWay && g_state.maker != PyThread_get_thread_ident())
        g_state.making = Making::kForked;
}

// What the module holds, made in a module of its own: every name of that
// module but those that the import system sets on each module it is
// given. Null with an error set: KeyboardInterrupt and what else is no
// Exception as it is, as for any module's import; an Exception as
// ImportError, from it.
PyObject *MakeContents(PyObject *name, const Needs &needs) {
    auto made = py::reinterpret_steal<py::module_>(PyModule_NewObject(name));
    if (!made) return nullptr;
    try {
        PYBIND11_ENSURE_INTERNALS_READY
        InitModule(made, needs);
    } catch (py::error_already_set &e) {
        if (e.matches(PyExc_Exception))
            py::raise_from(e, PyExc_ImportError, "initialization failed");
        else
            e.restore();
        return nullptr;
    } catch (const std::exception &e) {
        PyErr_SetString(PyExc_ImportError, e.what());
        return nullptr;
    }
    PyObject *contents = PyDict_Copy(PyModule_GetDict(made.ptr()));
    if (!contents) return nullptr;
    for (const char *set : {"__name__", "__package__", "__loader__", "__spec__"}) {
        if (PyDict_DelItemString(contents, set) < 0) {
            Py_DECREF(contents);
            return nullptr;
        }
    }
    return contents;
}

// The module's contents (borrowed), waited for when another thread makes
// them; null with ImportError set when they are refused, and null with no
// error when they are to be made here.
PyObject *MadeContents(PyObject *interpreterDict) {
    PyObject *made = PyDict_GetItemString(interpreterDict, kModuleKey);
    if (g_state.making == Making::kUnderWay) {
        // A making asked for by the making itself can only fail; one asked
        // for by another thread gets what the making ends with.
        if (g_state.maker == PyThread_get_thread_ident())
            return Refuse("msglib is being imported already, and is made once per process");
        if (!made)
            return Refuse("msglib was being made by an interpreter that has ended, and is made once per process");
        // Once Python is finalizing, no other thread takes the GIL again: a
        // making thread left then has been ended, or will be.
        if (PythonIsFinalizing())
            return Refuse("msglib was being made by a thread that Python has ended, and is made once per process");
        if (!WaitForTheMaking()) return nullptr;
        made = PyDict_GetItemString(interpreterDict, kModuleKey);
    }
    switch (g_state.making) {
    case Making::kNot:
        if (made) return Refuse("msglib is imported in this process already, from another copy of its file");
        return nullptr;
    case Making::kUnderWay: break; // waited for above
    case Making::kFailed:
        return Refuse("msglib failed to import earlier in this process, and is made once per process");
    case Making::kForked:
        return Refuse("msglib was being made by another thread of the process that this one was forked from, "
                      "and is made once per process");
    case Making::kDone:
        if (!made || !PyDict_Check(made))
            return Refuse("msglib was made by an interpreter that has ended, and is made once per process");
        return made;
    }
    return nullptr;
}

// Takes the lock of importlib's kind for the making under way, and keeps it
// in the state; true, also where importlib has none, and false with an
// error set.
bool HoldImportLock(const Needs &needs) {
    if (needs.lock.is_none()) return true;
    PyObject *lock = needs.lock.inc_ref().ptr();
    PyObject *held = PyObject_CallMethod(lock, "acquire", nullptr);
    if (!held) {
        Py_DECREF(lock);
        return false;
    }
    Py_DECREF(held);
    g_state.importLock = lock;
    return true;
}

// Makes the module's contents here, once for the process; borrowed, or
// null with an error set.
PyObject *Make(PyObject *name, PyObject *interpreterDict, const Needs &needs) {
    // Once for the process: only the making's one start comes here.
    if (pthread_atfork(nullptr, nullptr, &AfterForkInChild) != 0) return PyErr_NoMemory();
    // The key says, to a Python started again in the process, that the
    // making under way belongs to an interpreter that has ended when the key
    // is gone with it (Python ended the making thread at exit).
    if (PyDict_SetItemString(interpreterDict, kModuleKey, Py_None) < 0) return nullptr;
    // Under way before any Python code runs, which lets other threads take
    // the GIL.
    g_state.maker = PyThread_get_thread_ident();
    SetMaking(Making::kUnderWay);
    PyObject *contents = HoldImportLock(needs) ? MakeContents(name, needs) : nullptr;
    if (contents) {
        if (PyDict_SetItemString(interpreterDict, kModuleKey, contents) < 0) Py_CLEAR(contents);
    } else {
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        if (PyDict_DelItemString(interpreterDict, kModuleKey) < 0) PyErr_Clear();
        PyErr_Restore(type, value, traceback);
    }
    PyObject *importLock = std::exchange(g_state.importLock, nullptr);
    SetMaking(contents ? Making::kDone : Making::kFailed);
    Py_XDECREF(contents); // the interpreter's dict holds it
    if (importLock) {
        // An error of the releasing (Ctrl-C) is the import's, once the
        // module is made; a lock left held is asked no more.
        PyObject *released = contents ? PyObject_CallMethod(importLock, "release", nullptr) : nullptr;
        if (!released) contents = nullptr;
        Py_XDECREF(released);
        Py_DECREF(importLock);
    }
    return contents;
}

// Python asks for the module here, in the interpreter that imports it
// (Python 3.13 runs the entry point below in the main interpreter for a
// subinterpreter's import, but this in the subinterpreter): a new module
// that holds what the making made, whole when it is given back.
PyObject *CreateModule(PyObject *spec, PyModuleDef *) {
    if (PyInterpreterState_Get() != PyInterpreterState_Main())
        return Refuse("msglib can be imported by the main interpreter only, not by a subinterpreter");
    PyObject *interpreterDict = PyInterpreterState_GetDict(PyInterpreterState_Main());
    if (!interpreterDict) return Refuse("msglib finds no place to keep its module in this interpreter");
    PyObject *name = PyObject_GetAttrString(spec, "name");
    if (!name) return nullptr;
    // Found before the state is read: finding them may run Python code, and
    // nothing runs between reading a state that says to make the contents
    // here and the making's start.
    Needs needs;
    if (g_state.making == Making::kNot && !FindNeeds(name, needs)) {
        Py_DECREF(name);
        return nullptr;
    }
    PyObject *contents = MadeContents(interpreterDict);
    if (!contents && !PyErr_Occurred()) contents = Make(name, interpreterDict, needs);
    PyObject *module = contents ? PyModule_NewObject(name) : nullptr;
    Py_DECREF(name);
    if (module && PyDict_Update(PyModule_GetDict(module), contents) < 0) Py_CLEAR(module);
    return module;
}

// Multi-phase initialisation (PEP 489): Python calls CreateModule in the
// interpreter that imports. A single-phase module would be copied into a
// subinterpreter once the main interpreter has it, without a call of ours.
// From 3.12 on Python refuses an isolated subinterpreter (a GIL of its own)
// itself.
PyModuleDef_Slot g_moduleSlots[] = {
    {Py_mod_create, reinterpret_cast<void *>(&CreateModule)},
#if PY_VERSION_HEX >= 0x030C0000
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
#endif
    {0, nullptr},
};

PyModuleDef g_moduleDef = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "msglib",
    .m_doc = nullptr, // the module's own, set when it is made
    .m_size = 0,
    .m_methods = nullptr,
    .m_slots = g_moduleSlots,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = nullptr,
};

} // namespace

// The module's entry point, which gives Python the module's definition
// and nothing else: pybind11's check of the Python version, then the
// definition, whose CreateModule makes the module.
PYBIND11_PLUGIN_IMPL(msglib) {
    PYBIND11_CHECK_PYTHON_VERSION
    return PyModuleDef_Init(&g_moduleDef);
}
