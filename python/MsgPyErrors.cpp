// The hint of an unknown key's failure text: the label it was most likely
// meant to be, found from what the reader knows (the class read and the key),
// never from the text, which a key can make say anything. It is added once,
// when the error is raised: msglib.Error keeps the text it is given, so that
// a copy or a pickle of it says the same.
#include <algorithm>
#include <cstring>
#include <string>

#include "MsgJsonText.h"
#include "MsgPyObjects.h"

namespace msgpy {
namespace {

PyObject *g_hint = nullptr; // msglib._hint, the module's for good

} // namespace

void SetHintFunction(PyObject *hint) noexcept {
    Py_XINCREF(hint);
    g_hint = hint;
}

std::string UnknownKeyHint(const MsgClassInfo &owner, const char *key, std::size_t size) noexcept {
    // The hint is a help: when it cannot be made, the text goes without it.
    std::string hint;
    PyObject *text = g_hint ? PyUnicode_DecodeUTF8(key, static_cast<Py_ssize_t>(size), "surrogateescape") : nullptr;
    PyObject *found = text ? PyObject_CallFunctionObjArgs(g_hint, text, LabelsOf(owner), nullptr) : nullptr;
    Py_XDECREF(text);
    Py_ssize_t length = 0;
    const char *utf8 = found && PyUnicode_Check(found) ? PyUnicode_AsUTF8AndSize(found, &length) : nullptr;
    try {
        if (utf8) hint.assign(utf8, static_cast<std::size_t>(length));
    } catch (...) {
        hint.clear();
    }
    Py_XDECREF(found);
    PyErr_Clear();
    return hint;
}

bool ShowStr(PyObject *value, std::string *shown) noexcept {
    constexpr Py_ssize_t kLongest = 32;
    const Py_ssize_t length = PyUnicode_GET_LENGTH(value);
    // An exact str's repr, whatever class the value is: a subclass's may say
    // anything, or run code.
    PyObject *head = PyUnicode_Substring(value, 0, std::min(length, kLongest));
    PyObject *repr = head ? PyUnicode_Type.tp_repr(head) : nullptr;
    Py_XDECREF(head);
    Py_ssize_t size = 0;
    const char *text = repr ? PyUnicode_AsUTF8AndSize(repr, &size) : nullptr;
    bool done = false;
    try {
        if (text && size >= 2) {
            shown->assign(text + 1, static_cast<std::size_t>(size - 2)); // within its quotes
            if (length > kLongest) *shown += "...";
            done = true;
        }
    } catch (const std::bad_alloc &) {
        PyErr_NoMemory();
    }
    Py_XDECREF(repr);
    return done;
}

PyObject *ReadFailureText(CMsgBase &object, const MsgClassInfo &root) noexcept {
    const char *text = MsgCatalogAccess::LastError(object).ToStr();
    const msgjson::UnknownKey unknown = msgjson::LastUnknownKey();
    if (unknown.owner) {
        // The reader's text begins "<root>: unknown key "<shown>" in <owner>",
        // the key's bytes shown as ASCII: it shows here as from_dict shows a
        // key, and the hint follows it.
        char shown[40];
        msgjson::ShowText(shown, unknown.key, unknown.size);
        PyObject *key = PyUnicode_DecodeUTF8(unknown.key, static_cast<Py_ssize_t>(unknown.size), "surrogateescape");
        try {
            const std::string head =
                std::string(root.name) + ": unknown key \"" + shown + "\" in " + unknown.owner->name;
            std::string keyShown;
            if (key && ShowStr(key, &keyShown) && std::strncmp(text, head.c_str(), head.size()) == 0) {
                Py_CLEAR(key);
                const std::string full =
                    std::string(root.name) + ": unknown key \"" + keyShown + "\" in " + unknown.owner->name +
                    (unknown.whole ? UnknownKeyHint(*unknown.owner, unknown.key, unknown.size) : std::string()) +
                    (text + head.size());
                return TextToStr(full.c_str(), full.size());
            }
        } catch (...) {
            // No memory for the key's text or the hint: the text as it is.
        }
        Py_XDECREF(key);
        PyErr_Clear();
    }
    return TextToStr(text, std::strlen(text));
}

void RaiseReadError(int code, CMsgBase &object, const MsgClassInfo &root) noexcept {
    if (code == kMsgJsonOutOfMemory) {
        PyErr_NoMemory();
        return;
    }
    PyObject *text = ReadFailureText(object, root);
    if (!text) return;
    PyObject *error = PyObject_CallFunction(ErrorType(), "iO", code, text);
    Py_DECREF(text);
    if (!error) return;
    PyErr_SetObject(ErrorType(), error);
    Py_DECREF(error);
}

} // namespace msgpy
