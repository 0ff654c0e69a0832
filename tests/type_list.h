// Every message class of the dictionary, with ways to make one of it and of
// its array class, for the sweeps over all classes and for the fuzzer.
#pragma once

#include "all_messages.h"

namespace {

struct TypeEntry {
    int number;
    const char *name;
    const MsgClassInfo *info;
    CMsgBase *(*make)();
    CMsgPtrArray *(*makeArray)();
    // The class's Copy, and its array class's copy constructor, assignment
    // and Copy.
    void (*copy)(CMsgBase &target, CMsgBase &source);
    CMsgPtrArray *(*copyArray)(const CMsgPtrArray &source);
    void (*assignArray)(CMsgPtrArray &target, const CMsgPtrArray &source);
    void (*copyArrayElements)(CMsgPtrArray &target, CMsgPtrArray &source);
};

template <class T>
CMsgBase *Make() {
    return new T;
}
template <class T>
CMsgPtrArray *MakeArray() {
    return new T;
}
template <class T>
void CopyOf(CMsgBase &target, CMsgBase &source) {
    static_cast<T &>(target).Copy(static_cast<T &>(source));
}
template <class A>
CMsgPtrArray *CopyConstructed(const CMsgPtrArray &source) {
    return new A(static_cast<const A &>(source));
}
template <class A>
void Assign(CMsgPtrArray &target, const CMsgPtrArray &source) {
    static_cast<A &>(target) = static_cast<const A &>(source);
}
template <class A>
void CopyElementsOf(CMsgPtrArray &target, CMsgPtrArray &source) {
    static_cast<A &>(target).Copy(static_cast<A &>(source));
}

#define MSGLIB_TYPE(number, Class)                                                                       \
    {number, #Class, &Class::ClassInfo, &Make<Class>, &MakeArray<Class##_Array>, &CopyOf<Class>,          \
     &CopyConstructed<Class##_Array>, &Assign<Class##_Array>, &CopyElementsOf<Class##_Array>},
inline const TypeEntry kTypes[] = {
#include "all_types.def"
};
#undef MSGLIB_TYPE

template <class T>
T &At(CMsgBase &object, const MsgField &field) {
    return *reinterpret_cast<T *>(reinterpret_cast<char *>(&object) + field.offset);
}

} // namespace
