// The shape of every message class and of its array class, written once.
// A generated message class derives from MsgClass<itself> and adds only its
// fields and its table; its array class derives from MsgArray<the element
// class, itself>. The members are defined in MsgClassDefine.h and
// instantiated once per class in its family's source.
#pragma once

#include "CMsgBase.h"
#include "CMsgPtrArray.h"

struct MsgClassInfo;

template <class Self>
class MsgClass : public CMsgBase {
public:
    MsgClass();
    ~MsgClass() override;
    int Load(CMsg *msg) override;
    CMsg *ToMsg() override;
    // Deep copy of every field; a self-copy does nothing.
    void Copy(Self &source);
    void Dump(CStream *stream) const override;
};

template <class Element, class Self>
class MsgArray : public CMsgPtrArray {
public:
    using ElementType = Element;

    MsgArray() noexcept;
    // n fresh elements.
    explicit MsgArray(int n);
    // Both take the source's name and last-error text, then copies of its
    // elements.
    MsgArray(const MsgArray &source);
    MsgArray &operator=(const MsgArray &source);
    ~MsgArray() override;
    int SetSize(int n) override;
    int Grow() override;
    Element *GetAt(int index) const override;
    Element &operator[](int index) const override;
    // Deep copy; the name and last-error text stay, a self-copy does nothing.
    void Copy(Self &source);
};
