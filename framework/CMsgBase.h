// The abstract base of every message class.
#pragma once

#include "callzor.h"

struct MsgClassInfo;
struct MsgEngine;

class MSGLIB_API CMsgBase {
public:
    CMsgBase() noexcept;
    virtual ~CMsgBase();

    // Fills the fields from a generic message of the class's number; 0 or a
    // negative code.
    virtual int Load(CMsg *msg) = 0;
    // A new generic message holding every field, or null on failure.
    virtual CMsg *ToMsg() = 0;
    // Appends the text rendering to the stream.
    virtual void Dump(CStream *stream) const = 0;

    // "<name>(CMsg<number, four digits at least>)".
    CString Repr() const;
    // The text of the most recent failure; success never clears it.
    CString GetLastError();

    // Message objects are copied with Copy only.
    CMsgBase(const CMsgBase &source) = delete;
    CMsgBase &operator=(const CMsgBase &source) = delete;

protected:
    // The operations of every message class, run by the engine over the
    // class's field table.
    void InitFields(const MsgClassInfo &info) noexcept;
    int LoadFields(const MsgClassInfo &info, CMsg *msg);
    CMsg *FieldsToMsg(const MsgClassInfo &info);
    void CopyFields(CMsgBase &source, const MsgClassInfo &info);
    void DumpFields(const MsgClassInfo &info, CStream *stream) const;

private:
    friend struct MsgEngine;
    // The add-ons beside the library (the catalogue, JSON, the Python
    // module) read an object's class number and store their failure texts.
    friend struct MsgCatalogAccess;

    int m_nMsgNum;
    CString m_sMsgName;
    CString m_sLastError;
};
