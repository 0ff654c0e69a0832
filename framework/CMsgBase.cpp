#include "CMsgBase.h"

CMsgBase::CMsgBase() noexcept : m_nMsgNum(0) {}

CMsgBase::~CMsgBase() = default;

CMsgBase::CMsgBase(CMsgBase &source) noexcept : m_nMsgNum(source.m_nMsgNum) {}

CMsgBase &CMsgBase::operator=(const CMsgBase &source) noexcept {
    m_nMsgNum = source.m_nMsgNum;
    return *this;
}

CString CMsgBase::Repr() const { return CFormat("%s(CMsg%04d)", m_sMsgName.ToStr(), m_nMsgNum); }

CString CMsgBase::GetLastError() { return m_sLastError; }
