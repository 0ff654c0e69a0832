// A message object as Python values and back: to_dict and from_dict (the
// JSON mapping, walked with the catalogue's visitor straight into Python
// objects and out of them), the repr, and the questions whether a field holds
// a value, which fields do, and clearing them.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "MsgPyObjects.h"

namespace msgpy {
namespace {

// The C text of a string, which ends at its first zero byte.
std::size_t CTextSize(const CString &text) { return strnlen(text.ToStr(), static_cast<std::size_t>(text.GetSize())); }

// While it lives, the collector does not run: making the dicts and lists of
// to_dict then runs no Python code, so the object walked stays as it is.
class CollectorPaused {
public:
    CollectorPaused() noexcept : m_was(PyGC_Disable()) {}
    CollectorPaused(const CollectorPaused &) = delete;
    CollectorPaused &operator=(const CollectorPaused &) = delete;
    ~CollectorPaused() {
        if (m_was) PyGC_Enable();
    }

private:
    int m_was;
};

// ---- to_dict ----------------------------------------------------------------

PyObject *DictOf(const CMsgBase &object, const MsgClassInfo &info);

// The Python value of a member, or null with no error for a member that
// holds none (or with an error set when memory runs out).
struct ValueMaker {
    PyObject *operator()(const MsgField &, const CInt &v) const { return v.isSet ? PyLong_FromLong(v.value) : nullptr; }
    PyObject *operator()(const MsgField &, const CDbl &v) const {
        return v.isSet ? PyFloat_FromDouble(v.value) : nullptr;
    }
    PyObject *operator()(const MsgField &, const CBool &v) const {
        return v.isSet ? PyBool_FromLong(v.value) : nullptr;
    }
    PyObject *operator()(const MsgField &, const CString &v) const {
        const std::size_t size = CTextSize(v);
        return size > 0 ? TextToStr(v.ToStr(), size) : nullptr;
    }
    PyObject *operator()(const MsgField &, const CDate &v) const {
        return v.isSet ? TextToStr(v.text.ToStr(), CTextSize(v.text)) : nullptr;
    }
    template <class T>
    PyObject *operator()(const MsgField &, const CValueArray<T> &v) const {
        if (v.GetSize() == 0) return nullptr;
        PyObject *list = PyList_New(v.GetSize());
        for (int i = 0; list && i < v.GetSize(); ++i) {
            PyObject *x = Item(v.GetAt(i));
            if (!x)
                Py_CLEAR(list);
            else
                PyList_SET_ITEM(list, i, x);
        }
        return list;
    }
    static PyObject *Item(int x) { return PyLong_FromLong(x); }
    static PyObject *Item(double x) { return PyFloat_FromDouble(x); }
    PyObject *operator()(const MsgField &field, const CMsgBase &v) const {
        PyObject *dict = DictOf(v, *field.member);
        if (dict && PyDict_GET_SIZE(dict) == 0) Py_CLEAR(dict); // holds no value
        return dict;
    }
    PyObject *operator()(const MsgField &field, const CMsgPtrArray &v) const {
        const int count = MsgCatalogAccess::Count(v);
        if (count == 0) return nullptr;
        PyObject *list = PyList_New(count);
        CMsgBase *const *elements = MsgCatalogAccess::Elements(v);
        for (int i = 0; list && i < count; ++i) {
            PyObject *x = DictOf(*elements[i], *field.member);
            if (!x)
                Py_CLEAR(list);
            else
                PyList_SET_ITEM(list, i, x);
        }
        return list;
    }
};

PyObject *DictOf(const CMsgBase &object, const MsgClassInfo &info) {
    PyObject *dict = PyDict_New();
    if (!dict) return nullptr;
    PyObject *labels = LabelsOf(info);
    for (int i = 0; i < info.fieldCount; ++i) {
        PyObject *value = MsgVisitField(object, info.fields[i],
                                        [&](const auto &member) { return ValueMaker{}(info.fields[i], member); });
        if (!value) {
            if (PyErr_Occurred()) {
                Py_DECREF(dict);
                return nullptr;
            }
            continue;
        }
        const int done = PyDict_SetItem(dict, PyTuple_GET_ITEM(labels, i), value);
        Py_DECREF(value);
        if (done < 0) {
            Py_DECREF(dict);
            return nullptr;
        }
    }
    return dict;
}

// ---- from_dict --------------------------------------------------------------

// A strong reference, dropped at the end of its scope.
class Held {
public:
    explicit Held(PyObject *o) noexcept : m_o(Py_NewRef(o)) {}
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    ~Held() { Py_DECREF(m_o); }

private:
    PyObject *m_o;
};

// Reads a dict into a fresh object that nothing else reaches, so that the
// Python code that reading may run (a key's __eq__, an iterator, __index__,
// another thread meanwhile) cannot change it. What it reads from the dicts
// and lists it holds while it uses it: that code may change them too.
class DictReader {
public:
    DictReader(const MsgClassInfo &root, const std::string &prefix, bool ignoreUnknown)
        : m_root(root), m_ignoreUnknown(ignoreUnknown), m_prefix(prefix) {}

    bool Object(PyObject *dict, CMsgBase &target, const MsgClassInfo &info) {
        if (!PyDict_Check(dict)) return Fail("expected an object, found " + Found(dict));
        if (++m_depth > kDeepest) return Fail("the document nests deeper than this reader goes");
        PyObject *index = LabelIndexOf(info);
        const Py_ssize_t size = PyDict_GET_SIZE(dict);
        Py_ssize_t position = 0;
        PyObject *borrowedKey, *borrowedValue;
        while (PyDict_Next(dict, &position, &borrowedKey, &borrowedValue)) {
            // Held while they are read, whatever they are: Python code may
            // run meanwhile and drop them (a key's lookup, a value's
            // conversion, an error's text, the collector, and so another
            // thread), and what runs none today need not tomorrow.
            const Held key(borrowedKey), value(borrowedValue);
            if (!Item(dict, borrowedKey, borrowedValue, target, info, index)) return false;
            // A dict that changed meanwhile is refused, as Python's own
            // iteration refuses it: what was read of it may be another state's.
            if (PyDict_GET_SIZE(dict) != size) return Changed("dict");
        }
        --m_depth;
        return true;
    }

private:
    static constexpr int kDeepest = 64;

    bool Item(PyObject *, PyObject *key, PyObject *value, CMsgBase &target, const MsgClassInfo &info, PyObject *index) {
        if (!PyUnicode_Check(key)) return Fail("a key is " + Found(key) + ", not a string");
        PyObject *found = PyDict_GetItemWithError(index, key); // the module's, which nothing changes
        if (!found) {
            if (PyErr_Occurred()) return RefuseKeyRaised(Here(), key);
            if (m_ignoreUnknown) return true;
            return UnknownKey(key, info);
        }
        if (value == Py_None) return true; // null leaves the field as a fresh object has it
        const int i = static_cast<int>(PyLong_AsLong(found));
        m_steps[m_stepCount++] = {info.labels[i], -1};
        const MsgField &field = info.fields[i];
        if (!MsgVisitField(target, field, [&](auto &member) { return Read(member, field, value); })) return false;
        --m_stepCount;
        return true;
    }

    bool Fail(const std::string &problem) { return RefuseValue(Here(), PyExc_ValueError, problem); }
    bool Changed(const char *what) {
        std::string text = std::string(m_root.name) + ": the " + what + " changed size while it was read";
        const std::string path = Path();
        if (!path.empty()) text += " at " + path;
        PyErr_SetString(PyExc_RuntimeError, text.c_str());
        return false;
    }
    ValuePlace Here() const { return ValuePlace{m_root.name, nullptr, -1, true, &PathOf, this}; }
    // The path, made only for an error: from the prefix, a label or an
    // index per step.
    std::string Path() const {
        std::string path = m_prefix;
        for (int i = 0; i < m_stepCount; ++i) {
            if (m_steps[i].label) {
                if (!path.empty()) path += '.';
                path += m_steps[i].label;
            } else {
                path += "[" + std::to_string(m_steps[i].index) + "]";
            }
        }
        return path;
    }
    static std::string PathOf(const void *reader) { return static_cast<const DictReader *>(reader)->Path(); }
    bool UnknownKey(PyObject *key, const MsgClassInfo &info) {
        Py_ssize_t size = 0;
        const char *text = PyUnicode_AsUTF8AndSize(key, &size);
        if (!text) {
            PyErr_Clear();
            return Fail(std::string("the key is not valid UTF-8"));
        }
        std::string shown;
        if (!ShowStr(key, &shown)) return false;
        return Fail("unknown key \"" + shown + "\" in " + info.name +
                    UnknownKeyHint(info, text, static_cast<std::size_t>(size)));
    }

    bool Read(CInt &member, const MsgField &, PyObject *value) {
        int x = 0;
        if (!ToInt(value, &x, Here())) return false;
        member = x;
        return true;
    }
    bool Read(CDbl &member, const MsgField &, PyObject *value) {
        double x = 0;
        if (!ToDouble(value, &x, Here())) return false;
        member = x;
        return true;
    }
    bool Read(CBool &member, const MsgField &, PyObject *value) {
        bool x = false;
        if (!ToBool(value, &x, Here())) return false;
        member = x;
        return true;
    }
    // A text as assignment takes it: lone surrogates that stand for bytes
    // are those bytes.
    template <class Put>
    bool Text(PyObject *value, Put put) {
        const char *text;
        Py_ssize_t size;
        PyObject *keeper;
        if (!StrToText(value, &text, &size, &keeper, Here())) return false;
        const bool done = put(text, static_cast<int>(size));
        Py_XDECREF(keeper);
        return done || NoMemory();
    }
    bool Read(CString &member, const MsgField &, PyObject *value) {
        return Text(value, [&](const char *text, int size) { return size == 0 || member.Assign(text, size); });
    }
    bool Read(CDate &member, const MsgField &, PyObject *value) {
        return Text(value, [&](const char *text, int size) {
            if (!member.text.Assign(text, size)) return false;
            member.isSet = true;
            return true;
        });
    }
    // The items of a list, a tuple or another iterable (as assignment takes
    // them: not a text, bytes or a dict), with the path of each.
    template <class Each>
    bool Items(PyObject *value, const char *expected, Each each) {
        if (!PyList_Check(value) && !PyTuple_Check(value) &&
            (PyDict_Check(value) || PyUnicode_Check(value) || PyBytes_Check(value) || PyByteArray_Check(value) ||
             PyMemoryView_Check(value) || (!PyIter_Check(value) && !Py_TYPE(value)->tp_iter)))
            return Fail(std::string("expected ") + expected + ", found " + Found(value));
        // The list or tuple itself, or a new list of another iterable's
        // items (a subclass's __iter__ runs here), which nothing else reaches.
        PyObject *items =
            PyList_CheckExact(value) || PyTuple_CheckExact(value) ? Py_NewRef(value) : PySequence_List(value);
        if (!items)
            return RefuseRaised(Here(),
                                std::string("expected ") + expected + ", found " + Named(value) + " whose iteration");
        const Held keep(items);
        Py_DECREF(items);
        const Py_ssize_t count = PySequence_Fast_GET_SIZE(items);
        for (Py_ssize_t i = 0; i < count; ++i) {
            PyObject *borrowed = PySequence_Fast_GET_ITEM(items, i);
            const Held item(borrowed); // as a dict's values are
            m_steps[m_stepCount++] = {nullptr, i};
            if (!each(borrowed)) return false;
            // A list that the Python code run meanwhile shortened or grew is
            // refused, as a dict is.
            if (PySequence_Fast_GET_SIZE(items) != count) return Changed("list");
            --m_stepCount;
        }
        return true;
    }
    bool Read(CIntArray &member, const MsgField &, PyObject *value) {
        CIntArray values;
        return Items(value, "an array of integers",
                     [&](PyObject *item) {
                         int x = 0;
                         return ToInt(item, &x, Here()) && Add(values, x);
                     }) &&
               (member.Swap(values), true);
    }
    bool Read(CDblArray &member, const MsgField &, PyObject *value) {
        CDblArray values;
        return Items(value, "an array of numbers",
                     [&](PyObject *item) {
                         double x = 0;
                         return ToDouble(item, &x, Here()) && Add(values, x);
                     }) &&
               (member.Swap(values), true);
    }
    // A sub-message or element: a dict, or a message of its class, copied.
    bool Message(PyObject *value, CMsgBase &target, const MsgClassInfo &info) {
        if (PyDict_Check(value)) return Object(value, target, info);
        if (!IsMessageOf(value, info)) return Fail("expected an object, found " + Found(value));
        CMsgBase *source = Resolve(reinterpret_cast<MessageObject *>(value));
        return source && CopyInto(target, *source, info);
    }
    bool Read(CMsgBase &member, const MsgField &field, PyObject *value) {
        return Message(value, member, *field.member);
    }
    bool Read(CMsgPtrArray &member, const MsgField &field, PyObject *value) {
        const MsgClassInfo &element = *field.member;
        const std::unique_ptr<CMsgPtrArray> fresh(element.createArray());
        if (!fresh) return NoMemory();
        const bool done = Items(value, "an array of objects", [&](PyObject *item) {
            if (!PyDict_Check(item) && !IsMessageOf(item, element))
                return Fail("expected an object, found " + Found(item));
            if (fresh->Grow() < 0) return NoMemory();
            return Message(item, *MsgCatalogAccess::Elements(*fresh)[MsgCatalogAccess::Count(*fresh) - 1], element);
        });
        if (done) MsgCatalogAccess::SwapElements(member, *fresh);
        return done;
    }
    template <class T>
    bool Add(CValueArray<T> &values, T x) {
        try {
            // A list that holds the most values an int counts cannot grow.
            if (values.Add(x) != 0) throw std::bad_alloc();
            return true;
        } catch (...) {
            return NoMemory();
        }
    }
    bool NoMemory() {
        PyErr_NoMemory();
        return false;
    }

    const MsgClassInfo &m_root;
    bool m_ignoreUnknown;
    int m_depth = 0;
    std::string m_prefix;
    // The way down to what is read now: a field's label, or an element's
    // index (label null); two a level at most.
    struct Step {
        const char *label;
        Py_ssize_t index;
    };
    Step m_steps[2 * kDeepest + 2];
    int m_stepCount = 0;
};

// ---- repr -------------------------------------------------------------------

// Writes a constructor call that reads back where it can, cut at kReprBound
// characters.
class ReprWriter {
public:
    // name: the class's, unless given (a Python subclass's).
    bool Object(const CMsgBase &object, const MsgClassInfo &info, const char *name = nullptr) {
        m_text += name ? name : info.name;
        m_text += '(';
        bool first = true;
        for (int i = 0; i < info.fieldCount && !Full(); ++i) {
            const MsgField &field = info.fields[i];
            const std::size_t mark = m_text.size();
            if (!first) m_text += ", ";
            m_text += info.labels[i];
            m_text += '=';
            const bool held = MsgVisitField(object, field, [&](const auto &member) { return Value(member, field); });
            if (PyErr_Occurred()) return false;
            if (held)
                first = false;
            else
                m_text.resize(mark);
        }
        m_text += ')';
        return true;
    }
    bool List(const CMsgPtrArray &array, const MsgClassInfo &element) {
        m_text += '[';
        const int count = MsgCatalogAccess::Count(array);
        for (int i = 0; i < count && !Full(); ++i) {
            if (i > 0) m_text += ", ";
            if (!Object(*MsgCatalogAccess::Elements(array)[i], element)) return false;
        }
        m_text += ']';
        return true;
    }
    // The text, cut with "..." beyond the bound, between two characters.
    PyObject *Text() {
        if (Full()) {
            std::size_t end = 0;
            for (std::size_t chars = 0; chars <= kReprBound; ++end) chars += Starts(m_text[end]);
            m_text.resize(end - 1);
            m_text += "...";
        }
        return TextToStr(m_text.data(), m_text.size());
    }
    std::string &Raw() { return m_text; }

private:
    // The text is UTF-8 (a str's repr shows a lone surrogate as an escape),
    // and the bound counts characters, the bytes that begin one: counted
    // once, as the text grows (again when it was cut back below the count).
    static bool Starts(char byte) { return (static_cast<unsigned char>(byte) & 0xc0) != 0x80; }
    bool Full() {
        if (m_counted > m_text.size()) m_counted = m_chars = 0;
        for (; m_counted < m_text.size(); ++m_counted) m_chars += Starts(m_text[m_counted]);
        return m_chars > kReprBound;
    }
    void Double(double x) {
        char *shown = PyOS_double_to_string(x, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
        if (!shown) return;
        m_text += shown;
        PyMem_Free(shown);
    }
    void Str(const char *text, std::size_t size) {
        PyObject *str = TextToStr(text, size);
        PyObject *shown = str ? PyObject_Repr(str) : nullptr;
        Py_XDECREF(str);
        if (!shown) return;
        PyObject *bytes = PyUnicode_AsEncodedString(shown, "utf-8", "surrogateescape");
        Py_DECREF(shown);
        if (!bytes) return;
        m_text.append(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
        Py_DECREF(bytes);
    }
    bool Value(const CInt &v, const MsgField &) {
        if (v.isSet) m_text += std::to_string(v.value);
        return v.isSet;
    }
    bool Value(const CDbl &v, const MsgField &) {
        if (v.isSet) Double(v.value);
        return v.isSet;
    }
    bool Value(const CBool &v, const MsgField &) {
        if (v.isSet) m_text += v.value ? "True" : "False";
        return v.isSet;
    }
    bool Value(const CString &v, const MsgField &) {
        const std::size_t size = CTextSize(v);
        if (size > 0) Str(v.ToStr(), size);
        return size > 0;
    }
    bool Value(const CDate &v, const MsgField &) {
        if (v.isSet) Str(v.text.ToStr(), CTextSize(v.text));
        return v.isSet;
    }
    bool Value(const CIntArray &v, const MsgField &) {
        m_text += '[';
        for (int i = 0; i < v.GetSize() && !Full(); ++i) m_text += (i ? ", " : "") + std::to_string(v.GetAt(i));
        m_text += ']';
        return v.GetSize() > 0;
    }
    bool Value(const CDblArray &v, const MsgField &) {
        m_text += '[';
        for (int i = 0; i < v.GetSize() && !Full(); ++i) {
            if (i) m_text += ", ";
            Double(v.GetAt(i));
        }
        m_text += ']';
        return v.GetSize() > 0;
    }
    bool Value(const CMsgBase &v, const MsgField &field) {
        if (!MsgHoldsValue(v, *field.member)) return false;
        return Object(v, *field.member);
    }
    bool Value(const CMsgPtrArray &v, const MsgField &field) {
        if (MsgCatalogAccess::Count(v) == 0) return false;
        return List(v, *field.member);
    }

    std::string m_text;
    std::size_t m_counted = 0; // the bytes counted in m_chars
    std::size_t m_chars = 0;
};

// ---- presence ---------------------------------------------------------------

struct Holds {
    template <class T>
    bool operator()(const MsgField &, const T &v) const {
        return MsgHoldsValue(v);
    }
    bool operator()(const MsgField &field, const CMsgBase &v) const { return MsgHoldsValue(v, *field.member); }
};

// The index of a field of the class by its label; -1 with an error set.
int FieldIndex(const MsgClassInfo &info, PyObject *label) {
    if (!PyUnicode_Check(label)) {
        PyErr_Format(PyExc_TypeError, "a field's label is a str, not %s", Py_TYPE(label)->tp_name);
        return -1;
    }
    PyObject *found = PyDict_GetItemWithError(LabelIndexOf(info), label);
    if (!found) {
        if (!PyErr_Occurred()) PyErr_Format(PyExc_AttributeError, "%s has no field %R", info.name, label);
        return -1;
    }
    return static_cast<int>(PyLong_AsLong(found));
}

} // namespace

PyObject *ToDict(PyObject *self, PyObject *) {
    const CollectorPaused paused;
    const CMsgBase *object = Resolve(reinterpret_cast<MessageObject *>(self));
    if (!object) return nullptr;
    return DictOf(*object, ClassOf(self));
}

CMsgBase *ObjectFromDict(PyObject *dict, const MsgClassInfo &info, bool ignoreUnknown) noexcept {
    try {
        return ObjectFromDict(dict, info, ignoreUnknown, info, std::string());
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
        return nullptr;
    }
}

CMsgBase *ObjectFromDict(PyObject *dict, const MsgClassInfo &info, bool ignoreUnknown, const MsgClassInfo &root,
                         const std::string &prefix) noexcept {
    try {
        std::unique_ptr<CMsgBase> object(MsgNew(info.number));
        if (!object) {
            PyErr_NoMemory();
            return nullptr;
        }
        DictReader reader(root, prefix, ignoreUnknown);
        if (!reader.Object(dict, *object, info)) return nullptr;
        return object.release();
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
        return nullptr;
    }
}

int AssignMessage(MessageObject *self, const FieldRef &ref, PyObject *value) noexcept {
    const MsgClassInfo &member = *ref.field().member;
    std::unique_ptr<CMsgBase> made;
    if (value == Py_None) {
        made.reset(MsgNew(member.number));
        if (!made) {
            PyErr_NoMemory();
            return -1;
        }
    } else if (PyDict_Check(value)) {
        made.reset(ObjectFromDict(value, member, false, *ref.owner, ref.label()));
        if (!made) return -1;
    } else if (!IsMessageOf(value, member)) {
        PyErr_Format(PyExc_TypeError, "%s.%s takes %s %s, a dict or None, not %s", ref.owner->name, ref.label(),
                     Article(member.name), member.name,
                     IsMessage(value) ? ClassOf(value).name : Py_TYPE(value)->tp_name);
        return -1;
    }
    CMsgBase *source = made ? made.get() : Resolve(reinterpret_cast<MessageObject *>(value));
    if (!source) return -1;
    CMsgBase *target = Resolve(self);
    if (!target) return -1;
    CMsgBase &into = MsgFieldOf<CMsgBase>(*target, ref.field());
    if (&into == source) return 0;
    ContentsReplaced(RootOf(self), into, member);
    return CopyInto(into, *source, member) ? 0 : -1;
}

namespace {

// The class of an object as repr names it: its Python class's name, so
// that an object of a Python subclass shows as one, as objects of Python's
// own classes do (type(o).__name__, which may hold a dot, unlike the module's
// tp_name "msglib.M_EqStd" after it).
const char *ClassName(PyObject *o) noexcept {
    PyTypeObject *type = Py_TYPE(o);
    if (type->tp_flags & Py_TPFLAGS_HEAPTYPE) {
        if (const char *name = PyUnicode_AsUTF8(reinterpret_cast<PyHeapTypeObject *>(type)->ht_name)) return name;
        PyErr_Clear();
    }
    const char *dot = std::strrchr(type->tp_name, '.');
    return dot ? dot + 1 : type->tp_name;
}

} // namespace

PyObject *MessageRepr(PyObject *o) {
    auto *self = reinterpret_cast<MessageObject *>(o);
    const CMsgBase *object = Resolve(self);
    if (!object) {
        // repr() does not fail: it says what the view stands for instead.
        PyErr_Clear();
        return PyUnicode_FromFormat("<view of %s: an element that its list no longer holds>", ClassOf(o).name);
    }
    ReprWriter writer;
    if (self->root)
        writer.Raw() = std::string("<view of ") + ClassName(reinterpret_cast<PyObject *>(self->root)) + ": ";
    if (!writer.Object(*object, ClassOf(o), ClassName(o))) return nullptr;
    if (self->root) {
        PyObject *text = writer.Text();
        if (!text) return nullptr;
        PyObject *closed = PyUnicode_FromFormat("%U>", text);
        Py_DECREF(text);
        return closed;
    }
    return writer.Text();
}

PyObject *MessageListRepr(const CMsgPtrArray &array, const MsgClassInfo &element) noexcept {
    try {
        ReprWriter writer;
        if (!writer.List(array, element)) return nullptr;
        return writer.Text();
    } catch (const std::bad_alloc &) {
        return PyErr_NoMemory();
    }
}

PyObject *Has(PyObject *self, PyObject *label) {
    const int i = FieldIndex(ClassOf(self), label);
    if (i < 0) return nullptr;
    const CMsgBase *object = Resolve(reinterpret_cast<MessageObject *>(self));
    if (!object) return nullptr;
    const MsgField &field = ClassOf(self).fields[i];
    return PyBool_FromLong(MsgVisitField(*object, field, [&](const auto &member) { return Holds{}(field, member); }));
}

PyObject *SetFields(PyObject *self, PyObject *) {
    const MsgClassInfo &info = ClassOf(self);
    PyObject *labels = LabelsOf(info);
    PyObject *out = PyDict_New();
    for (int i = 0; out && i < info.fieldCount; ++i) {
        const CMsgBase *object = Resolve(reinterpret_cast<MessageObject *>(self));
        if (!object) {
            Py_CLEAR(out);
            break;
        }
        const MsgField &field = info.fields[i];
        if (!MsgVisitField(*object, field, [&](const auto &member) { return Holds{}(field, member); })) continue;
        PyObject *label = PyTuple_GET_ITEM(labels, i);
        PyObject *value = PyObject_GetAttr(self, label);
        if (!value || PyDict_SetItem(out, label, value) < 0) Py_CLEAR(out);
        Py_XDECREF(value);
    }
    return out;
}

PyObject *Clear(PyObject *self, PyObject *args) {
    PyObject *label = nullptr;
    if (!PyArg_ParseTuple(args, "|O:clear", &label)) return nullptr;
    const MsgClassInfo &info = ClassOf(self);
    if (label) {
        if (FieldIndex(info, label) < 0) return nullptr;
        if (PyObject_SetAttr(self, label, Py_None) < 0) return nullptr;
        Py_RETURN_NONE;
    }
    std::unique_ptr<CMsgBase> fresh(MsgNew(info.number));
    if (!fresh) return PyErr_NoMemory();
    auto *message = reinterpret_cast<MessageObject *>(self);
    CMsgBase *object = Resolve(message);
    if (!object) return nullptr;
    ContentsReplaced(RootOf(message), *object, info);
    if (!CopyInto(*object, *fresh, info)) return nullptr;
    Py_RETURN_NONE;
}

} // namespace msgpy
