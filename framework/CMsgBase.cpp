#include "CMsgBase.h"

CMsgBase::CMsgBase() noexcept : m_nMsgNum(0) {}

CMsgBase::~CMsgBase() = default;

CString CMsgBase::Repr() const { return CFormat("%s(CMsg%04d)", m_sMsgName.ToStr(), m_nMsgNum); }

CString CMsgBase::GetLastError() { return m_sLastError; }
