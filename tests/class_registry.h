// Every message class of the library, from the library's own registry, for
// the sweeps over all classes and for the fuzzer: no class header needed.
#pragma once

#include <vector>

#include "framework/MsgClassRegistry.h"
#include "framework/MsgEngine.h"

namespace {

// The array copies that the class template MsgArray gives every array class
// (copy construction, assignment, Copy) are the shared storage's, with the
// element class's table; this reaches them for any class.
struct ArrayCopies : CMsgPtrArray {
    static void Assign(CMsgPtrArray &target, const CMsgPtrArray &source, const MsgClassInfo &element) {
        (target.*(&ArrayCopies::AssignFrom))(source, element);
    }
    static void Copy(CMsgPtrArray &target, CMsgPtrArray &source, const MsgClassInfo &element) {
        (target.*(&ArrayCopies::CopyElements))(source, element);
    }
};

struct TypeEntry {
    int number;
    const char *name;
    const MsgClassInfo *info;

    CMsgBase *make() const { return info->create(); }
    CMsgPtrArray *makeArray() const { return info->createArray(); }
    // The class's Copy, and its array class's copy construction, assignment
    // and Copy.
    void copy(CMsgBase &target, CMsgBase &source) const { MsgEngine::Copy(target, source, *info); }
    CMsgPtrArray *copyArray(const CMsgPtrArray &source) const {
        CMsgPtrArray *array = makeArray();
        ArrayCopies::Assign(*array, source, *info);
        return array;
    }
    void assignArray(CMsgPtrArray &target, const CMsgPtrArray &source) const {
        ArrayCopies::Assign(target, source, *info);
    }
    void copyArrayElements(CMsgPtrArray &target, CMsgPtrArray &source) const {
        ArrayCopies::Copy(target, source, *info);
    }
};

inline const std::vector<TypeEntry> kTypes = [] {
    std::vector<TypeEntry> types;
    for (int f = 0; f < kMsgFamilyCount; ++f)
        for (int i = 0; i < kMsgFamilies[f].count; ++i) {
            const MsgClassInfo *info = kMsgFamilies[f].classes[i];
            types.push_back({info->number, info->name, info});
        }
    return types;
}();

template <class T>
T &At(CMsgBase &object, const MsgField &field) {
    return *reinterpret_cast<T *>(reinterpret_cast<char *>(&object) + field.offset);
}

} // namespace
