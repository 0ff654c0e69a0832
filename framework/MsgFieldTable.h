// The field tables that describe every message class, the engine that runs
// Load, ToMsg, Copy and Dump over them, and the element storage shared by
// every array class. A message class itself holds only its fields and a
// pointer-free description of them; all behaviour is here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "CMsgBase.h"
#include "CMsgBase_Array.h"

// The nine field kinds. Every switch over a kind lists all nine and has no
// default, so that a new kind makes the compiler name each place to extend.
enum class FieldKind : std::uint8_t { Int, Dbl, Str, Date, Bool, IntArray, DblArray, Msg, MsgArray };

struct MsgClassInfo;

// One field of a message class.
struct MsgField {
    std::uint32_t offset;       // of the member within the message object
    int tag;
    FieldKind kind;
    const MsgClassInfo *member; // class of the sub-message or of the array's elements
};

// What the framework knows of one message class.
struct MsgClassInfo {
    int number;
    const char *name;
    const char *arrayName;
    const MsgField *fields;     // in declaration order
    const char *const *labels;  // per field, right-aligned in 20 columns
    int fieldCount;
    CMsgBase *(*create)();      // a new object in its initial state
};

// The element storage and the operations that are the same for every array
// class; each array class adds only what needs its element type.
class MSGLIB_API CMsgPtrArray : public CMsgBase_Array {
public:
    ~CMsgPtrArray() override;

    void RemoveAll() override;
    int Load(CMsgArray *list) override;
    CMsg *ToMsg(int index) override;
    int GetSize() const override;
    CMsgBase *GetAt(int index) const override;
    CMsgBase &operator[](int index) const override;
    void Dump(CStream *stream) const override;

protected:
    explicit CMsgPtrArray(const char *name) noexcept;
    CMsgPtrArray(const CMsgPtrArray &source); // name and last-error text only

    int SetSizeOf(int n, const MsgClassInfo &element);
    int GrowOf(const MsgClassInfo &element);
    // Copy: deep, the name and last-error text kept, self-copy a no-op.
    void CopyElements(CMsgPtrArray &source, const MsgClassInfo &element);
    // Copy construction and assignment: the source's name and text, then
    // copies of its elements.
    void AssignFrom(const CMsgPtrArray &source, const MsgClassInfo &element);

    // The element table: m_nCount elements in m_nCapacity slots.
    int m_nCapacity = 0;
    int m_nCount = 0;
    CMsgBase **m_pTable = nullptr;

private:
    friend struct MsgEngine;
    void SetOutOfMemory() noexcept;
};

struct MSGLIB_API MsgEngine {
    static void Init(CMsgBase &object, const MsgClassInfo &info) noexcept;
    static int Load(CMsgBase &object, const MsgClassInfo &info, CMsg *msg);
    static CMsg *ToMsg(CMsgBase &object, const MsgClassInfo &info);
    static void Copy(CMsgBase &target, CMsgBase &source, const MsgClassInfo &info);
    static void Dump(const CMsgBase &object, const MsgClassInfo &info, CStream *stream);
    static void DumpElements(const CMsgPtrArray &array, CStream *stream);
};

namespace msglib {

template <class T>
CMsgBase *CreateElement() {
    return new T;
}

template <class T>
constexpr FieldKind KindOfMember() {
    if constexpr (std::is_same_v<T, CInt>) return FieldKind::Int;
    else if constexpr (std::is_same_v<T, CDbl>) return FieldKind::Dbl;
    else if constexpr (std::is_same_v<T, CString>) return FieldKind::Str;
    else if constexpr (std::is_same_v<T, CDate>) return FieldKind::Date;
    else if constexpr (std::is_same_v<T, CBool>) return FieldKind::Bool;
    else if constexpr (std::is_same_v<T, CIntArray>) return FieldKind::IntArray;
    else if constexpr (std::is_same_v<T, CDblArray>) return FieldKind::DblArray;
    else if constexpr (std::is_base_of_v<CMsgPtrArray, T>) return FieldKind::MsgArray;
    else {
        static_assert(std::is_base_of_v<CMsgBase, T>, "a field's member type must be a value type, a message or an array");
        return FieldKind::Msg;
    }
}

template <class T>
constexpr const MsgClassInfo *MemberClassOf() {
    if constexpr (std::is_base_of_v<CMsgPtrArray, T>) return &T::ElementType::ClassInfo;
    else if constexpr (std::is_base_of_v<CMsgBase, T>) return &T::ClassInfo;
    else return nullptr;
}

// The member's offset, once the compiler has agreed that the member's C++
// type is of the kind that the dictionary gives.
template <FieldKind Kind, class T>
constexpr std::uint32_t CheckedOffset(std::size_t offset) {
    static_assert(KindOfMember<T>() == Kind, "the member's type does not match the dictionary's kind");
    return static_cast<std::uint32_t>(offset);
}

} // namespace msglib
