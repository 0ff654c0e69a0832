// The element storage shared by every array class.
#pragma once

#include <typeinfo>

#include "CMsgBase_Array.h"

struct MsgClassInfo;
class CMsgList;

// The element storage and the operations that are the same for every array
// class; each array class adds only what needs its element type.
class MSGLIB_API CMsgPtrArray : public CMsgBase_Array {
public:
    ~CMsgPtrArray() override;

    void RemoveAll() override;
    CMsg *ToMsg(int index) override;
    int GetSize() const override;
    CMsgBase *GetAt(int index) const override;
    CMsgBase &operator[](int index) const override;
    void Dump(CStream *stream) const override;

protected:
    explicit CMsgPtrArray(const MsgClassInfo &element) noexcept;
    CMsgPtrArray(const CMsgPtrArray &source) noexcept; // the element class and name only: AssignFrom copies the rest

    int SetSizeOf(int n, const MsgClassInfo &element);
    int GrowOf(const MsgClassInfo &element);
    // Load and Copy of the generated array class `generated`. An array that
    // is exactly of that class (and, for Copy, a source that is too) takes
    // the engine's road. A client's class derived from it may override the
    // operations that Load and Copy are made of (SetSize, RemoveAll,
    // GetSize, GetAt, an element's Load), so it is served through those
    // operations, called as the class's users expect them to be. typeid
    // tells the two apart at the cost of a comparison, also across a DLL's
    // boundary (where each module may hold its own copy of a class's type
    // information, MinGW compares their names).
    int LoadAs(const std::type_info &generated, CMsgArray *list);
    void CopyAs(const std::type_info &generated, CMsgPtrArray &source, const MsgClassInfo &element);
    // Copy: deep, the name and last-error text kept, self-copy a no-op.
    // Out of memory anywhere in the elements leaves the array empty with the
    // out-of-memory text, and false is returned.
    bool CopyElements(const CMsgPtrArray &source, const MsgClassInfo &element);
    // Copy construction and assignment: the source's name and text, then
    // copies of its elements. Out of memory, for the text or anywhere in the
    // elements, leaves the array empty with the out-of-memory text.
    void AssignFrom(const CMsgPtrArray &source, const MsgClassInfo &element);

    // The element table: m_nCount elements in m_nCapacity slots.
    int m_nCapacity = 0;
    int m_nCount = 0;
    CMsgBase **m_pTable = nullptr;

private:
    // The engine works on an array as on its own storage: it writes and
    // dumps the elements through the table, loads a list into the array and
    // resets it, with no virtual calls and nothing of this published to
    // clients. That is the friendship; the array in turn runs each element's
    // Load, Copy and Dump through the engine's public entry points.
    friend struct MsgEngine;
    // The add-ons beside the library reach the element class and the table
    // the same way, to build and exchange element tables that cannot fail
    // halfway.
    friend struct MsgCatalogAccess;
    const MsgClassInfo *m_pElement; // the class of the elements
    void SetOutOfMemory() noexcept;
    // The roads of Load and Copy through the overridable operations.
    int LoadThroughOperations(CMsgArray &list);
    void CopyThroughOperations(CMsgPtrArray &source, const MsgClassInfo &element);
    // Load from the nested messages of a list that the engine reads in
    // place, by the road of Load.
    int LoadList(CMsgList &list);
    // Load's road: n elements from the messages that nextMessage() gives in
    // turn.
    template <class NextMessage>
    int LoadElements(int n, NextMessage &&nextMessage);
};
