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
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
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

// Texts and bytes are iterables that no list takes: their items are no
// numbers, nor messages.
bool IsText(py::handle values) {
    return PyUnicode_Check(values.ptr()) || PyBytes_Check(values.ptr()) || PyByteArray_Check(values.ptr()) ||
           PyMemoryView_Check(values.ptr());
}

// The methods of Python's list that the views run on a list of their values,
// looked up once: a call by name would make a new name string each time,
// which the interpreter's type cache then keeps.
struct ListMethods {
    PyObject *insert, *pop, *remove, *index, *count, *reversed, *sort;
};
ListMethods g_list;

template <class... Args>
py::object CallList(PyObject *method, Args &&...args) {
    return py::reinterpret_borrow<py::object>(method)(std::forward<Args>(args)...);
}

// Where a list's element goes, from the list's owner.
ValuePlace PlaceOf(const FieldRef &field, Py_ssize_t index) {
    return ValuePlace{field.owner->name, field.label(), index, false};
}
bool ToValue(PyObject *value, int *out, const FieldRef &field, Py_ssize_t index) {
    return ToInt(value, out, PlaceOf(field, index));
}
bool ToValue(PyObject *value, double *out, const FieldRef &field, Py_ssize_t index) {
    return ToDouble(value, out, PlaceOf(field, index));
}

template <class T>
struct ValueList : ListPlace {
    using Array = CValueArray<T>;

    // The value for the element at index.
    T Convert(py::handle value, Py_ssize_t index) const {
        T x{};
        if (!ToValue(value.ptr(), &x, field, index)) Raise();
        return x;
    }
    // The values for the elements from first on.
    std::vector<T> ConvertAll(py::handle values, Py_ssize_t first = 0) const {
        RefuseTextOrDict(values);
        std::vector<T> out;
        for (py::handle value : py::iter(values))
            out.push_back(Convert(value, first + static_cast<Py_ssize_t>(out.size())));
        return out;
    }
    // A text or a dict iterates, but is not an array of numbers, on any road
    // (a slice assignment included).
    void RefuseTextOrDict(py::handle values) const {
        if (!IsText(values) && !PyDict_Check(values.ptr())) return;
        RefuseValue(PlaceOf(field, -1), PyExc_TypeError,
                    std::string("expected an array of ") + (std::is_same_v<T, int> ? "integers" : "numbers") +
                        ", found " + Found(values.ptr()));
        Raise();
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
    // The change may run Python code (an index's __index__, an iterable, a
    // value's __eq__) that changes the list meanwhile: then it fails, as a
    // sort does, rather than the changed copy replace what that code did.
    template <class Change>
    void Through(const char *doing, Change change) const {
        const std::vector<T> before = Values();
        py::list values = List();
        change(values);
        const std::vector<T> changed = ConvertAll(values);
        Unchanged(before, doing);
        Replace(changed);
    }
    // Fails unless the values are still before, bit for bit (NaN too).
    void Unchanged(const std::vector<T> &before, const char *doing) const {
        const std::vector<T> now = Values();
        if (now.size() != before.size() ||
            (!now.empty() && std::memcmp(now.data(), before.data(), now.size() * sizeof(T)) != 0))
            throw py::value_error(Name() + " changed while " + doing);
    }
    void Extend(py::handle values) const {
        const std::vector<T> more = ConvertAll(values, Find<Array>().GetSize());
        Array &array = Find<Array>();
        const int count = array.GetSize();
        try {
            for (T x : more)
                if (array.Add(x) != 0) throw std::bad_alloc(); // the most values an int counts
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
    MessageObject *Root() const { return RootOf(Holder()); }
    py::object At(int index) const {
        return py::reinterpret_steal<py::object>(
            Check(NewElementView(Holder(), field.field().offset, field.label(), index, field.member, Element())));
    }
    py::list Views(int count) const {
        py::list out(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] = At(i);
        return out;
    }
    // What an element is made from: a message of the element class, a dict,
    // or None for a fresh one; converted before the list is found.
    struct Source {
        MessageObject *message = nullptr;
        std::unique_ptr<CMsgBase> made;
        // The object to copy from, found now; null for a fresh element.
        CMsgBase *Get() const { return message ? Check(Resolve(message)) : made.get(); }
    };
    // The source of the element at index (for the path of an error).
    Source SourceOf(py::handle value, Py_ssize_t index) const {
        Source source;
        if (value.is_none()) return source;
        if (PyDict_Check(value.ptr())) {
            const std::string path = std::string(field.label()) + "[" + std::to_string(index) + "]";
            source.made.reset(Check(ObjectFromDict(value.ptr(), Element(), false, *field.owner, path)));
            return source;
        }
        if (!IsMessageOf(value.ptr(), Element()))
            throw py::type_error(Name() + " holds " + Element().name + " objects (or dicts), not " +
                                 (IsMessage(value.ptr()) ? ClassOf(value.ptr()).name : Py_TYPE(value.ptr())->tp_name));
        source.message = reinterpret_cast<MessageObject *>(value.ptr());
        return source;
    }
    // keep holds the items while their sources are used.
    std::vector<Source> SourcesOf(py::handle values, std::vector<py::object> &keep, Py_ssize_t first) const {
        if (IsText(values) || PyDict_Check(values.ptr()))
            throw py::type_error(Name() + " takes an iterable of " + Element().name + " objects or dicts, not " +
                                 Py_TYPE(values.ptr())->tp_name);
        for (py::handle value : py::iter(values)) keep.push_back(py::reinterpret_borrow<py::object>(value));
        std::vector<Source> sources;
        for (const py::object &item : keep)
            sources.push_back(SourceOf(item, first + static_cast<Py_ssize_t>(sources.size())));
        return sources;
    }
    // New elements made from the sources, which the caller owns.
    std::vector<std::unique_ptr<CMsgBase>> Make(const std::vector<Source> &sources) const {
        std::vector<std::unique_ptr<CMsgBase>> out;
        out.reserve(sources.size());
        for (const Source &source : sources) {
            if (source.made) {
                out.push_back(std::unique_ptr<CMsgBase>(MsgClone(*source.made)));
                if (!out.back()) throw std::bad_alloc();
                continue;
            }
            out.push_back(std::unique_ptr<CMsgBase>(MsgNew(Element().number)));
            if (!out.back()) throw std::bad_alloc();
            if (CMsgBase *from = source.Get())
                if (!CopyInto(*out.back(), *from, Element())) Raise();
        }
        return out;
    }
    // The elements now, as a table of pointers.
    std::vector<CMsgBase *> Table() const {
        CMsgPtrArray &array = Array();
        CMsgBase *const *elements = MsgCatalogAccess::Elements(array);
        return std::vector<CMsgBase *>(elements, elements + MsgCatalogAccess::Count(array));
    }
    // Makes table the array's elements, in one table of its size; those the
    // array held and table does not are deleted. Unless only added at the
    // end, the change makes the older element views gone.
    void SetTable(const std::vector<CMsgBase *> &table, const std::vector<CMsgBase *> &dropped,
                  bool appended = false) const {
        CMsgPtrArray &array = Array();
        if (!MsgCatalogAccess::SetElements(array, table.data(), static_cast<int>(table.size()))) throw std::bad_alloc();
        if (!appended) ElementsChanged(Root(), array);
        for (CMsgBase *element : dropped) delete element;
    }
    // Inserts the new elements at index (the end for appending).
    void InsertAt(int index, std::vector<std::unique_ptr<CMsgBase>> &made) const {
        std::vector<CMsgBase *> table = Table();
        const bool appended = index == static_cast<int>(table.size());
        std::vector<CMsgBase *> added;
        for (auto &element : made) added.push_back(element.get());
        table.insert(table.begin() + index, added.begin(), added.end());
        SetTable(table, {}, appended);
        for (auto &element : made) element.release(); // the array's now
    }
    bool SameAs(int index, py::handle other) const {
        if (!IsMessage(other.ptr())) return false;
        CMsgBase *object = Check(Resolve(reinterpret_cast<MessageObject *>(other.ptr())));
        return MsgEqual(*MsgCatalogAccess::Elements(Array())[index], *object);
    }
    int IndexOfMessage(py::handle value) const {
        for (int i = 0; i < Count(); ++i)
            if (SameAs(i, value)) return i;
        throw py::value_error("the message is not in " + Name());
    }
    void Resize(Py_ssize_t n) const {
        if (n < 0) throw py::value_error(Name() + ".resize takes a count of at least 0");
        if (n > INT_MAX) throw py::value_error(Name() + ".resize takes a count of at most 2**31-1");
        const int count = Count();
        if (n <= count) {
            if (n == count) return;
            std::vector<CMsgBase *> table = Table();
            const std::vector<CMsgBase *> dropped(table.begin() + n, table.end());
            table.resize(static_cast<std::size_t>(n));
            SetTable(table, dropped);
            return;
        }
        std::vector<Source> fresh(static_cast<std::size_t>(n - count));
        std::vector<std::unique_ptr<CMsgBase>> made = Make(fresh);
        InsertAt(Count(), made);
    }
    py::object Append(py::handle value) const {
        std::vector<Source> sources;
        sources.push_back(SourceOf(value, Count()));
        std::vector<std::unique_ptr<CMsgBase>> made = Make(sources); // a gone view raises here
        const int count = Count();
        InsertAt(count, made);
        return At(count);
    }
    void Extend(py::handle values) const {
        std::vector<py::object> keep;
        const std::vector<Source> sources = SourcesOf(values, keep, Count());
        std::vector<std::unique_ptr<CMsgBase>> made = Make(sources);
        InsertAt(Count(), made);
    }
    void Insert(Py_ssize_t index, py::handle value) const {
        // As list.insert: clamped to the list.
        const auto clamped = [&](Py_ssize_t count) {
            return std::min(count, index < 0 ? std::max<Py_ssize_t>(0, index + count) : index);
        };
        std::vector<Source> sources;
        sources.push_back(SourceOf(value, clamped(Count())));
        std::vector<std::unique_ptr<CMsgBase>> made = Make(sources);
        index = clamped(Count());
        InsertAt(static_cast<int>(index), made);
    }
    // Removes the elements at the indices that key (an index or a slice) names.
    // The key is converted (its __index__ run) before the table is taken:
    // that code may change the list.
    void Delete(py::handle key) const {
        Py_ssize_t start = 0, stop = 0, step = 0;
        const bool slice = IsSlice(key);
        if (slice ? PySlice_Unpack(key.ptr(), &start, &stop, &step) < 0 : (start = IndexOf(key), false)) Raise();
        std::vector<CMsgBase *> table = Table();
        std::vector<bool> gone(table.size(), false);
        if (slice) {
            const Py_ssize_t n = PySlice_AdjustIndices(static_cast<Py_ssize_t>(table.size()), &start, &stop, step);
            for (Py_ssize_t k = 0; k < n; ++k) gone[static_cast<std::size_t>(start + k * step)] = true;
        } else {
            gone[static_cast<std::size_t>(Within(start, static_cast<int>(table.size())))] = true;
        }
        std::vector<CMsgBase *> kept, dropped;
        for (std::size_t i = 0; i < table.size(); ++i) (gone[i] ? dropped : kept).push_back(table[i]);
        if (dropped.empty()) return;
        SetTable(kept, dropped);
    }
    // Takes the element out of the list, as a message object of its own.
    py::object Pop(Py_ssize_t index) const {
        std::vector<CMsgBase *> table = Table();
        const int i = Within(index, static_cast<int>(table.size()));
        CMsgBase *element = table[static_cast<std::size_t>(i)];
        table.erase(table.begin() + i);
        SetTable(table, {});
        return py::reinterpret_steal<py::object>(Check(NewRoot(field.member, element, Element())));
    }
    void SetAt(py::handle key, py::handle value) const {
        const Py_ssize_t index = IndexOf(key);
        if (value.is_none())
            throw py::type_error(Name() + " holds " + Element().name + " objects (or dicts), not None");
        const Source source = SourceOf(value, index >= 0 ? index : index + Count());
        CMsgBase *from = source.Get();
        CMsgPtrArray &array = Array();
        const int i = Within(index, MsgCatalogAccess::Count(array));
        CMsgBase &into = *MsgCatalogAccess::Elements(array)[i];
        if (&into == from) return;
        ContentsReplaced(Root(), into, Element());
        if (!CopyInto(into, *from, Element())) Raise();
    }
    void Reverse() const {
        std::vector<CMsgBase *> table = Table();
        std::reverse(table.begin(), table.end());
        SetTable(table, {});
    }
    // Sorts the elements by key (a function of an element's view); a key
    // that changes the list meanwhile makes the sort fail.
    void Sort(const py::object &key, bool reverse) const {
        const int count = Count();
        const py::list views = Views(count);
        const std::uint64_t generation = Generation();
        py::list order;
        for (int i = 0; i < count; ++i) order.append(i);
        const py::object sortKey = py::cpp_function([&](int i) -> py::object {
            const py::object view = views[static_cast<std::size_t>(i)];
            return key.is_none() ? view : key(view);
        });
        CallList(g_list.sort, order, py::arg("key") = sortKey, py::arg("reverse") = reverse);
        if (Count() != count || Generation() != generation)
            throw py::value_error(Name() + " changed while it was being sorted");
        const std::vector<CMsgBase *> table = Table();
        std::vector<CMsgBase *> sorted;
        for (py::handle i : order) sorted.push_back(table[i.cast<std::size_t>()]);
        SetTable(sorted, {});
    }
    // Replaces the elements with copies of the messages: all are copied
    // first, so that a failure changes nothing.
    void Replace(py::handle values) const {
        std::vector<std::unique_ptr<CMsgBase>> made;
        std::vector<py::object> keep;
        if (!values.is_none()) made = Make(SourcesOf(values, keep, 0));
        const std::vector<CMsgBase *> old = Table();
        std::vector<CMsgBase *> table;
        for (auto &element : made) table.push_back(element.get());
        SetTable(table, old);
        for (auto &element : made) element.release();
    }
    void Clear() const { SetTable({}, Table()); }

    // The stamp of the list's last change that made views gone.
    std::uint64_t Generation() const {
        MessageObject *root = Root();
        std::uint64_t generation = root->allChanged;
        if (root->generations) {
            const auto found = root->generations->find(&Array());
            if (found != root->generations->end()) generation = std::max(generation, found->second);
        }
        return generation;
    }
};

// A list view keeps its message object alive: the collector is shown that
// reference, as it is shown a message view's. No tp_clear: clearing the
// __dict__ that closes such a cycle breaks it.
template <class View>
py::custom_type_setup Collected() {
    return py::custom_type_setup([](PyHeapTypeObject *heapType) {
        // Made only by message objects: a list made in Python would stand
        // for no list.
        heapType->ht_type.tp_flags |= Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_DISALLOW_INSTANTIATION;
        heapType->ht_type.tp_traverse = [](PyObject *self, visitproc visit, void *arg) {
            auto *instance = reinterpret_cast<py::detail::instance *>(self);
            const auto holder = instance->get_value_and_holder();
            if (holder.holder_constructed()) Py_VISIT(static_cast<View *>(holder.value_ptr())->message.ptr());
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

// A list view's repr, which does not fail: a view whose list is gone says so.
template <class View, class Make>
py::str Shown(const View &l, Make make) {
    try {
        return make();
    } catch (py::error_already_set &e) {
        if (!e.matches(PyExc_IndexError)) throw;
        return py::str("<" + l.Name() + " of an element that its list no longer holds>");
    }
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
    py::class_<L>(module, name, doc, Collected<L>(), py::is_final())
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
                 if (IsSlice(key)) {
                     l.RefuseTextOrDict(value);
                     return l.Through("a slice of it was being written",
                                      [&](py::list &values) { values[key] = value; });
                 }
                 const Py_ssize_t index = IndexOf(key);
                 const T x =
                     l.Convert(value, index >= 0 ? index : index + l.template Find<typename L::Array>().GetSize());
                 std::vector<T> values = l.Values();
                 values[static_cast<std::size_t>(l.Within(index, static_cast<int>(values.size())))] = x;
                 l.Replace(values);
             })
        .def("__delitem__",
             [](const L &l, const py::object &key) {
                 l.Through("its elements were being deleted",
                           [&](py::list &values) { Check(PyObject_DelItem(values.ptr(), key.ptr()) == 0); });
             })
        .def(
            "insert",
            [](const L &l, const py::object &index, const py::object &value) {
                l.Through("a value was being inserted",
                          [&](py::list &values) { CallList(g_list.insert, values, index, value); });
            },
            py::arg("index"), py::arg("value"))
        .def(
            "append",
            [](const L &l, const py::object &value) {
                // Converted before the list is found: it may run Python code.
                const T x = l.Convert(value, l.template Find<typename L::Array>().GetSize());
                if (l.template Find<typename L::Array>().Add(x) != 0) throw std::bad_alloc(); // the most an int counts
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
                l.Through("an element was being popped",
                          [&](py::list &values) { popped = CallList(g_list.pop, values, index); });
                return popped;
            },
            py::arg("index") = -1)
        .def(
            "remove",
            [](const L &l, const py::object &value) {
                l.Through("the value to remove was being looked for",
                          [&](py::list &values) { CallList(g_list.remove, values, value); });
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
        .def(
            "sort",
            [](const L &l, const py::object &key, bool reverse) {
                // A key that changes the list meanwhile makes the sort fail,
                // rather than the sorted values replace its change.
                const std::vector<T> before = l.Values();
                py::list values = l.List();
                CallList(g_list.sort, values, py::arg("key") = key, py::arg("reverse") = reverse);
                std::vector<T> sorted = l.ConvertAll(values);
                l.Unchanged(before, "it was being sorted");
                l.Replace(sorted);
            },
            py::kw_only(), py::arg("key") = py::none(), py::arg("reverse") = false)
        .def("__repr__", [](const L &l) { return Shown(l, [&] { return py::repr(l.List()); }); });
}

void BindMessageList(py::module_ &module) {
    using L = MessageList;
    py::class_<L>(module, "MessageList",
                  "A sub-message array of a message object: a mutable sequence of views of its\n"
                  "elements. append() adds a fresh element (or a copy of a message or dict) and returns\n"
                  "it; resize(n) keeps the first n elements or adds fresh ones; extend, insert, del,\n"
                  "pop, remove, index, count, reverse and sort(key=...) work as a list's do. A view of an\n"
                  "element raises IndexError once the list has lost, gained in its middle or reordered\n"
                  "elements; appending and editing in place keep it.",
                  Collected<L>(), py::is_final())
        .def("__len__", &L::Count)
        .def("__getitem__",
             [](const L &l, const py::object &key) -> py::object {
                 if (IsSlice(key)) return l.Views(l.Count())[key];
                 const Py_ssize_t index = IndexOf(key);
                 return l.At(l.Within(index, l.Count()));
             })
        .def("__setitem__",
             [](const L &l, const py::object &index, const py::object &message) {
                 if (IsSlice(index)) throw py::type_error(l.Name() + " takes one element at a time, not a slice");
                 l.SetAt(index, message);
             })
        .def("__delitem__", [](const L &l, const py::object &key) { l.Delete(key); })
        .def(
            "append", [](const L &l, const py::object &value) { return l.Append(value); },
            py::arg("message") = py::none())
        .def(
            "extend", [](const L &l, const py::object &values) { l.Extend(values); }, py::arg("messages"))
        .def("__iadd__",
             [](py::object self, const py::object &values) {
                 self.cast<const L &>().Extend(values);
                 return self;
             })
        .def(
            "insert", [](const L &l, Py_ssize_t index, const py::object &value) { l.Insert(index, value); },
            py::arg("index"), py::arg("message") = py::none())
        .def(
            "pop", [](const L &l, Py_ssize_t index) { return l.Pop(index); }, py::arg("index") = -1)
        .def(
            "remove", [](const L &l, const py::object &value) { l.Delete(py::int_(l.IndexOfMessage(value))); },
            py::arg("message"))
        .def("reverse", [](const L &l) { l.Reverse(); })
        .def(
            "sort", [](const L &l, const py::object &key, bool reverse) { l.Sort(key, reverse); }, py::kw_only(),
            py::arg("key") = py::none(), py::arg("reverse") = false)
        .def(
            "resize", [](const L &l, Py_ssize_t n) { l.Resize(n); }, py::arg("n"))
        .def("clear", [](const L &l) { l.Clear(); })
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
        .def("index", [](const L &l, const py::object &value) { return l.IndexOfMessage(value); })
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
        .def("__repr__", [](const L &l) {
            return Shown(
                l, [&] { return py::reinterpret_steal<py::str>(Check(MessageListRepr(l.Array(), l.Element()))); });
        });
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

void AddListTypes(py::module_ &module, py::handle mutableSequence) {
    const py::handle list(reinterpret_cast<PyObject *>(&PyList_Type));
    // Held for good, as the module is.
    const auto method = [&](const char *name) { return py::object(list.attr(name)).release().ptr(); };
    g_list = {method("insert"), method("pop"),          method("remove"), method("index"),
              method("count"),  method("__reversed__"), method("sort")};
    BindValueList<int>(module, "IntList",
                       "An integer list of a message object: a mutable sequence of ints that writes\n"
                       "through to the object. len, reading, append and clear are O(1), extend O(k);\n"
                       "other changes rebuild the list.");
    BindValueList<double>(module, "DoubleList",
                          "A double list of a message object: a mutable sequence of floats that writes\n"
                          "through to the object. len, reading, append and clear are O(1), extend O(k);\n"
                          "other changes rebuild the list.");
    BindMessageList(module);
    for (const char *name : {"IntList", "DoubleList", "MessageList"})
        mutableSequence.attr("register")(module.attr(name));
}

} // namespace msgpy
