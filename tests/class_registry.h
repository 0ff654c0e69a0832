// Every message class of the library, from the library's own registry, for
// the sweeps over all classes and for the fuzzer: no class header needed.
#pragma once

#include <vector>

#include "framework/MsgClassRegistry.h"

namespace {

struct TypeEntry {
    int number;
    const char *name;
    const MsgClassInfo *info;

    CMsgBase *make() const { return info->create(); }
    CMsgPtrArray *makeArray() const { return info->createArray(); }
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
