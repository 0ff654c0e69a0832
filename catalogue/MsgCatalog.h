// The catalogue of the library's message classes: every class by name and by
// number, and its fields in declaration order with label, tag, kind and
// member class. It reads the same field tables that the library's engine
// runs on, so a class or field added to the dictionary appears here with no
// further edit. The add-ons' base (msglib_catalog), beside the library; the
// walk over an object's fields is in MsgFields.h, the comparison in
// MsgCompare.h.
#pragma once

#include "framework/MsgFieldTable.h"

// How many classes the catalogue holds.
int MsgClassCount() noexcept;
// The class at index, 0 <= index < MsgClassCount(), in the order of their
// names (byte by byte); null outside that range.
const MsgClassInfo *MsgClassAt(int index) noexcept;
// The class of that name or number, or null for an unknown one.
const MsgClassInfo *MsgFindClass(const char *className) noexcept;
const MsgClassInfo *MsgFindClass(int msgNum) noexcept;
// The class of an object, or of an array's elements: null for a class the
// catalogue does not hold.
const MsgClassInfo *MsgClassOf(const CMsgBase &object) noexcept;
const MsgClassInfo *MsgElementClassOf(const CMsgBase_Array &array) noexcept;

// A fresh object of that class, which the caller owns and deletes; null for
// an unknown class, or when memory runs out.
CMsgBase *MsgNew(const char *className) noexcept;
CMsgBase *MsgNew(int msgNum) noexcept;
// A new object of the object's class holding a deep copy of it (the class's
// Copy), which the caller owns; null for a class the catalogue does not hold,
// or when memory runs out.
CMsgBase *MsgClone(const CMsgBase &object) noexcept;

// Whether two objects are of one class and hold the same values: the same
// set flags, and the same value where a flag is set (a string's value is its
// C text, which ends at its first zero byte; doubles are the same when their
// bits are, or when both are not a number), the same lists and the same
// elements. MsgDiff (MsgCompare.h) says where they differ.
bool MsgEqual(const CMsgBase &a, const CMsgBase &b) noexcept;

// The dictionary's word for a kind: "integer", "double", "string", "date",
// "boolean", "integers", "doubles", "message" or "messages".
const char *MsgKindName(FieldKind kind) noexcept;

// The member of object that field describes; field must be a row of the
// table of the object's class (MsgClassOf), and T the member's type.
template <class T>
T &MsgFieldOf(CMsgBase &object, const MsgField &field) noexcept {
    return *reinterpret_cast<T *>(reinterpret_cast<char *>(&object) + field.offset);
}
template <class T>
const T &MsgFieldOf(const CMsgBase &object, const MsgField &field) noexcept {
    return *reinterpret_cast<const T *>(reinterpret_cast<const char *>(&object) + field.offset);
}
