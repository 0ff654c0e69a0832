// Every code and text that the message and array operations report.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "callzor.h"

namespace msg_errors {

inline constexpr int kOutOfMemory = -11;
inline constexpr int kNoInput = -12;
inline constexpr int kOutOfIndex = -27;
inline constexpr int kWrongMessage = -28;

inline constexpr const char kWrongMessageText[] = "invalid input message of service(%d,%d)";
inline constexpr const char kGetValueText[] = "%s:GET_VAL_ONE(M%04d.T%d) fail";
inline constexpr const char kGetSubText[] = "%s:GET_SUB_ONE(M%04d.T%d) fail";
inline constexpr const char kGetSubArrayText[] = "%s:GET_SUB_ARR(M%04d.T%d) fail";
inline constexpr const char kSetValueText[] = "%s:SET_VAL_ONE(M%04d.T%d) fail";
inline constexpr const char kSetSubText[] = "%s:SET_SUB_ONE(M%04d.T%d) fail";
inline constexpr const char kSetSubArrayText[] = "%s:SET_SUB_ARR(M%04d.T%d) fail";
inline constexpr const char kOutOfMemoryText[] = "Out of memory";
inline constexpr const char kArrayOutOfMemoryText[] = "%s : Out of memory";
inline constexpr const char kOutOfIndexText[] = "%s::[] out of index (0 <= %d < %d)";
inline constexpr const char kClosingLine[] = "--------------------------------------";

// Stores a failure text. Should formatting itself run out of memory, the
// short text (which needs no memory) stands in for it.
inline void SetError(CString &text, const char *format, ...) CALLZOR_PRINTF(2, 3);
inline void SetError(CString &text, const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    int size = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    try {
        if (size < 0 || size >= static_cast<int>(sizeof line)) throw std::bad_alloc();
        text = line;
    } catch (...) {
        text = kOutOfMemoryText;
    }
}

// A copy of a stored failure text for a caller, which must not fail: the
// out-of-memory text (which needs no memory) when the text cannot be copied.
inline CString CopyOfError(const CString &text) noexcept {
    try {
        return text;
    } catch (...) {
        return CString::Static(kOutOfMemoryText);
    }
}

} // namespace msg_errors
