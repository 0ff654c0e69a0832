// The field tables that describe every message class: per field its kind,
// tag and place in the object, per class its number, names and fields. A
// message class itself holds only its fields and its table; all behaviour is
// in the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "CMsgBase.h"
#include "CMsgPtrArray.h"

// The nine field kinds. Every switch over a kind lists all nine and has no
// default, so that a new kind makes the compiler name each place to extend.
enum class FieldKind : std::uint8_t { Int, Dbl, Str, Date, Bool, IntArray, DblArray, Msg, MsgArray };

struct MsgClassInfo;

// One field of a message class.
struct MsgField {
    std::uint32_t offset; // of the member within the message object
    int tag;
    FieldKind kind;
    const MsgClassInfo *member; // class of the sub-message or of the array's elements
};

// What the framework knows of one message class: its number and names, its
// field table, and how to make a new object of it or of its array class.
// Each class's description is constant data, made at compile time.
struct MsgClassInfo {
    int number;
    const char *name;
    int nameSize; // the name's length, so that each new object takes its name without measuring it
    const char *arrayName;
    const MsgField *fields;    // in declaration order
    const char *const *labels; // per field, as the dictionary spells it
    int fieldCount;
    CMsgBase *(*create)();          // a new object in its initial state
    CMsgPtrArray *(*createArray)(); // a new, empty array of the class
};

namespace msglib {

template <class T>
CMsgBase *Create() {
    return new T;
}

template <class T>
CMsgPtrArray *CreateArray() {
    return new T;
}

template <class T>
constexpr FieldKind KindOfMember() {
    if constexpr (std::is_same_v<T, CInt>)
        return FieldKind::Int;
    else if constexpr (std::is_same_v<T, CDbl>)
        return FieldKind::Dbl;
    else if constexpr (std::is_same_v<T, CString>)
        return FieldKind::Str;
    else if constexpr (std::is_same_v<T, CDate>)
        return FieldKind::Date;
    else if constexpr (std::is_same_v<T, CBool>)
        return FieldKind::Bool;
    else if constexpr (std::is_same_v<T, CIntArray>)
        return FieldKind::IntArray;
    else if constexpr (std::is_same_v<T, CDblArray>)
        return FieldKind::DblArray;
    else if constexpr (std::is_base_of_v<CMsgPtrArray, T>)
        return FieldKind::MsgArray;
    else {
        static_assert(std::is_base_of_v<CMsgBase, T>,
                      "a field's member type must be a value type, a message or an array");
        return FieldKind::Msg;
    }
}

template <class T>
constexpr const MsgClassInfo *MemberClassOf() {
    if constexpr (std::is_base_of_v<CMsgPtrArray, T>)
        return &T::ElementType::ClassInfo;
    else if constexpr (std::is_base_of_v<CMsgBase, T>)
        return &T::ClassInfo;
    else
        return nullptr;
}

// The member's offset, once the compiler has agreed that the member's C++
// type is of the kind that the dictionary gives.
template <FieldKind Kind, class T>
constexpr std::uint32_t CheckedOffset(std::size_t offset) {
    static_assert(KindOfMember<T>() == Kind, "the member's type does not match the dictionary's kind");
    return static_cast<std::uint32_t>(offset);
}

} // namespace msglib
