// Drives the C interface with arbitrary calls: the first two bytes choose a
// class of the catalogue, then each call takes an operation byte, a path
// (built from the class's labels with random indices, then perhaps bent, or
// raw bytes) and its values. Every call must return 0 or a code of the
// header; a failure other than for want of memory must leave the object equal
// to what it was, and the object's failure text must be the thread's, but for
// a size query (a buffer of size 0), which must leave both texts as they
// were. At the
// end the object's JSON, where it writes (its strings may not be UTF-8),
// reads back into a fresh object equal to it, and its copy is equal too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "msglib_c.h"

namespace {

[[noreturn]] void Finding(const char *what, const std::string &detail = "") {
    std::fprintf(stderr, "%s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

void Must(int code, const char *call) {
    if (code != MSGLIB_C_OK) {
        char text[2048];
        msglib_c_last_error(text, sizeof text, nullptr);
        Finding(call, text);
    }
}

class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_size == 0; }
    std::uint8_t Byte() {
        if (m_size == 0) return 0;
        --m_size;
        return *m_data++;
    }
    int Int() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
        return static_cast<int>(v);
    }
    double Double() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | Byte();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    std::string Text(std::size_t most) {
        std::size_t n = Byte() % (most + 1);
        std::string text;
        while (n-- > 0 && m_size > 0) text += static_cast<char>(Byte());
        return text;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
};

std::string Label(int classNumber, int index) {
    char label[256];
    Must(msglib_c_field_label(classNumber, index, label, sizeof label, nullptr), "msglib_c_field_label");
    return label;
}

// A path down the class's fields, its indices mostly small.
std::string BuildPath(Input &in, int classNumber) {
    std::string path;
    for (int depth = 0; depth < 12; ++depth) {
        int fields = 0;
        Must(msglib_c_field_count(classNumber, &fields), "msglib_c_field_count");
        if (fields == 0) break;
        const int index = in.Byte() % fields;
        int tag, kind, member;
        Must(msglib_c_field_info(classNumber, index, &tag, &kind, &member), "msglib_c_field_info");
        path += Label(classNumber, index);
        if (kind == MSGLIB_C_KIND_MESSAGES && in.Byte() % 4 != 0) {
            const std::uint8_t choice = in.Byte();
            const long long element = choice < 240 ? choice % 4 : choice == 240 ? -1 : 4294967296LL + choice;
            path += "[" + std::to_string(element) + "]";
        } else if (kind != MSGLIB_C_KIND_MESSAGE) {
            break;
        }
        if (in.Byte() % 3 == 0) break;
        path += ".";
        classNumber = member;
    }
    // Now and then bent: a byte changed, cut short, or something added.
    switch (in.Byte() % 16) {
    case 0:
        if (!path.empty()) path[in.Byte() % path.size()] = static_cast<char>(in.Byte());
        break;
    case 1: path.resize(in.Byte() % (path.size() + 1)); break;
    case 2: path += in.Text(8); break;
    default: break;
    }
    return path;
}

// A fresh object of the class of the sub-message or elements at path, or
// one of M_OptStd when the path leads to none.
msglib_c_object *MemberObject(int classNumber, const char *path) {
    int kind = 0, member = 0;
    msglib_c_object *object = nullptr;
    if (msglib_c_path_kind(classNumber, path, &kind, &member) != MSGLIB_C_OK || member == 0) member = 3435;
    Must(msglib_c_new_number(member, &object), "msglib_c_new_number");
    return object;
}

bool KnownCode(int code) {
    switch (code) {
    case MSGLIB_C_OK:
    case MSGLIB_C_BAD_ARGUMENT:
    case MSGLIB_C_OUT_OF_MEMORY:
    case MSGLIB_C_NO_INPUT:
    case MSGLIB_C_INDEX_OUT_OF_RANGE:
    case MSGLIB_C_WRONG_MESSAGE:
    case MSGLIB_C_BAD_JSON:
    case MSGLIB_C_NOT_UTF8:
    case MSGLIB_C_JSON_TOO_LARGE:
    case MSGLIB_C_BAD_PATH:
    case MSGLIB_C_UNKNOWN_FIELD:
    case MSGLIB_C_WRONG_KIND:
    case MSGLIB_C_BUFFER_TOO_SMALL: return true;
    default: return false;
    }
}

// One call; returns its code. *query: whether it only asked a size (size 0).
int Call(Input &in, msglib_c_object *object, int classNumber, bool *query) {
    const std::uint8_t operation = in.Byte();
    std::string path;
    const char *at = nullptr;
    if (operation % 32 != 31) { // the last: a null path
        path = in.Byte() % 8 == 0 ? in.Text(24) : BuildPath(in, classNumber);
        at = path.c_str();
    }
    char text[64];
    int i = 0, length = 0;
    double d = 0;
    int ints[4];
    double doubles[4];
    // A size of a buffer, of 0 now and then.
    auto size = [&](int most) {
        const int chosen = in.Byte() % (most + 1);
        *query = chosen == 0;
        return chosen;
    };
    *query = false;
    switch (operation % 32) {
    case 0: return msglib_c_set_int(object, at, in.Int());
    case 1: return msglib_c_get_int(object, at, &i);
    case 2: return msglib_c_set_double(object, at, in.Double());
    case 3: return msglib_c_get_double(object, at, &d);
    case 4: return msglib_c_set_bool(object, at, in.Byte());
    case 5: return msglib_c_get_bool(object, at, &i);
    case 6: return msglib_c_set_string(object, at, in.Text(40).c_str());
    case 7: return msglib_c_get_string(object, at, text, size(sizeof text - 1), &length);
    case 8: return msglib_c_set_date(object, at, in.Text(12).c_str());
    case 9: return msglib_c_get_date(object, at, text, size(sizeof text - 1), &length);
    case 10: return msglib_c_is_set(object, at, &i);
    case 11: return msglib_c_unset(object, at);
    case 12: {
        const int n = in.Byte() % 5;
        for (int k = 0; k < n; ++k) ints[k] = in.Int();
        return msglib_c_set_ints(object, at, ints, n);
    }
    case 13: return msglib_c_append_int(object, at, in.Int());
    case 14: return msglib_c_get_ints(object, at, ints, size(4), &length);
    case 15: {
        const int n = in.Byte() % 5;
        for (int k = 0; k < n; ++k) doubles[k] = in.Double();
        return msglib_c_set_doubles(object, at, doubles, n);
    }
    case 16: return msglib_c_append_double(object, at, in.Double());
    case 17: return msglib_c_get_doubles(object, at, doubles, size(4), &length);
    case 18: return msglib_c_count(object, at, &i);
    case 19: return msglib_c_resize(object, at, static_cast<int>(in.Byte() % 6) - 1);
    case 20:
    case 21:
    case 22: {
        msglib_c_object *other = operation % 4 == 0 ? nullptr : MemberObject(classNumber, at ? at : "");
        if (other && in.Byte() % 2) msglib_c_set_double(other, "dStrike", 1.5); // M_OptStd's, or no field
        int code = operation % 32 == 20   ? msglib_c_append_message(object, at, other)
                   : operation % 32 == 21 ? msglib_c_get_message(object, at, other)
                                          : msglib_c_set_message(object, at, other);
        msglib_c_free(other);
        return code;
    }
    case 23: {
        const std::string document = in.Text(64);
        return msglib_c_from_json(object, document.c_str(), static_cast<int>(document.size()), in.Byte() % 4);
    }
    case 24: {
        const int flags = in.Byte() % 3;
        return msglib_c_to_json(object, flags, text, size(sizeof text - 1), &length);
    }
    case 25: return msglib_c_dump(object, text, size(sizeof text - 1), &length);
    case 26: return msglib_c_path_kind(classNumber, at, &i, &length);
    default: return msglib_c_set_double(object, at, in.Double());
    }
}

std::string Json(msglib_c_object *object, int *code) {
    int length = 0;
    *code = msglib_c_to_json(object, 0, nullptr, 0, &length);
    if (*code != MSGLIB_C_BUFFER_TOO_SMALL) return "";
    std::vector<char> text(static_cast<std::size_t>(length) + 1);
    *code = msglib_c_to_json(object, 0, text.data(), length + 1, &length);
    return std::string(text.data(), static_cast<std::size_t>(length));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Input in(data, size);
    int classes = 0, classNumber = 0;
    Must(msglib_c_class_count(&classes), "msglib_c_class_count");
    const int index = (in.Byte() << 8 | in.Byte()) % classes;
    Must(msglib_c_class_at(index, &classNumber), "msglib_c_class_at");
    msglib_c_object *object = nullptr;
    Must(msglib_c_new_number(classNumber, &object), "msglib_c_new_number");
    for (int calls = 0; calls < 64 && !in.Empty(); ++calls) {
        msglib_c_object *before = nullptr;
        Must(msglib_c_copy(object, &before), "msglib_c_copy");
        char threadBefore[2048], heldBefore[2048];
        Must(msglib_c_last_error(threadBefore, sizeof threadBefore, nullptr), "msglib_c_last_error");
        Must(msglib_c_error(object, heldBefore, sizeof heldBefore, nullptr), "msglib_c_error");
        bool query = false;
        const int code = Call(in, object, classNumber, &query);
        if (!KnownCode(code)) Finding("a code that the header does not define", std::to_string(code));
        if (code != MSGLIB_C_OK && code != MSGLIB_C_OUT_OF_MEMORY) {
            int same = 0;
            Must(msglib_c_equal(object, before, &same), "msglib_c_equal");
            // A document that reads nothing, and a call that only writes out,
            // change nothing either.
            if (!same) Finding("a failed call changed the object", std::to_string(code));
            char thread[2048], held[2048];
            Must(msglib_c_last_error(thread, sizeof thread, nullptr), "msglib_c_last_error");
            Must(msglib_c_error(object, held, sizeof held, nullptr), "msglib_c_error");
            if (code == MSGLIB_C_BUFFER_TOO_SMALL && query) {
                if (std::strcmp(thread, threadBefore) != 0 || std::strcmp(held, heldBefore) != 0)
                    Finding("a size query changed a failure text", std::string(held) + " | " + thread);
            } else if (std::strcmp(thread, held) != 0 && std::strncmp(thread, "msglib_c_path_kind", 18) != 0 &&
                       std::strncmp(thread, "msglib_c_new_number", 19) != 0) {
                Finding("the object's failure text is not the thread's", std::string(held) + " | " + thread);
            }
        }
        msglib_c_free(before);
    }
    int code = 0;
    const std::string json = Json(object, &code);
    if (code == MSGLIB_C_OK) {
        msglib_c_object *read = nullptr;
        Must(msglib_c_new_number(classNumber, &read), "msglib_c_new_number");
        Must(msglib_c_from_json(read, json.data(), static_cast<int>(json.size()), 0), "msglib_c_from_json");
        int same = 0;
        Must(msglib_c_equal(object, read, &same), "msglib_c_equal");
        if (!same) Finding("the JSON read back differs", json);
        msglib_c_free(read);
    } else if (code != MSGLIB_C_NOT_UTF8) {
        Finding("to_json failed", std::to_string(code));
    }
    msglib_c_object *copy = nullptr;
    Must(msglib_c_copy(object, &copy), "msglib_c_copy");
    int same = 0;
    Must(msglib_c_equal(object, copy, &same), "msglib_c_equal");
    if (!same) Finding("the copy differs");
    msglib_c_free(copy);
    msglib_c_free(object);
    return 0;
}
