// The abstract base of every message array class.
#pragma once

#include "CMsgBase.h"

class MSGLIB_API CMsgBase_Array {
public:
    CMsgBase_Array() noexcept;
    // Both copy the name and the last-error text; without memory for the
    // text, the array holds the out-of-memory text instead.
    CMsgBase_Array(const CMsgBase_Array &source);
    CMsgBase_Array &operator=(const CMsgBase_Array &source);
    virtual ~CMsgBase_Array() = 0;

    CString GetLastError();

    virtual void RemoveAll() = 0;
    virtual int Load(CMsgArray *list) = 0;
    virtual CMsg *ToMsg(int index) = 0;
    // n fresh elements in place of every element the array held: what it
    // held is freed, not kept (Load and Copy fill the array this way). The
    // new count, or a negative code. Grow adds one fresh element at the end
    // and keeps the others: the new count, or a negative code.
    virtual int SetSize(int n) = 0;
    virtual int Grow() = 0;
    virtual int GetSize() const = 0;
    virtual CMsgBase *GetAt(int index) const = 0;
    virtual CMsgBase &operator[](int index) const = 0;
    virtual void Dump(CStream *stream) const = 0;

protected:
    // Copies the name and the last-error text; false when memory ran out,
    // the out-of-memory text then standing in for the source's.
    bool CopyTexts(const CMsgBase_Array &source) noexcept;

    CString m_sArrayName;
    CString m_sLastError;
};
