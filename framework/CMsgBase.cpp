#include "CMsgBase.h"

#include "MsgEngine.h"

CMsgBase::CMsgBase() noexcept : m_nMsgNum(0) {}

CMsgBase::~CMsgBase() = default;

CString CMsgBase::Repr() const { return CFormat("%s(CMsg%04d)", m_sMsgName.ToStr(), m_nMsgNum); }

CString CMsgBase::GetLastError() { return m_sLastError; }

void CMsgBase::InitFields(const MsgClassInfo &info) noexcept { MsgEngine::Init(*this, info); }

int CMsgBase::LoadFields(const MsgClassInfo &info, CMsg *msg) { return MsgEngine::Load(*this, info, msg); }

CMsg *CMsgBase::FieldsToMsg(const MsgClassInfo &info) { return MsgEngine::ToMsg(*this, info); }

void CMsgBase::CopyFields(CMsgBase &source, const MsgClassInfo &info) { MsgEngine::Copy(*this, source, info); }

void CMsgBase::DumpFields(const MsgClassInfo &info, CStream *stream) const { MsgEngine::Dump(*this, info, stream); }
