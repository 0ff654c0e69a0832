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
};

template <class T>
CMsgBase *Make() {
    return new T;
}
template <class T>
CMsgPtrArray *MakeArray() {
    return new T;
}

#define MSGLIB_TYPE(number, Class) {number, #Class, &Class::ClassInfo, &Make<Class>, &MakeArray<Class##_Array>},
inline const TypeEntry kTypes[] = {
#include "all_types.def"
};
#undef MSGLIB_TYPE

template <class T>
T &At(CMsgBase &object, const MsgField &field) {
    return *reinterpret_cast<T *>(reinterpret_cast<char *>(&object) + field.offset);
}

} // namespace
