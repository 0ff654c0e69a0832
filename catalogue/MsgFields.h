// The one walk over an object's fields by kind, and what every add-on asks of
// a field's value: whether it holds one, and whether two are the same. The
// switch over the kinds is written here once; JSON, the comparison, msgtool,
// the Python module, the C interface and the tests visit members by their
// C++ type instead, so that a new kind makes the compiler name every visitor
// that must handle it.
#pragma once

#include <cstring>

#include "MsgCatalog.h"
#include "framework/CMsgPtrArray.h"

// The dispatch is folded into each caller, as a switch written there would
// be: on the JSON reader's road the compiler would otherwise call it.
#if defined(__GNUC__) || defined(__clang__)
#define MSGLIB_VISIT_INLINE __attribute__((always_inline)) inline
#else
#define MSGLIB_VISIT_INLINE inline
#endif

// A member type, handed to the visitors of MsgWithMemberType.
template <class T>
struct MsgMemberType {
    using Type = T;
};

// Calls visit(MsgMemberType<T>{}) with the member type of the kind: CInt,
// CDbl, CString, CDate, CBool, CIntArray, CDblArray, CMsgBase (a
// sub-message) or CMsgPtrArray (a list of sub-messages); returns what visit
// returns, which must be of one type for every kind.
template <class Visit>
MSGLIB_VISIT_INLINE constexpr decltype(auto) MsgWithMemberType(FieldKind kind, Visit &&visit) {
    switch (kind) {
    case FieldKind::Int: return visit(MsgMemberType<CInt>{});
    case FieldKind::Dbl: return visit(MsgMemberType<CDbl>{});
    case FieldKind::Str: return visit(MsgMemberType<CString>{});
    case FieldKind::Date: return visit(MsgMemberType<CDate>{});
    case FieldKind::Bool: return visit(MsgMemberType<CBool>{});
    case FieldKind::IntArray: return visit(MsgMemberType<CIntArray>{});
    case FieldKind::DblArray: return visit(MsgMemberType<CDblArray>{});
    case FieldKind::Msg: return visit(MsgMemberType<CMsgBase>{});
    case FieldKind::MsgArray: break;
    }
    return visit(MsgMemberType<CMsgPtrArray>{});
}

// Calls visit(member) with the member of object that field describes, typed
// by its kind (const when the object is); field must be a row of the table
// of the object's class. A sub-message's class, or a list's element class, is
// field.member.
template <class Object, class Visit>
MSGLIB_VISIT_INLINE decltype(auto) MsgVisitField(Object &object, const MsgField &field, Visit &&visit) {
    return MsgWithMemberType(field.kind, [&](auto type) -> decltype(auto) {
        using T = typename decltype(type)::Type;
        return visit(MsgFieldOf<T>(object, field));
    });
}

// A visitor made of one function per member type:
//   MsgVisitField(object, field, MsgOverloaded{[](CInt &v) { ... }, [](auto &v) { ... }});
template <class... Functions>
struct MsgOverloaded : Functions... {
    using Functions::operator()...;
};
template <class... Functions>
MsgOverloaded(Functions...) -> MsgOverloaded<Functions...>;

// Calls visit(field, label, member) for each field of the object, in
// declaration order; info is the object's class.
template <class Object, class Visit>
void MsgForEachField(Object &object, const MsgClassInfo &info, Visit &&visit) {
    for (int i = 0; i < info.fieldCount; ++i) {
        const MsgField &field = info.fields[i];
        const char *label = info.labels[i];
        MsgVisitField(object, field, [&](auto &member) { visit(field, label, member); });
    }
}

// Whether a member holds a value: a set flag; a string whose C text is not
// empty (its first byte is not zero, as CString::IsValid says); a list or
// array that is not empty; a sub-message one of whose fields holds a value.
inline bool MsgHoldsValue(const CInt &v) noexcept { return v.isSet; }
inline bool MsgHoldsValue(const CDbl &v) noexcept { return v.isSet; }
inline bool MsgHoldsValue(const CBool &v) noexcept { return v.isSet; }
inline bool MsgHoldsValue(const CDate &v) noexcept { return v.isSet; }
inline bool MsgHoldsValue(const CString &v) noexcept { return v.IsValid(); }
template <class T>
bool MsgHoldsValue(const CValueArray<T> &v) noexcept {
    return v.GetSize() > 0;
}
bool MsgHoldsValue(const CMsgPtrArray &v) noexcept;
bool MsgHoldsValue(const CMsgBase &v, const MsgClassInfo &info) noexcept;

// Whether two values are the same: the same set flag and, where it is set,
// the same value. A text is its C text, which ends at its first zero byte;
// doubles are the same when their bits are, or when neither is a number.
inline bool MsgSameValue(double a, double b) noexcept {
    return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b);
}
inline bool MsgSameValue(int a, int b) noexcept { return a == b; }
inline bool MsgSameValue(const CString &a, const CString &b) noexcept { return std::strcmp(a.ToStr(), b.ToStr()) == 0; }
inline bool MsgSameValue(const CInt &a, const CInt &b) noexcept {
    return a.isSet == b.isSet && (!a.isSet || a.value == b.value);
}
inline bool MsgSameValue(const CDbl &a, const CDbl &b) noexcept {
    return a.isSet == b.isSet && (!a.isSet || MsgSameValue(a.value, b.value));
}
inline bool MsgSameValue(const CBool &a, const CBool &b) noexcept {
    return a.isSet == b.isSet && (!a.isSet || a.value == b.value);
}
inline bool MsgSameValue(const CDate &a, const CDate &b) noexcept {
    return a.isSet == b.isSet && (!a.isSet || MsgSameValue(a.text, b.text));
}
template <class T>
bool MsgSameValue(const CValueArray<T> &a, const CValueArray<T> &b) noexcept {
    if (a.GetSize() != b.GetSize()) return false;
    for (int k = 0; k < a.GetSize(); ++k)
        if (!MsgSameValue(a.GetAt(k), b.GetAt(k))) return false;
    return true;
}
