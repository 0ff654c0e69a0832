// Used only by the generated family sources: the members of MsgClass and
// MsgArray, each handing over to the engine with the class's table, and the
// macro of a field row.
#pragma once

#include <cstddef>

#include "MsgClass.h"
#include "MsgEngine.h"

// Field offsets are taken from classes with virtual functions; single
// non-virtual inheritance keeps them fixed, which is all the tables need.
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif

#define MSGLIB_FIELD(Class, Label, Kind, Tag)                                                                      \
    {msglib::CheckedOffset<FieldKind::Kind, decltype(Class::Label)>(offsetof(Class, Label)), Tag, FieldKind::Kind, \
     msglib::MemberClassOf<decltype(Class::Label)>()}

template <class Self>
MsgClass<Self>::MsgClass() {
    MsgEngine::Init(*this, Self::ClassInfo);
}

template <class Self>
MsgClass<Self>::~MsgClass() = default;

template <class Self>
int MsgClass<Self>::Load(CMsg *msg) {
    return MsgEngine::Load(*this, Self::ClassInfo, msg);
}

template <class Self>
CMsg *MsgClass<Self>::ToMsg() {
    return MsgEngine::ToMsg(*this, Self::ClassInfo);
}

template <class Self>
void MsgClass<Self>::Copy(Self &source) {
    MsgEngine::Copy(*this, source, Self::ClassInfo);
}

template <class Self>
void MsgClass<Self>::Dump(CStream *stream) const {
    MsgEngine::Dump(*this, Self::ClassInfo, stream);
}

template <class Element, class Self>
MsgArray<Element, Self>::MsgArray() noexcept : CMsgPtrArray(Element::ClassInfo.arrayName) {}

template <class Element, class Self>
MsgArray<Element, Self>::MsgArray(int n) : MsgArray() {
    SetSizeOf(n, Element::ClassInfo);
}

template <class Element, class Self>
MsgArray<Element, Self>::MsgArray(const MsgArray &source) : CMsgPtrArray(source) {
    AssignFrom(source, Element::ClassInfo);
}

template <class Element, class Self>
MsgArray<Element, Self> &MsgArray<Element, Self>::operator=(const MsgArray &source) {
    AssignFrom(source, Element::ClassInfo);
    return *this;
}

template <class Element, class Self>
MsgArray<Element, Self>::~MsgArray() = default;

template <class Element, class Self>
int MsgArray<Element, Self>::SetSize(int n) {
    return SetSizeOf(n, Element::ClassInfo);
}

template <class Element, class Self>
int MsgArray<Element, Self>::Grow() {
    return GrowOf(Element::ClassInfo);
}

template <class Element, class Self>
Element *MsgArray<Element, Self>::GetAt(int index) const {
    return static_cast<Element *>(CMsgPtrArray::GetAt(index));
}

template <class Element, class Self>
Element &MsgArray<Element, Self>::operator[](int index) const {
    return static_cast<Element &>(CMsgPtrArray::operator[](index));
}

template <class Element, class Self>
void MsgArray<Element, Self>::Copy(Self &source) {
    CopyElements(source, Element::ClassInfo);
}
