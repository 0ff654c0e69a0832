// The rows of the catalogue, which the generator writes for every class of
// the dictionary (msg_catalog.cpp), and what the add-ons need of a class
// beyond its field table: its size, and how to build an object in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "framework/MsgFieldTable.h"

struct MsgCatalogRow {
    const MsgClassInfo *info;
    std::uint32_t size; // of an object of the class; objects are aligned as max_align_t
    // A fresh object built in place, which the caller destroys through its
    // virtual destructor (never deletes).
    CMsgBase *(*constructAt)(void *place) noexcept;
};

namespace msglib {

template <class T>
CMsgBase *ConstructAt(void *place) noexcept {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    return new (place) T; // the classes' constructors allocate nothing and cannot fail
}

} // namespace msglib

#define MSGLIB_CATALOG_ROW(Class)                                                                                      \
    { &Class::ClassInfo, sizeof(Class), &msglib::ConstructAt<Class> }

// Ordered by number; the name order indexes them.
extern const MsgCatalogRow kMsgCatalogRows[];
extern const std::uint16_t kMsgCatalogNameOrder[];
extern const int kMsgCatalogRowCount;

// The row of a class of the catalogue, or null.
const MsgCatalogRow *MsgFindCatalogRow(int msgNum) noexcept;

// MsgEqual for objects of a class that the caller knows, such as the test
// classes, which the catalogue does not hold.
bool MsgSameFields(const CMsgBase &a, const CMsgBase &b, const MsgClassInfo &info) noexcept;
