// Test seams of the call-library layer: read the cells of a generic message
// in order, and make a chosen GetValue/SetValue call fail with a chosen code.
// Not part of the client interface.
#pragma once

#include "CMsg.h"

struct MSGLIB_API CallzorInspector {
    static int CellCount(const CMsg &msg) noexcept;
    static const CMsgValue *CellAt(const CMsg &msg, int index) noexcept;
};

namespace callzor_testing {

enum class Call { GetValue, SetValue };

// The occurrence-th next call of that kind under tag (any tag when tag is
// negative) on a message of msgNumber (any message when negative) on this
// thread returns code instead of doing its work. One failure is armed at a
// time; arming replaces the previous one.
MSGLIB_API void FailCall(Call call, int tag, int code, int occurrence = 1, int msgNumber = -1) noexcept;
MSGLIB_API void ClearFailure() noexcept;
// The armed failure's code when this call is the one to fail, else 0; used
// by the generic message's GetValue and SetValue.
int Injected(Call call, int tag, int msgNumber) noexcept;
// Whether the armed failure is still waiting for its call.
MSGLIB_API bool FailureArmed() noexcept;

// Arms a failure for the life of the object.
class ScopedFailure {
public:
    ScopedFailure(Call call, int tag, int code, int occurrence = 1, int msgNumber = -1) noexcept {
        FailCall(call, tag, code, occurrence, msgNumber);
    }
    ~ScopedFailure() { ClearFailure(); }
    ScopedFailure(const ScopedFailure &) = delete;
    ScopedFailure &operator=(const ScopedFailure &) = delete;
};

} // namespace callzor_testing
