// Message objects: the base class msglib.Message, a Python class per class of
// the catalogue, roots and views.
#include "MsgPyObjects.h"

#include "MsgJsonEngine.h"

#include <climits>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace msgpy {
namespace {

PyTypeObject *g_messageType = nullptr;
PyObject *g_errorType = nullptr;
std::unordered_map<const MsgClassInfo *, PyTypeObject *> g_typeOfClass;
std::unordered_map<PyTypeObject *, const MsgClassInfo *> g_classOfType;
std::vector<PyTypeObject *> g_classes; // in the catalogue's order
// A heap type made from a PyType_Spec keeps pointing at the name it gave: the names
// are kept here for good, as the types are.
std::deque<std::string> g_typeNames;
// Per class: its labels (a tuple) and the index of each (a dict).
std::unordered_map<const MsgClassInfo *, std::pair<PyObject *, PyObject *>> g_labels;

const char *TypeName(PyObject *o) noexcept { return Py_TYPE(o)->tp_name; }

void MessageDealloc(PyObject *o) {
    auto *self = reinterpret_cast<MessageObject *>(o);
    PyTypeObject *type = Py_TYPE(o);
    PyObject_GC_UnTrack(o);
    if (self->root)
        Py_DECREF(self->root);
    else
        delete self->object;
    delete self->generations;
    PyMem_Free(self->steps);
    type->tp_free(o);
    Py_DECREF(type);
}

// A view's root is the one reference the collector has to be shown: an
// object of a class made in Python may hold a view of itself in its
// __dict__. Clearing the __dict__ breaks such a cycle, so there is no
// tp_clear: a view keeps its root to the end.
int MessageTraverse(PyObject *o, visitproc visit, void *arg) {
    Py_VISIT(reinterpret_cast<PyObject *>(reinterpret_cast<MessageObject *>(o)->root));
    Py_VISIT(reinterpret_cast<PyObject *>(Py_TYPE(o)));
    return 0;
}

PyObject *MessageNew(PyTypeObject *type, PyObject *, PyObject *) {
    const MsgClassInfo *info = ClassOfType(type);
    if (!info) {
        PyErr_Format(PyExc_TypeError,
                     "%s is the base of the message classes: make an object of one of them, such as "
                     "msglib.M_EqStd(), or with msglib.new(name)",
                     type->tp_name);
        return nullptr;
    }
    CMsgBase *object = MsgNew(info->number);
    if (!object) return PyErr_NoMemory();
    return NewRoot(type, object, *info);
}

// Keyword arguments set fields, as assignments do.
int MessageInit(PyObject *self, PyObject *args, PyObject *kwargs) {
    if (PyTuple_GET_SIZE(args) > 0) {
        PyErr_Format(PyExc_TypeError, "%s() takes fields as keyword arguments only", TypeName(self));
        return -1;
    }
    if (!kwargs) return 0;
    Py_ssize_t position = 0;
    PyObject *key, *value;
    while (PyDict_Next(kwargs, &position, &key, &value)) {
        // Held while they are used: the lookup and the conversion run Python
        // code, which may change the dict.
        Py_INCREF(key);
        Py_INCREF(value);
        PyObject *descriptor = PyObject_GetAttr(reinterpret_cast<PyObject *>(Py_TYPE(self)), key);
        int result = -1;
        if (!descriptor || !IsField(descriptor)) {
            PyErr_Clear();
            // Python's lookup of an attribute drops what the key's own
            // __hash__ or __eq__ raised: the labels' index raises it again,
            // and it passes as a keyword value's own error does.
            if (!PyDict_GetItemWithError(LabelIndexOf(ClassOf(self)), key) && PyErr_Occurred())
                RefuseKeyRaised(ValuePlace{ClassOf(self).name, "", -1, false}, key);
            else
                PyErr_Format(PyExc_TypeError, "%s() has no field %R", TypeName(self), key);
        } else {
            result = SetField(descriptor, self, value);
        }
        Py_XDECREF(descriptor);
        Py_DECREF(key);
        Py_DECREF(value);
        if (result < 0) return -1;
    }
    return 0;
}

// A gone view is false no more than it is anything else: it raises
// IndexError, as a gone list view does.
int MessageBool(PyObject *o) { return Resolve(reinterpret_cast<MessageObject *>(o)) ? 1 : -1; }

PyObject *MessageRichCompare(PyObject *a, PyObject *b, int op) {
    if ((op != Py_EQ && op != Py_NE) || !IsMessage(b)) Py_RETURN_NOTIMPLEMENTED;
    CMsgBase *x = Resolve(reinterpret_cast<MessageObject *>(a));
    if (!x) return nullptr;
    CMsgBase *y = Resolve(reinterpret_cast<MessageObject *>(b));
    if (!y) return nullptr;
    return PyBool_FromLong(MsgEqual(*x, *y) == (op == Py_EQ));
}

// __class__ as object's, but an object may only pass to a class of the same
// catalogue class: Python lets it pass to any class of the same layout, and
// the fields would then be read at another class's offsets.
PyObject *GetClass(PyObject *o, void *) { return Py_NewRef(reinterpret_cast<PyObject *>(Py_TYPE(o))); }

int SetClass(PyObject *o, PyObject *value, void *) {
    if (value && PyType_Check(value) && ClassOfType(reinterpret_cast<PyTypeObject *>(value)) != &ClassOf(o)) {
        const char *name = TypeName(o), *other = reinterpret_cast<PyTypeObject *>(value)->tp_name;
        PyErr_Format(PyExc_TypeError, "%s %s object cannot become %s %s object", Article(name), name, Article(other),
                     other);
        return -1;
    }
    PyObject *setter = PyDict_GetItemString(PyBaseObject_Type.tp_dict, "__class__");
    if (!setter || !Py_TYPE(setter)->tp_descr_set) {
        PyErr_SetString(PyExc_SystemError, "object.__class__ is not a descriptor");
        return -1;
    }
    return Py_TYPE(setter)->tp_descr_set(setter, o, value);
}

PyGetSetDef kMessageGetSets[] = {{"__class__", GetClass, SetClass, nullptr, nullptr},
                                 {nullptr, nullptr, nullptr, nullptr, nullptr}};

const char kMessageDoc[] =
    "The base of every message class. A message object either owns its fields or is a view of a\n"
    "sub-message or list element inside another object, which it keeps alive.";

// The constructor's signature, which inspect and help() read, and what the
// class is.
std::string ClassDoc(const MsgClassInfo &info) {
    std::string doc = std::string(info.name) + "(";
    for (int i = 0; i < info.fieldCount; ++i) doc += (i == 0 ? "*, " : ", ") + std::string(info.labels[i]) + "=None";
    return doc + ")\n--\n\nMessage " + std::to_string(info.number) + " of the dictionary.";
}

// The bytes of a document: a str's UTF-8, which a str of ASCII characters
// hands over without a copy, or those of a bytes-like object.
class Document {
public:
    Document() = default;
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;
    ~Document() {
        if (m_held) PyBuffer_Release(&m_buffer);
        Py_XDECREF(m_encoded);
    }
    bool Open(PyObject *text) {
        if (PyUnicode_Check(text)) {
            m_data = PyUnicode_AsUTF8AndSize(text, &m_size);
            if (!m_data) {
                // Lone surrogates, which no document holds: encoded as
                // themselves, the reader refuses them where they stand (at
                // the offset from which msglib.Error finds the character).
                if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return false;
                PyErr_Clear();
                m_encoded = PyUnicode_AsEncodedString(text, "utf-8", "surrogatepass");
                if (!m_encoded) return false;
                m_data = PyBytes_AS_STRING(m_encoded);
                m_size = PyBytes_GET_SIZE(m_encoded);
            }
        } else if (PyObject_CheckBuffer(text) && PyObject_GetBuffer(text, &m_buffer, PyBUF_SIMPLE) == 0) {
            m_held = true;
            m_data = static_cast<const char *>(m_buffer.buf);
            m_size = m_buffer.len;
        } else {
            PyErr_Clear();
            PyErr_Format(PyExc_TypeError, "from_json takes a str or bytes, not %s", TypeName(text));
            return false;
        }
        if (m_size > INT_MAX) {
            PyErr_SetString(PyExc_ValueError, "from_json takes a document of at most 2**31-1 bytes");
            return false;
        }
        return true;
    }
    const char *Data() const { return m_data; }
    int Size() const { return static_cast<int>(m_size); }

private:
    Py_buffer m_buffer{};
    bool m_held = false;
    PyObject *m_encoded = nullptr; // a str's bytes when it holds lone surrogates
    const char *m_data = nullptr;
    Py_ssize_t m_size = 0;
};

PyObject *ToJson(PyObject *self, PyObject *args, PyObject *kwargs) {
    static char pretty_keyword[] = "pretty";
    static char *keywords[] = {pretty_keyword, nullptr};
    int pretty = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|p:to_json", keywords, &pretty)) return nullptr;
    CMsgBase *object = Resolve(reinterpret_cast<MessageObject *>(self));
    if (!object) return nullptr;
    CStream out;
    const int code = MsgToJson(*object, &out, pretty ? MsgJsonStyle::kPretty : MsgJsonStyle::kCompact);
    if (code < 0) {
        RaiseJsonError(code); // writing leaves the object's own text as it was
        return nullptr;
    }
    return PyUnicode_DecodeUTF8(out.GetData(), out.GetSize(), nullptr);
}

// Raises msglib.Error for a document that did not read, located: the
// Python side finds the path, line and column from the text and the document.
void RaiseDocumentError(int code, CMsgBase &object, const MsgClassInfo &info, PyObject *document) {
    if (code == kMsgJsonOutOfMemory) {
        PyErr_NoMemory();
        return;
    }
    PyObject *text = ReadFailureText(object, info);
    if (!text) return;
    // The name made once: a name made per call would stay in the
    // interpreter's type cache, one more each time.
    static PyObject *name = PyUnicode_InternFromString("_in_document");
    PyObject *number = name ? PyLong_FromLong(code) : nullptr;
    PyObject *error = number ? PyObject_CallMethodObjArgs(g_errorType, name, number, text, document, nullptr) : nullptr;
    Py_XDECREF(number);
    Py_DECREF(text);
    if (!error) return;
    PyErr_SetObject(g_errorType, error);
    Py_DECREF(error);
}

// Reads a document into a fresh object of class info; null with an error set.
CMsgBase *ReadDocument(PyObject *text, const MsgClassInfo &info, bool ignoreUnknown) {
    Document document;
    if (!document.Open(text)) return nullptr;
    CMsgBase *object = MsgNew(info.number);
    if (!object) {
        PyErr_NoMemory();
        return nullptr;
    }
    msgjson::ForgetUnknownKey();
    const int code = MsgFromJson(*object, document.Data(), document.Size(),
                                 ignoreUnknown ? MsgJsonRead::kIgnoreUnknownKeys : MsgJsonRead::kStrict);
    if (code < 0) {
        RaiseDocumentError(code, *object, info, text);
        delete object;
        return nullptr;
    }
    return object;
}

// A class method that makes an object of its class from its one positional
// argument, with the keyword ignore_unknown: from_json and from_dict.
PyObject *ReadNew(PyObject *cls, PyObject *args, PyObject *kwargs, const char *format, const char *name,
                  CMsgBase *(*read)(PyObject *, const MsgClassInfo &, bool)) {
    static char source_keyword[] = ""; // positional only
    static char ignore_keyword[] = "ignore_unknown";
    static char *keywords[] = {source_keyword, ignore_keyword, nullptr};
    PyObject *source;
    int ignore = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, keywords, &source, &ignore)) return nullptr;
    const MsgClassInfo *info = ClassOfType(reinterpret_cast<PyTypeObject *>(cls));
    if (!info) {
        PyErr_Format(PyExc_TypeError, "%s is a class method of the message classes, such as M_EqStd", name);
        return nullptr;
    }
    CMsgBase *object = read(source, *info, ignore != 0);
    if (!object) return nullptr;
    return NewRoot(reinterpret_cast<PyTypeObject *>(cls), object, *info);
}

PyObject *FromJson(PyObject *cls, PyObject *args, PyObject *kwargs) {
    return ReadNew(cls, args, kwargs, "O|$p:from_json", "from_json", &ReadDocument);
}

PyObject *FromDict(PyObject *cls, PyObject *args, PyObject *kwargs) {
    return ReadNew(cls, args, kwargs, "O|$p:from_dict", "from_dict", &ObjectFromDict);
}

PyObject *Dump(PyObject *self, PyObject *) {
    CMsgBase *object = Resolve(reinterpret_cast<MessageObject *>(self));
    if (!object) return nullptr;
    CStream out;
    object->Dump(&out);
    return TextToStr(out.GetData(), static_cast<std::size_t>(out.GetSize()));
}

// copy.copy and copy.deepcopy (memo None for copy.copy): both copy the whole
// tree, into a new root; an object of a Python subclass takes its state
// along as copy does.
PyObject *CopyWith(PyObject *self, PyObject *memo) {
    CMsgBase *object = Resolve(reinterpret_cast<MessageObject *>(self));
    if (!object) return nullptr;
    CMsgBase *copy = MsgClone(*object);
    if (!copy) return PyErr_NoMemory();
    PyObject *made = NewRoot(Py_TYPE(self), copy, ClassOf(self));
    if (!made || TypeOfClass(ClassOf(self)) == Py_TYPE(self)) return made;
    return CopyState(self, made, memo);
}

PyObject *Copy(PyObject *self, PyObject *) { return CopyWith(self, Py_None); }
PyObject *DeepCopy(PyObject *self, PyObject *memo) { return CopyWith(self, memo); }

PyMethodDef kMessageMethods[] = {
    {"to_json", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&ToJson)), METH_VARARGS | METH_KEYWORDS,
     "to_json($self, /, pretty=False)\n--\n\n"
     "The object as one JSON object: compact, or indented with pretty=True.\n"
     "Raises msglib.Error for a text that is not UTF-8."},
    {"from_json", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&FromJson)),
     METH_VARARGS | METH_KEYWORDS | METH_CLASS,
     "from_json($cls, text, /, *, ignore_unknown=False)\n--\n\n"
     "A new object of the class read from a JSON document, a str or bytes.\n"
     "Raises msglib.Error, with the field's path, the byte offset, line and column, when it does\n"
     "not read. ignore_unknown=True skips keys that the class does not have."},
    {"to_dict", &ToDict, METH_NOARGS,
     "to_dict($self, /)\n--\n\n"
     "The object as the JSON mapping in Python values: a dict of the fields that hold a value,\n"
     "sub-messages as dicts, lists as lists."},
    {"from_dict", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&FromDict)),
     METH_VARARGS | METH_KEYWORDS | METH_CLASS,
     "from_dict($cls, d, /, *, ignore_unknown=False)\n--\n\n"
     "A new object of the class read from a dict as to_dict makes it, as strictly as from_json.\n"
     "Raises msglib.Error, with the field's path, when it does not read."},
    {"has", &Has, METH_O,
     "has($self, label, /)\n--\n\n"
     "Whether the field holds a value: a set value, a text that is not empty, a list that is\n"
     "not empty, a sub-message one of whose fields holds a value."},
    {"set_fields", &SetFields, METH_NOARGS,
     "set_fields($self, /)\n--\n\nThe fields that hold a value, label to value, in declaration order."},
    {"clear", &Clear, METH_VARARGS,
     "clear($self, label=None, /)\n--\n\nUnsets the field of that label, or every field."},
    {"dump", &Dump, METH_NOARGS, "dump($self, /)\n--\n\nThe object's Dump text."},
    {"__copy__", &Copy, METH_NOARGS, "__copy__($self, /)\n--\n\nA deep copy, as copy.deepcopy makes."},
    {"__deepcopy__", &DeepCopy, METH_O, "__deepcopy__($self, memo, /)\n--\n\nA deep copy."},
    {nullptr, nullptr, 0, nullptr}};

PyTypeObject *MakeClass(const MsgClassInfo &info) {
    g_typeNames.push_back(std::string("msglib.") + info.name);
    const std::string doc = ClassDoc(info);
    // The collector's part comes from msglib.Message.
    PyType_Slot slots[] = {{Py_tp_doc, const_cast<char *>(doc.c_str())}, {0, nullptr}};
    PyType_Spec spec = {g_typeNames.back().c_str(), 0, 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, slots};
    PyObject *bases = PyTuple_Pack(1, g_messageType);
    if (!bases) return nullptr;
    PyObject *type = PyType_FromSpecWithBases(&spec, bases);
    Py_DECREF(bases);
    return reinterpret_cast<PyTypeObject *>(type);
}

// The fields as descriptors, and the class's number and labels.
bool AddFields(PyTypeObject *type, const MsgClassInfo &info) {
    PyObject *labels = PyTuple_New(info.fieldCount);
    if (!labels) return false;
    for (int i = 0; i < info.fieldCount; ++i) {
        PyObject *label = PyUnicode_FromString(info.labels[i]);
        if (!label) {
            Py_DECREF(labels);
            return false;
        }
        PyTuple_SET_ITEM(labels, i, label);
        PyObject *field = NewField(type, info, i);
        if (!field || PyObject_SetAttr(reinterpret_cast<PyObject *>(type), label, field) < 0) {
            Py_XDECREF(field);
            Py_DECREF(labels);
            return false;
        }
        Py_DECREF(field);
    }
    PyObject *index = PyDict_New();
    for (int i = 0; index && i < info.fieldCount; ++i) {
        PyObject *at = PyLong_FromLong(i);
        if (!at || PyDict_SetItem(index, PyTuple_GET_ITEM(labels, i), at) < 0) Py_CLEAR(index);
        Py_XDECREF(at);
    }
    if (!index) {
        Py_DECREF(labels);
        return false;
    }
    g_labels[&info] = {Py_NewRef(labels), index}; // the module's for good
    PyObject *number = PyLong_FromLong(info.number);
    const bool done = number && PyObject_SetAttrString(reinterpret_cast<PyObject *>(type), "fields", labels) == 0 &&
                      PyObject_SetAttrString(reinterpret_cast<PyObject *>(type), "number", number) == 0;
    Py_XDECREF(number);
    Py_DECREF(labels);
    return done;
}

} // namespace

namespace {
std::uint64_t g_stamp = 0;
} // namespace

std::uint64_t Stamp() noexcept { return g_stamp; }

void ElementsChanged(MessageObject *root, const CMsgPtrArray &array) noexcept {
    try {
        if (!root->generations) root->generations = new Generations;
        (*root->generations)[&array] = ++g_stamp;
    } catch (...) {
        // Out of memory: the change cannot be kept for the array alone, so
        // it is kept for every list of the root.
        root->allChanged = ++g_stamp;
    }
}

namespace {

// The arrays reached through sub-messages, for ContentsReplaced.
struct ReplacedArrays {
    MessageObject *root;
    template <class T>
    void operator()(const MsgField &, const char *, T &) const {}
    void operator()(const MsgField &field, const char *, CMsgBase &member) const {
        MsgForEachField(member, *field.member, *this);
    }
    void operator()(const MsgField &, const char *, CMsgPtrArray &array) const {
        if (MsgCatalogAccess::Count(array) > 0) ElementsChanged(root, array);
    }
};

} // namespace

void ContentsReplaced(MessageObject *root, CMsgBase &object, const MsgClassInfo &info) noexcept {
    MsgForEachField(object, info, ReplacedArrays{root});
}

CMsgBase *StepInto(MessageObject *root, char *object, const ElementStep &step) noexcept {
    const auto &array = *reinterpret_cast<const CMsgPtrArray *>(object + step.arrayOffset);
    const int count = MsgCatalogAccess::Count(array);
    if (step.made < root->allChanged) {
        PyErr_Format(PyExc_IndexError,
                     "element %d of %s is gone: the list has lost, gained or reordered elements since", step.index,
                     step.label);
        return nullptr;
    }
    if (root->generations) {
        const auto found = root->generations->find(&array);
        if (found != root->generations->end() && found->second > step.made) {
            PyErr_Format(PyExc_IndexError,
                         "element %d of %s is gone: the list has lost, gained or reordered elements since", step.index,
                         step.label);
            return nullptr;
        }
    }
    if (step.index >= count) {
        PyErr_Format(PyExc_IndexError, "element %d of %s is gone: the list holds %d now", step.index, step.label,
                     count);
        return nullptr;
    }
    return MsgCatalogAccess::Elements(array)[step.index];
}

PyTypeObject *MessageType() noexcept { return g_messageType; }

PyObject *LabelsOf(const MsgClassInfo &info) noexcept { return g_labels.at(&info).first; }
PyObject *LabelIndexOf(const MsgClassInfo &info) noexcept { return g_labels.at(&info).second; }

PyTypeObject *TypeOfClass(const MsgClassInfo &info) noexcept {
    const auto found = g_typeOfClass.find(&info);
    return found == g_typeOfClass.end() ? nullptr : found->second;
}

const MsgClassInfo *ClassOfType(PyTypeObject *type) noexcept {
    for (; type; type = type->tp_base) {
        const auto found = g_classOfType.find(type);
        if (found != g_classOfType.end()) return found->second;
    }
    return nullptr;
}

bool AddMessageClasses(PyObject *module) noexcept {
    try {
        PyType_Slot slots[] = {{Py_tp_dealloc, reinterpret_cast<void *>(&MessageDealloc)},
                               {Py_tp_traverse, reinterpret_cast<void *>(&MessageTraverse)},
                               {Py_tp_new, reinterpret_cast<void *>(&MessageNew)},
                               {Py_tp_init, reinterpret_cast<void *>(&MessageInit)},
                               {Py_tp_repr, reinterpret_cast<void *>(&MessageRepr)},
                               {Py_nb_bool, reinterpret_cast<void *>(&MessageBool)},
                               {Py_tp_richcompare, reinterpret_cast<void *>(&MessageRichCompare)},
                               {Py_tp_hash, reinterpret_cast<void *>(&PyObject_HashNotImplemented)},
                               {Py_tp_doc, const_cast<char *>(kMessageDoc)},
                               {Py_tp_methods, kMessageMethods},
                               {Py_tp_getset, kMessageGetSets},
                               {0, nullptr}};
        PyType_Spec spec = {"msglib.Message", sizeof(MessageObject), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE | Py_TPFLAGS_HAVE_GC, slots};
        g_messageType = reinterpret_cast<PyTypeObject *>(PyType_FromSpec(&spec));
        if (!g_messageType || PyModule_AddObjectRef(module, "Message", reinterpret_cast<PyObject *>(g_messageType)) < 0)
            return false;
        // Every class first, then their fields, which name their member
        // classes.
        const int count = MsgClassCount();
        g_classes.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const MsgClassInfo &info = *MsgClassAt(i);
            PyTypeObject *type = MakeClass(info);
            if (!type) return false;
            g_classes.push_back(type); // the module's for good
            g_typeOfClass[&info] = type;
            g_classOfType[type] = &info;
            if (PyModule_AddObjectRef(module, info.name, reinterpret_cast<PyObject *>(type)) < 0) return false;
        }
        for (int i = 0; i < count; ++i) {
            PyTypeObject *type = g_classes[static_cast<std::size_t>(i)];
            if (!AddFields(type, *MsgClassAt(i))) return false;
            // Now closed: an object of these classes cannot pass to another
            // (__class__), and their fields stay theirs.
            type->tp_flags |= Py_TPFLAGS_IMMUTABLETYPE;
            PyType_Modified(type);
        }
        return true;
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
        return false;
    }
}

PyObject *ClassList() noexcept {
    PyObject *list = PyList_New(static_cast<Py_ssize_t>(g_classes.size()));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < g_classes.size(); ++i)
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), Py_NewRef(reinterpret_cast<PyObject *>(g_classes[i])));
    return list;
}

PyObject *NewRoot(PyTypeObject *type, CMsgBase *object, const MsgClassInfo &info) noexcept {
    auto *self = reinterpret_cast<MessageObject *>(type->tp_alloc(type, 0));
    if (!self) {
        delete object;
        return nullptr;
    }
    self->object = object;
    self->info = &info;
    return reinterpret_cast<PyObject *>(self);
}

namespace {

// A view below parent: its steps, with one more step when step is given.
PyObject *NewView(MessageObject *parent, PyTypeObject *type, const MsgClassInfo &info, const ElementStep *step,
                  std::uint32_t offset) {
    const int count = parent->stepCount + (step ? 1 : 0);
    ElementStep *steps = nullptr;
    if (count > 0) {
        steps = static_cast<ElementStep *>(PyMem_Malloc(sizeof(ElementStep) * static_cast<std::size_t>(count)));
        if (!steps) return PyErr_NoMemory();
        if (parent->stepCount > 0)
            std::memcpy(steps, parent->steps, sizeof(ElementStep) * static_cast<std::size_t>(parent->stepCount));
        if (step) steps[count - 1] = *step;
    }
    auto *view = reinterpret_cast<MessageObject *>(type->tp_alloc(type, 0));
    if (!view) {
        PyMem_Free(steps);
        return nullptr;
    }
    MessageObject *root = parent->root ? parent->root : parent;
    Py_INCREF(root);
    view->root = root;
    view->steps = steps;
    view->stepCount = count;
    view->offset = offset;
    view->info = &info;
    return reinterpret_cast<PyObject *>(view);
}

} // namespace

PyObject *NewMemberView(MessageObject *parent, std::uint32_t offset, PyTypeObject *type,
                        const MsgClassInfo &info) noexcept {
    return NewView(parent, type, info, nullptr, parent->offset + offset);
}

PyObject *NewElementView(MessageObject *parent, std::uint32_t arrayOffset, const char *label, int index,
                         PyTypeObject *type, const MsgClassInfo &info) noexcept {
    const ElementStep step{parent->offset + arrayOffset, index, label, Stamp()};
    return NewView(parent, type, info, &step, 0);
}

bool CopyInto(CMsgBase &target, CMsgBase &source, const MsgClassInfo &info) noexcept {
    if (&target == &source) return true;
    if (MsgCatalogAccess::Copy(target, source, info)) return true;
    PyErr_NoMemory();
    return false;
}

PyObject *TextToStr(const char *text, std::size_t size) noexcept {
    return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(size), "surrogateescape");
}

namespace {

// Refuses a str whose lone surrogates stand for no bytes, with the error
// set (if any) by encoding it: an assigned one raises UnicodeEncodeError,
// where the encoding failed, with the text that every road gives.
bool RefuseSurrogates(PyObject *value, const ValuePlace &place) noexcept {
    Py_ssize_t start = -1, end = -1;
    if (PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return false;
        PyObject *type, *error, *traceback;
        PyErr_Fetch(&type, &error, &traceback);
        PyErr_NormalizeException(&type, &error, &traceback);
        if (PyUnicodeEncodeError_GetStart(error, &start) < 0 || PyUnicodeEncodeError_GetEnd(error, &end) < 0) {
            PyErr_Clear();
            start = -1;
        }
        Py_XDECREF(type);
        Py_XDECREF(error);
        Py_XDECREF(traceback);
    }
    const char *problem = "a text takes lone surrogates only as they stand for bytes that are not UTF-8";
    if (place.dict || start < 0) return RefuseValue(place, PyExc_ValueError, problem);
    RefuseValue(place, PyExc_ValueError, problem);
    PyObject *type, *text, *traceback;
    PyErr_Fetch(&type, &text, &traceback);
    PyObject *error =
        text ? PyObject_CallFunction(PyExc_UnicodeEncodeError, "sOnnO", "utf-8", value, start, end, text) : nullptr;
    Py_XDECREF(type);
    Py_XDECREF(text);
    Py_XDECREF(traceback);
    if (error) {
        PyErr_SetObject(PyExc_UnicodeEncodeError, error);
        Py_DECREF(error);
    }
    return false;
}

} // namespace

bool StrToText(PyObject *value, const char **text, Py_ssize_t *size, PyObject **keeper,
               const ValuePlace &place) noexcept {
    *keeper = nullptr;
    if (!PyUnicode_Check(value)) return RefuseValue(place, PyExc_TypeError, "expected a string, found " + Found(value));
    *text = PyUnicode_AsUTF8AndSize(value, size);
    if (!*text) {
        // Lone surrogates: those that stand for bytes go back to them.
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) return false;
        PyErr_Clear();
        *keeper = PyUnicode_AsEncodedString(value, "utf-8", "surrogateescape");
        // Only surrogates that a read makes stand for bytes: "\udcc3\udca9"
        // would be the bytes of "é", and read back as that.
        PyObject *back =
            *keeper ? PyUnicode_DecodeUTF8(PyBytes_AS_STRING(*keeper), PyBytes_GET_SIZE(*keeper), "surrogateescape")
                    : nullptr;
        const int same = back ? PyUnicode_Compare(back, value) == 0 : -1;
        Py_XDECREF(back);
        if (same != 1) {
            Py_CLEAR(*keeper);
            return RefuseSurrogates(value, place);
        }
        *text = PyBytes_AS_STRING(*keeper);
        *size = PyBytes_GET_SIZE(*keeper);
    }
    if (std::memchr(*text, 0, static_cast<std::size_t>(*size))) {
        Py_CLEAR(*keeper);
        return RefuseValue(place, PyExc_ValueError, "a text cannot hold \\u0000");
    }
    if (*size > INT_MAX) {
        Py_CLEAR(*keeper);
        return RefuseValue(place, PyExc_OverflowError, "a text holds at most 2**31-1 bytes");
    }
    return true;
}

void SetErrorType(PyObject *type) noexcept {
    Py_XINCREF(type);
    g_errorType = type;
}

PyObject *ErrorType() noexcept { return g_errorType; }

void RaiseError(int code, const char *text, const char *path) noexcept {
    PyObject *message = TextToStr(text, std::strlen(text));
    if (!message) return;
    PyObject *error = path ? PyObject_CallFunction(g_errorType, "iOs", code, message, path)
                           : PyObject_CallFunction(g_errorType, "iO", code, message);
    Py_DECREF(message);
    if (!error) return;
    PyErr_SetObject(g_errorType, error);
    Py_DECREF(error);
}

void RaiseJsonError(int code) noexcept {
    if (code == kMsgJsonOutOfMemory) {
        PyErr_NoMemory();
        return;
    }
    RaiseError(code, MsgJsonLastError());
}

void RaiseLastError(int code, CMsgBase &object) noexcept {
    if (code == kMsgJsonOutOfMemory) {
        PyErr_NoMemory();
        return;
    }
    RaiseError(code, MsgCatalogAccess::LastError(object).ToStr());
}

} // namespace msgpy
