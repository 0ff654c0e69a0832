/*
 * Keeps one armed failure per thread, which FailCall arms and ClearFailure drops, and Injected
 * decides whether each GetValue or SetValue call fails with it. The inspector reads a generic
 * message's cells by index.
 */
#include "callzor_testing.h"

namespace {

using callzor_testing::Call;

struct Failure {
    bool armed = false;
    Call call = Call::GetValue;
    int tag = -1;
    int remaining = 0;
    int code = 0;
    int msgNumber = -1;
};
thread_local Failure t_failure;

} // namespace

namespace callzor_testing {

// The armed failure's code when this call is the one to fail, else 0.
int Injected(Call call, int tag, int msgNumber) noexcept {
    Failure &f = t_failure;
    if (!f.armed || f.call != call || (f.tag >= 0 && f.tag != tag) || (f.msgNumber >= 0 && f.msgNumber != msgNumber))
        return 0;
    // Only matching calls count down: with occurrence 3, the first two matches return 0 and the
    // third fails.
    if (--f.remaining > 0) return 0;
    // Disarmed on firing, so exactly one call fails.
    f.armed = false;
    return f.code;
}

} // namespace callzor_testing

int CallzorInspector::CellCount(const CMsg &msg) noexcept { return msg.m_count; }

const CMsgValue *CallzorInspector::CellAt(const CMsg &msg, int index) noexcept {
    return index >= 0 && index < msg.m_count ? &msg.m_cells[index] : nullptr;
}

namespace callzor_testing {

void FailCall(Call call, int tag, int code, int occurrence, int msgNumber) noexcept {
    // An occurrence below 1 counts as 1.
    t_failure = Failure{true, call, tag, occurrence < 1 ? 1 : occurrence, code, msgNumber};
}

bool FailureArmed() noexcept { return t_failure.armed; }

void ClearFailure() noexcept { t_failure = Failure{}; }

} // namespace callzor_testing
