#include "CMsgBase.h"

#include "MsgEngine.h"
#include "MsgErrors.h"

CMsgBase::CMsgBase() noexcept : m_nMsgNum(0) {}

CMsgBase::~CMsgBase() = default;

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

CString CMsgBase::GetLastError() { return msg_errors::CopyOfError(m_sLastError); }

void CMsgBase::InitFields(const MsgClassInfo &info) noexcept { MsgEngine::Init(*this, info); }

int CMsgBase::LoadFields(const MsgClassInfo &info, CMsg *msg) { return MsgEngine::Load(*this, info, msg); }

CMsg *CMsgBase::FieldsToMsg(const MsgClassInfo &info) { return MsgEngine::ToMsg(*this, info); }

void CMsgBase::CopyFields(CMsgBase &source, const MsgClassInfo &info) { MsgEngine::Copy(*this, source, info); }

void CMsgBase::DumpFields(const MsgClassInfo &info, CStream *stream) const { MsgEngine::Dump(*this, info, stream); }
