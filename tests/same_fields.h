// Whether two objects of one class hold the same, field for field: every
// double to the bit, set flags, texts, lists, nested messages and list
// elements, down to the bottom. Used by the sweeps and the fuzzer.
#pragma once

#include <cstring>
#include <string>

#include "framework/MsgFieldTable.h"

namespace same_fields {

template <class T>
T &Member(CMsgBase &object, const MsgField &field) {
    return *reinterpret_cast<T *>(reinterpret_cast<char *>(&object) + field.offset);
}

inline bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline bool SameText(const CString &a, const CString &b) { return a == b; }

template <class A, class Same>
bool SameList(const A &a, const A &b, Same &&same) {
    if (a.GetSize() != b.GetSize()) return false;
    for (int k = 0; k < a.GetSize(); ++k)
        if (!same(a.GetAt(k), b.GetAt(k))) return false;
    return true;
}

// The path of the first field where a and b differ ("mOptStd.dStrike",
// "maUnderData[1].daCorrCoeff"), or "" when they hold the same.
inline std::string FirstDifference(CMsgBase &a, CMsgBase &b, const MsgClassInfo &info, const std::string &path = "") {
    for (int i = 0; i < info.fieldCount; ++i) {
        const MsgField &f = info.fields[i];
        std::string label = info.labels[i];
        label = path + label.erase(0, label.find_first_not_of(' '));
        bool same = true;
        switch (f.kind) {
        case FieldKind::Int: {
            const CInt &x = Member<CInt>(a, f), &y = Member<CInt>(b, f);
            same = x.value == y.value && x.isSet == y.isSet;
            break;
        }
        case FieldKind::Dbl: {
            const CDbl &x = Member<CDbl>(a, f), &y = Member<CDbl>(b, f);
            same = SameBits(x.value, y.value) && x.isSet == y.isSet;
            break;
        }
        case FieldKind::Str: same = Member<CString>(a, f) == Member<CString>(b, f); break;
        case FieldKind::Date: {
            const CDate &x = Member<CDate>(a, f), &y = Member<CDate>(b, f);
            same = x.text == y.text && x.isSet == y.isSet;
            break;
        }
        case FieldKind::Bool: {
            const CBool &x = Member<CBool>(a, f), &y = Member<CBool>(b, f);
            same = x.value == y.value && x.isSet == y.isSet;
            break;
        }
        case FieldKind::IntArray:
            same = SameList(Member<CIntArray>(a, f), Member<CIntArray>(b, f), [](int x, int y) { return x == y; });
            break;
        case FieldKind::DblArray: same = SameList(Member<CDblArray>(a, f), Member<CDblArray>(b, f), SameBits); break;
        case FieldKind::Msg: {
            std::string inner = FirstDifference(Member<CMsgBase>(a, f), Member<CMsgBase>(b, f), *f.member, label + ".");
            if (!inner.empty()) return inner;
            break;
        }
        case FieldKind::MsgArray: {
            CMsgPtrArray &x = Member<CMsgPtrArray>(a, f), &y = Member<CMsgPtrArray>(b, f);
            if (x.GetSize() != y.GetSize()) return label + " (size)";
            for (int k = 0; k < x.GetSize(); ++k) {
                std::string inner =
                    FirstDifference(*x.GetAt(k), *y.GetAt(k), *f.member, label + "[" + std::to_string(k) + "].");
                if (!inner.empty()) return inner;
            }
            break;
        }
        }
        if (!same) return label;
    }
    return "";
}

} // namespace same_fields
