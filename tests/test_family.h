// The classes of the test-only family (tests/kinds), for the sweeps that walk
// them beside the dictionary's: among them a class whose fields are out of
// tag order.
#pragma once

#include <vector>

#include "class_registry.h"
#include "kinds/kinds.h"

namespace {

const std::vector<TypeEntry> kTestFamilyTypes = [] {
    std::vector<TypeEntry> types;
    for (const MsgClassInfo *info : {&M_KindsLeaf::ClassInfo, &M_AllKinds::ClassInfo, &M_KindsHolder::ClassInfo,
                                     &M_KindsGivenOrder::ClassInfo, &M_KindsUnderscored::ClassInfo})
        types.push_back({info->number, info->name, info});
    return types;
}();

} // namespace
