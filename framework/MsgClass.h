// The shape of every message class and of its array class, written once.
// A generated message class derives from MsgClass<itself> and adds only its
// fields, its constructor and destructor (out of line, so that nested members
// are built by calls; building allocates nothing, so it cannot fail) and its
// table; its array class derives from
// MsgArray<the element class, itself>. Each operation hands the class's table
// to the framework.
#pragma once

#include "MsgFieldTable.h"

template <class Self>
class MsgClass : public CMsgBase {
public:
    MsgClass() noexcept { InitFields(Self::ClassInfo); }
    int Load(CMsg *msg) override { return LoadFields(Self::ClassInfo, msg); }
    CMsg *ToMsg() override { return FieldsToMsg(Self::ClassInfo); }
    // Deep copy of every field; a self-copy does nothing.
    void Copy(Self &source) { CopyFields(source, Self::ClassInfo); }
    void Dump(CStream *stream) const override { DumpFields(Self::ClassInfo, stream); }
};

template <class Element, class Self>
class MsgArray : public CMsgPtrArray {
public:
    using ElementType = Element;

    MsgArray() noexcept : CMsgPtrArray(Element::ClassInfo) {}
    // n fresh elements.
    explicit MsgArray(int n) : MsgArray() { SetSizeOf(n, Element::ClassInfo); }
    // Both take the source's name and last-error text, then copies of its
    // elements.
    MsgArray(const MsgArray &source) : CMsgPtrArray(source) { AssignFrom(source, Element::ClassInfo); }
    MsgArray &operator=(const MsgArray &source) {
        AssignFrom(source, Element::ClassInfo);
        return *this;
    }
    ~MsgArray() override = default;
    int Load(CMsgArray *list) override { return LoadAs(typeid(Self), list); }
    int SetSize(int n) override { return SetSizeOf(n, Element::ClassInfo); }
    int Grow() override { return GrowOf(Element::ClassInfo); }
    Element *GetAt(int index) const override { return static_cast<Element *>(CMsgPtrArray::GetAt(index)); }
    Element &operator[](int index) const override { return static_cast<Element &>(CMsgPtrArray::operator[](index)); }
    // Deep copy; the name and last-error text stay, a self-copy does nothing.
    void Copy(Self &source) { CopyAs(typeid(Self), source, Element::ClassInfo); }
};
