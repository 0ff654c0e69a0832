// The list views: an integer or double list (IntList, DoubleList) and a
// sub-message array (MessageList) of a message object. A view keeps the
// message object, and so its root, alive and finds its list again on every
// call; what a call converts (indices, values, iterables), which may run
// Python code, is converted before the list is found.
//
// The value lists are the call library's CValueArray, which can only add at
// the end, read, empty and exchange its storage: len, reading an element,
// append and clear cost O(1) (append amortized), extend O(k) for k values;
// every other change (writing one element, insert, del, pop, remove, reverse,
// slices) rebuilds the list in O(n).
#include <pybind11/pybind11.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MsgPyObjects.h"

namespace py = pybind11;

namespace msgpy {
namespace {

// A Python error raised through the C API, thrown on as pybind11's.
[[noreturn]] void Raise() { throw py::error_already_set(); }

template <class T>
T Check(T result) {
    if (!result) Raise();
    return result;
}

struct ListPlace {
    py::object message; // the message object that holds the list
    FieldRef field;

    MessageObject *Holder() const { return reinterpret_cast<MessageObject *>(message.ptr()); }
    // The list as it is now.
    template <class T>
    T &Find() const {
        return MemberAt<T>(Check(Resolve(Holder())), field.field().offset);
    }
    std::string Name() const { return std::string(field.owner->name) + "." + field.label(); }
    // An index taken from Python (running __index__), counted from the end
    // when negative, within count.
    int Within(Py_ssize_t index, int count) const {
        if (index < 0) index += count;
        if (index < 0 || index >= count) throw py::index_error(Name() + " index out of range");
        return static_cast<int>(index);
    }
};

Py_ssize_t IndexOf(py::handle key) {
    const Py_ssize_t index = PyNumber_AsSsize_t(key.ptr(), PyExc_IndexError);
    if (index == -1 && PyErr_Occurred()) Raise();
    return index;
}

bool IsSlice(py::handle key) { return PySlice_Check(key.ptr()); }

// The methods of Python's list that the views run on a list of their values,
// looked up once: a call by name would make a new name string each time,
// which the interpreter's type cache then keeps.
struct ListMethods {
    PyObject *insert, *pop, *remove, *index, *count, *reversed;
};
ListMethods g_list;

template <class... Args>
py::object CallList(PyObject *method, Args &&...args) {
    return py::reinterpret_borrow<py::object>(method)(std::forward<Args>(args)...);
}

bool ToValue(PyObject *value, int *out, const FieldRef &field) {
    return ToInt(value, out, field.owner->name, field.label());
}
bool ToValue(PyObject *value, double *out, const FieldRef &field) {
    return ToDouble(value, out, field.owner->name, field.label());
}

template <class T>
struct ValueList : ListPlace {
    using Array = CValueArray<T>;

    T Convert(py::handle value) const {
        T x{};
        if (!ToValue(value.ptr(), &x, field)) Raise();
        return x;
    }
    std::vector<T> ConvertAll(py::handle values) const {
        if (PyUnicode_Check(values.ptr()) || PyBytes_Check(values.ptr()))
            throw py::type_error(Name() + " takes an iterable of numbers, not " + Py_TYPE(values.ptr())->tp_name);
        std::vector<T> out;
        for (py::handle value : py::iter(values)) out.push_back(Convert(value));
        return out;
    }
    std::vector<T> Values() const {
        const Array &array = Find<Array>();
        std::vector<T> out(static_cast<std::size_t>(array.GetSize()));
        for (int i = 0; i < array.GetSize(); ++i) out[static_cast<std::size_t>(i)] = array.GetAt(i);
        return out;
    }
    // The values as a Python list. They are copied out before any Python
    // object is made: making one may run the collector, and with it Python
    // code.
    py::list List() const {
        const std::vector<T> values = Values();
        py::list out(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) out[i] = py::cast(values[i]);
        return out;
    }
    // Replaces the values; the list is unchanged when memory runs out.
    void Replace(const std::vector<T> &values) const {
        Array fresh;
        for (T x : values) fresh.Add(x);
        Find<Array>().Swap(fresh);
    }
    // Applies a change of a Python list (insert, del, slices) to the values.
    template <class Change>
    void Through(Change change) const {
        py::list values = List();
        change(values);
        Replace(ConvertAll(values));
    }
    void Extend(py::handle values) const {
        const std::vector<T> more = ConvertAll(values);
        Array &array = Find<Array>();
        const int count = array.GetSize();
        try {
            for (T x : more) array.Add(x);
        } catch (const std::bad_alloc &) {
            // The list as it was: its first count values.
            Array before;
            for (int i = 0; i < count; ++i) before.Add(array.GetAt(i));
            array.Swap(before);
            throw;
        }
    }
};

struct MessageList : ListPlace {
    const MsgClassInfo &Element() const { return *field.field().member; }
    CMsgPtrArray &Array() const { return Find<CMsgPtrArray>(); }
    int Count() const { return MsgCatalogAccess::Count(Array()); }
    py::object At(int index) const {
        return py::reinterpret_steal<py::object>(
            Check(NewElementView(Holder(), field.field().offset, field.label(), index, field.member)));
    }
    py::list Views(int count) const {
        py::list out(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] = At(i);
        return out;
    }
    // A message of the element class, before the list is found.
    MessageObject *Source(py::handle value) const {
        if (!IsMessage(value.ptr()) || ClassOfType(Py_TYPE(value.ptr())) != &Element())
            throw py::type_error(Name() + " holds " + Element().name + " objects, not " +
                                 Py_TYPE(value.ptr())->tp_name);
        return reinterpret_cast<MessageObject *>(value.ptr());
    }
    bool SameAs(int index, py::handle other) const {
        if (!IsMessage(other.ptr())) return false;
        CMsgBase *object = Check(Resolve(reinterpret_cast<MessageObject *>(other.ptr())));
        return MsgEqual(*MsgCatalogAccess::Elements(Array())[index], *object);
    }
    void Resize(Py_ssize_t n) const {
        if (n < 0) throw py::value_error(Name() + ".resize takes a count of at least 0");
        if (n > INT_MAX) throw py::value_error(Name() + ".resize takes a count of at most 2**31-1");
        CMsgPtrArray &array = Array();
        const int count = MsgCatalogAccess::Count(array);
        if (n <= count) {
            MsgCatalogAccess::Truncate(array, static_cast<int>(n));
            return;
        }
        for (int i = count; i < n; ++i)
            if (array.Grow() < 0) {
                MsgCatalogAccess::Truncate(array, count);
                throw std::bad_alloc();
            }
    }
    py::object Append(py::handle value) const {
        MessageObject *source = value.is_none() ? nullptr : Source(value);
        CMsgPtrArray &array = Array();
        const int count = MsgCatalogAccess::Count(array);
        if (array.Grow() < 0) throw std::bad_alloc();
        if (source) {
            CMsgBase *from = Resolve(source);
            if (!from || !CopyInto(*MsgCatalogAccess::Elements(array)[count], *from, Element())) {
                MsgCatalogAccess::Truncate(array, count);
                Raise();
            }
        }
        return At(count);
    }
    void SetAt(py::handle key, py::handle value) const {
        const Py_ssize_t index = IndexOf(key);
        MessageObject *source = Source(value);
        CMsgBase *from = Check(Resolve(source));
        CMsgPtrArray &array = Array();
        const int i = Within(index, MsgCatalogAccess::Count(array));
        if (!CopyInto(*MsgCatalogAccess::Elements(array)[i], *from, Element())) Raise();
    }
    // Replaces the elements with copies of the messages: all are copied into
    // an array of their own first, so that a failure changes nothing.
    void Replace(py::handle values) const {
        if (values.is_none()) {
            Array().RemoveAll();
            return;
        }
        std::vector<py::object> sources;
        for (py::handle value : py::iter(values)) {
            Source(value);
            sources.push_back(py::reinterpret_borrow<py::object>(value));
        }
        const std::unique_ptr<CMsgPtrArray> fresh(Element().createArray());
        for (const py::object &source : sources) {
            CMsgBase *from = Check(Resolve(reinterpret_cast<MessageObject *>(source.ptr())));
            if (fresh->Grow() < 0) throw std::bad_alloc();
            CMsgBase *to = MsgCatalogAccess::Elements(*fresh)[MsgCatalogAccess::Count(*fresh) - 1];
            if (!CopyInto(*to, *from, Element())) Raise();
        }
        MsgCatalogAccess::SwapElements(Array(), *fresh);
    }
};

// A list view keeps its message object alive: the collector is shown that
// reference, as it is shown a message view's. No tp_clear: clearing the
// __dict__ that closes such a cycle breaks it.
template <class View>
py::custom_type_setup Collected() {
    return py::custom_type_setup([](PyHeapTypeObject *heapType) {
        heapType->ht_type.tp_flags |= Py_TPFLAGS_HAVE_GC;
        heapType->ht_type.tp_traverse = [](PyObject *self, visitproc visit, void *arg) {
            Py_VISIT(py::handle(self).cast<const View &>().message.ptr());
            Py_VISIT(reinterpret_cast<PyObject *>(Py_TYPE(self)));
            return 0;
        };
    });
}

// Runs a call from the C API's side: pybind11's exceptions become the
// Python error they stand for.
template <class Call>
auto Guarded(Call call, decltype(call()) failed) noexcept -> decltype(call()) {
    try {
        return call();
    } catch (py::error_already_set &e) {
        e.restore();
    } catch (const py::builtin_exception &e) {
        e.set_error();
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
    } catch (const std::exception &e) {
        PyErr_SetString(PyExc_SystemError, e.what());
    }
    return failed;
}

py::object NotImplemented() { return py::reinterpret_borrow<py::object>(Py_NotImplemented); }

// The Python list of what other is, when it is a list, a tuple or a view of
// the same kind; None otherwise.
template <class View>
py::object Comparable(py::handle other) {
    if (py::isinstance<py::list>(other) || py::isinstance<py::tuple>(other) || py::isinstance<View>(other))
        return py::list(py::reinterpret_borrow<py::object>(other));
    return py::none();
}

template <class T>
void BindValueList(py::module_ &module, const char *name, const char *doc) {
    using L = ValueList<T>;
    py::class_<L>(module, name, doc, Collected<L>())
        .def("__len__", [](const L &l) { return l.template Find<typename L::Array>().GetSize(); })
        .def("__getitem__",
             [](const L &l, const py::object &key) -> py::object {
                 if (IsSlice(key)) return l.List()[key];
                 const Py_ssize_t index = IndexOf(key);
                 const auto &array = l.template Find<typename L::Array>();
                 return py::cast(array.GetAt(l.Within(index, array.GetSize())));
             })
        .def("__setitem__",
             [](const L &l, const py::object &key, const py::object &value) {
                 if (IsSlice(key)) return l.Through([&](py::list &values) { values[key] = value; });
                 const Py_ssize_t index = IndexOf(key);
                 const T x = l.Convert(value);
                 std::vector<T> values = l.Values();
                 values[static_cast<std::size_t>(l.Within(index, static_cast<int>(values.size())))] = x;
                 l.Replace(values);
             })
        .def("__delitem__",
             [](const L &l, const py::object &key) {
                 l.Through([&](py::list &values) { Check(PyObject_DelItem(values.ptr(), key.ptr()) == 0); });
             })
        .def(
            "insert",
            [](const L &l, const py::object &index, const py::object &value) {
                l.Through([&](py::list &values) { CallList(g_list.insert, values, index, value); });
            },
            py::arg("index"), py::arg("value"))
        .def(
            "append",
            [](const L &l, const py::object &value) {
                const T x = l.Convert(value); // before the list is found: it may run Python code
                l.template Find<typename L::Array>().Add(x);
            },
            py::arg("value"))
        .def(
            "extend", [](const L &l, const py::object &values) { l.Extend(values); }, py::arg("values"))
        .def("__iadd__",
             [](py::object self, const py::object &values) {
                 self.cast<const L &>().Extend(values);
                 return self;
             })
        .def("clear", [](const L &l) { l.template Find<typename L::Array>().RemoveAll(); })
        .def(
            "pop",
            [](const L &l, const py::object &index) {
                py::object popped;
                l.Through([&](py::list &values) { popped = CallList(g_list.pop, values, index); });
                return popped;
            },
            py::arg("index") = -1)
        .def(
            "remove",
            [](const L &l, const py::object &value) {
                l.Through([&](py::list &values) { CallList(g_list.remove, values, value); });
            },
            py::arg("value"))
        .def("reverse",
             [](const L &l) {
                 std::vector<T> values = l.Values();
                 std::reverse(values.begin(), values.end());
                 l.Replace(values);
             })
        .def("index", [](const L &l, py::args args) { return CallList(g_list.index, l.List(), *args); })
        .def(
            "count", [](const L &l, const py::object &value) { return CallList(g_list.count, l.List(), value); },
            py::arg("value"))
        .def("__contains__",
             [](const L &l, const py::object &value) {
                 const int found = PySequence_Contains(l.List().ptr(), value.ptr());
                 if (found < 0) Raise();
                 return found == 1;
             })
        // Iteration walks the values as they were when it began.
        .def("__iter__", [](const L &l) { return py::iter(l.List()); })
        .def("__reversed__", [](const L &l) { return CallList(g_list.reversed, l.List()); })
        .def("__eq__",
             [](const L &l, const py::object &other) -> py::object {
                 py::object values = Comparable<L>(other);
                 if (values.is_none()) return NotImplemented();
                 return py::bool_(l.List().equal(values));
             })
        .def("__repr__", [](const L &l) { return py::repr(l.List()); });
    py::module_::import("collections.abc").attr("MutableSequence").attr("register")(module.attr(name));
}

void BindMessageList(py::module_ &module) {
    using L = MessageList;
    py::class_<L>(module, "MessageList",
                  "A sub-message array of a message object: a sequence of views of its elements.\n"
                  "append() adds a fresh element (or a copy of a message) and returns it; resize(n)\n"
                  "keeps the first n elements or adds fresh ones. A view of an element that the list\n"
                  "no longer holds raises IndexError.",
                  Collected<L>())
        .def("__len__", &L::Count)
        .def("__getitem__",
             [](const L &l, const py::object &key) -> py::object {
                 if (IsSlice(key)) return l.Views(l.Count())[key];
                 const Py_ssize_t index = IndexOf(key);
                 return l.At(l.Within(index, l.Count()));
             })
        .def("__setitem__",
             [](const L &l, const py::object &index, const py::object &message) { l.SetAt(index, message); })
        .def(
            "append", [](const L &l, const py::object &value) { return l.Append(value); },
            py::arg("message") = py::none())
        .def(
            "resize", [](const L &l, Py_ssize_t n) { l.Resize(n); }, py::arg("n"))
        .def("clear", [](const L &l) { l.Array().RemoveAll(); })
        .def("__iter__", [](const L &l) { return py::iter(l.Views(l.Count())); })
        .def("__reversed__", [](const L &l) { return CallList(g_list.reversed, l.Views(l.Count())); })
        .def("__contains__",
             [](const L &l, const py::object &value) {
                 for (int i = 0; i < l.Count(); ++i)
                     if (l.SameAs(i, value)) return true;
                 return false;
             })
        .def("count",
             [](const L &l, const py::object &value) {
                 int n = 0;
                 for (int i = 0; i < l.Count(); ++i) n += l.SameAs(i, value) ? 1 : 0;
                 return n;
             })
        .def("index",
             [](const L &l, const py::object &value) {
                 for (int i = 0; i < l.Count(); ++i)
                     if (l.SameAs(i, value)) return i;
                 throw py::value_error("the message is not in " + l.Name());
             })
        .def("__eq__",
             [](const L &l, const py::object &other) -> py::object {
                 py::object items = Comparable<L>(other);
                 if (items.is_none()) return NotImplemented();
                 const py::list list = items;
                 if (static_cast<int>(list.size()) != l.Count()) return py::bool_(false);
                 for (int i = 0; i < l.Count(); ++i)
                     if (!l.SameAs(i, list[static_cast<std::size_t>(i)])) return py::bool_(false);
                 return py::bool_(true);
             })
        .def("__repr__", [](const L &l) { return py::repr(l.Views(l.Count())); });
    py::module_::import("collections.abc").attr("Sequence").attr("register")(module.attr("MessageList"));
}

template <class View>
PyObject *NewView(PyObject *message, const FieldRef &field) {
    return Guarded(
        [&] {
            return py::cast(View{{py::reinterpret_borrow<py::object>(message), field}}).release().ptr();
        },
        static_cast<PyObject *>(nullptr));
}

} // namespace

PyObject *NewValueListView(PyObject *message, const FieldRef &field) noexcept {
    return field.field().kind == FieldKind::IntArray ? NewView<ValueList<int>>(message, field)
                                                     : NewView<ValueList<double>>(message, field);
}

PyObject *NewMessageListView(PyObject *message, const FieldRef &field) noexcept {
    return NewView<MessageList>(message, field);
}

int AssignValues(MessageObject *message, const FieldRef &field, PyObject *value) noexcept {
    const auto holder = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject *>(message));
    return Guarded(
        [&] {
            const py::handle values(value);
            if (field.field().kind == FieldKind::IntArray) {
                const ValueList<int> list{{holder, field}};
                list.Replace(values.is_none() ? std::vector<int>() : list.ConvertAll(values));
            } else {
                const ValueList<double> list{{holder, field}};
                list.Replace(values.is_none() ? std::vector<double>() : list.ConvertAll(values));
            }
            return 0;
        },
        -1);
}

int AssignMessages(MessageObject *message, const FieldRef &field, PyObject *value) noexcept {
    const auto holder = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject *>(message));
    return Guarded(
        [&] {
            MessageList{{holder, field}}.Replace(value);
            return 0;
        },
        -1);
}

void AddListTypes(py::module_ &module) {
    const py::handle list(reinterpret_cast<PyObject *>(&PyList_Type));
    // Held for good, as the module is.
    const auto method = [&](const char *name) { return py::object(list.attr(name)).release().ptr(); };
    g_list = {method("insert"), method("pop"),   method("remove"),
              method("index"),  method("count"), method("__reversed__")};
    BindValueList<int>(module, "IntList",
                       "An integer list of a message object: a mutable sequence of ints that writes\n"
                       "through to the object. len, reading, append and clear are O(1), extend O(k);\n"
                       "other changes rebuild the list.");
    BindValueList<double>(module, "DoubleList",
                          "A double list of a message object: a mutable sequence of floats that writes\n"
                          "through to the object. len, reading, append and clear are O(1), extend O(k);\n"
                          "other changes rebuild the list.");
    BindMessageList(module);
}

} // namespace msgpy
