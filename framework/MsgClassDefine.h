// Used only by the generated family sources: a field row, and the operations
// of a message class and its array class, each handing over to the engine.
#pragma once

#include <cstddef>

#include "MsgEngine.h"

// Field offsets are taken from classes with virtual functions; single
// non-virtual inheritance keeps them fixed, which is all the tables need.
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif

#define MSGLIB_FIELD(Class, Label, Kind, Tag)                                                            \
    {msglib::CheckedOffset<FieldKind::Kind, decltype(Class::Label)>(offsetof(Class, Label)), Tag,       \
     FieldKind::Kind, msglib::MemberClassOf<decltype(Class::Label)>()}

#define MSGLIB_DEFINE_CLASS(Class)                                                                       \
    Class::Class() { MsgEngine::Init(*this, ClassInfo); }                                                \
    Class::~Class() = default;                                                                           \
    int Class::Load(CMsg *msg) { return MsgEngine::Load(*this, ClassInfo, msg); }                        \
    CMsg *Class::ToMsg() { return MsgEngine::ToMsg(*this, ClassInfo); }                                  \
    void Class::Copy(Class &source) { MsgEngine::Copy(*this, source, ClassInfo); }                       \
    void Class::Dump(CStream *stream) const { MsgEngine::Dump(*this, ClassInfo, stream); }               \
    Class##_Array::Class##_Array() noexcept : CMsgPtrArray(Class::ClassInfo) {}                          \
    Class##_Array::Class##_Array(int n) : Class##_Array() { SetSizeOf(n, Class::ClassInfo); }            \
    Class##_Array::Class##_Array(const Class##_Array &source) : CMsgPtrArray(source) {                  \
        AssignFrom(source, Class::ClassInfo);                                                            \
    }                                                                                                    \
    Class##_Array &Class##_Array::operator=(const Class##_Array &source) {                              \
        AssignFrom(source, Class::ClassInfo);                                                            \
        return *this;                                                                                    \
    }                                                                                                    \
    Class##_Array::~Class##_Array() = default;                                                           \
    int Class##_Array::SetSize(int n) { return SetSizeOf(n, Class::ClassInfo); }                         \
    int Class##_Array::Grow() { return GrowOf(Class::ClassInfo); }                                       \
    Class *Class##_Array::GetAt(int index) const {                                                       \
        return static_cast<Class *>(CMsgPtrArray::GetAt(index));                                         \
    }                                                                                                    \
    Class &Class##_Array::operator[](int index) const {                                                  \
        return static_cast<Class &>(CMsgPtrArray::operator[](index));                                    \
    }                                                                                                    \
    void Class##_Array::Copy(Class##_Array &source) { CopyElements(source, Class::ClassInfo); }
