// The C interface's texts as strings, for the C++ tests: the thread's and an
// object's failure text ("(none)" when there is none to read), and an
// object's JSON ("" when it cannot be written).
#ifndef MSGLIB_C_API_TEXTS_H
#define MSGLIB_C_API_TEXTS_H

#include <string>
#include <vector>

#include "msglib_c.h"

inline std::string LastError() {
    char text[2048];
    return msglib_c_last_error(text, sizeof text, nullptr) == MSGLIB_C_OK ? text : "(none)";
}

inline std::string ObjectError(msglib_c_object *object) {
    char text[2048];
    return msglib_c_error(object, text, sizeof text, nullptr) == MSGLIB_C_OK ? text : "(none)";
}

inline std::string Json(msglib_c_object *object) {
    std::vector<char> text(65536);
    int length = 0;
    if (msglib_c_to_json(object, 0, text.data(), static_cast<int>(text.size()), &length) != MSGLIB_C_OK) return "";
    return std::string(text.data(), static_cast<std::size_t>(length));
}

#endif
