// The hint of an unknown key's failure text: the label it was most likely
// meant to be, found from what the reader knows (the class read and the key),
// never from the text, which a key can make say anything. It is added once,
// when the error is raised: msglib.Error keeps the text it is given, so that
// a copy or a pickle of it says the same.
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

PyObject *ReadFailureText(CMsgBase &object, const MsgClassInfo &root) noexcept {
    const char *text = MsgCatalogAccess::LastError(object).ToStr();
    const msgjson::UnknownKey unknown = msgjson::LastUnknownKey();
    if (unknown.owner) {
        // The reader's text begins "<root>: unknown key "<shown>" in <owner>":
        // the hint follows it.
        char shown[40];
        msgjson::ShowText(shown, unknown.key, unknown.size);
        try {
            const std::string head =
                std::string(root.name) + ": unknown key \"" + shown + "\" in " + unknown.owner->name;
            if (std::strncmp(text, head.c_str(), head.size()) == 0) {
                const std::string full =
                    head + UnknownKeyHint(*unknown.owner, unknown.key, unknown.size) + (text + head.size());
                return TextToStr(full.c_str(), full.size());
            }
        } catch (...) {
            // No memory for the hint: the text without it.
        }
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
