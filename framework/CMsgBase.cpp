#include "CMsgBase.h"

#include "MsgErrors.h"

CMsgBase::CMsgBase() noexcept : m_nMsgNum(0) {}

CMsgBase::~CMsgBase() = default;

CMsgBase::CMsgBase(CMsgBase &source) noexcept : m_nMsgNum(source.m_nMsgNum) {}

CMsgBase &CMsgBase::operator=(const CMsgBase &source) noexcept {
    m_nMsgNum = source.m_nMsgNum;
    return *this;
}

// Neither may fail, yet a text longer than a string's inline storage needs
// memory. Without it Repr gives the class name alone (the class table's
// static text, which copies without memory) and GetLastError the
// out-of-memory text.
CString CMsgBase::Repr() const {
    try {
        return CFormat("%s(CMsg%04d)", m_sMsgName.ToStr(), m_nMsgNum);
    } catch (...) {
        return m_sMsgName;
    }
}

CString CMsgBase::GetLastError() {
    try {
        return m_sLastError;
    } catch (...) {
        return CString::Static(msg_errors::kOutOfMemoryText);
    }
}
