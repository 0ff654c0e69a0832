#include "CMsgBase_Array.h"

#include "MsgErrors.h"

CMsgBase_Array::CMsgBase_Array() noexcept = default;

CMsgBase_Array::CMsgBase_Array(const CMsgBase_Array &source) { CopyTexts(source); }

CMsgBase_Array &CMsgBase_Array::operator=(const CMsgBase_Array &source) {
    if (this != &source) CopyTexts(source);
    return *this;
}

CMsgBase_Array::~CMsgBase_Array() = default;

// A text that cannot be copied for want of memory gives way to the
// out-of-memory text, as a copy that runs out of memory must leave.
bool CMsgBase_Array::CopyTexts(const CMsgBase_Array &source) noexcept {
    try {
        m_sArrayName = source.m_sArrayName;
        m_sLastError = source.m_sLastError;
        return true;
    } catch (...) {
        msg_errors::SetError(m_sLastError, msg_errors::kArrayOutOfMemoryText, m_sArrayName.ToStr());
        return false;
    }
}

CString CMsgBase_Array::GetLastError() { return msg_errors::CopyOfError(m_sLastError); }
