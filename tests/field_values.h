// Values for every field of any class, and comparison of two objects field by
// field, through the class's field table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "MsgCompare.h"
#include "class_registry.h"
#include "test_support.h"

namespace {

// Gives every field a value derived from its tag; lists get two elements,
// down to a few levels of nesting.
void Fill(CMsgBase &object, const MsgClassInfo &info, int depth) {
    for (int i = 0; i < info.fieldCount; ++i) {
        const MsgField &f = info.fields[i];
        switch (f.kind) {
        case FieldKind::Int: At<CInt>(object, f) = f.tag * 10 + depth; break;
        case FieldKind::Dbl: At<CDbl>(object, f) = f.tag + 0.25 * depth; break;
        case FieldKind::Str: At<CString>(object, f) = CFormat("S%d.%d", f.tag, depth); break;
        case FieldKind::Date: At<CDate>(object, f) = CFormat("2026%04d", f.tag % 10000).ToStr(); break;
        case FieldKind::Bool: At<CBool>(object, f) = (f.tag + depth) % 2 == 0; break;
        case FieldKind::IntArray:
            At<CIntArray>(object, f).Add(f.tag);
            At<CIntArray>(object, f).Add(-depth);
            break;
        case FieldKind::DblArray:
            At<CDblArray>(object, f).Add(f.tag * 0.5);
            At<CDblArray>(object, f).Add(1e-3);
            break;
        case FieldKind::Msg: Fill(At<CMsgBase>(object, f), *f.member, depth + 1); break;
        case FieldKind::MsgArray: {
            if (depth > 3) break;
            CMsgPtrArray &array = At<CMsgPtrArray>(object, f);
            ASSERT_EQ(array.SetSize(2), 2);
            for (int k = 0; k < 2; ++k) Fill(*array.GetAt(k), *f.member, depth + 1);
            break;
        }
        }
    }
}

// Rewrites every value in place, down through the nested messages and the
// elements that lists already hold, without resizing a list: texts of 3, 23,
// 24 and 40 bytes (inline and heap storage on both sides of the boundary),
// doubles that use every bit of the mantissa. A different salt gives
// different values of the same shapes.
inline void Rewrite(CMsgBase &object, const MsgClassInfo &info, int salt) {
    constexpr std::size_t kLengths[] = {3, 23, 24, 40};
    for (int i = 0; i < info.fieldCount; ++i) {
        const MsgField &f = info.fields[i];
        const int seed = f.tag + salt;
        std::string text = std::to_string(f.tag) + "/" + std::to_string(salt);
        text.resize(kLengths[seed % 4], 'x');
        switch (f.kind) {
        case FieldKind::Int: At<CInt>(object, f) = seed * 7; break;
        case FieldKind::Dbl: At<CDbl>(object, f) = f.tag / 3.0 + salt; break;
        case FieldKind::Str: At<CString>(object, f) = text.c_str(); break;
        case FieldKind::Date: At<CDate>(object, f) = text.c_str(); break;
        case FieldKind::Bool: At<CBool>(object, f) = seed % 2 == 1; break;
        case FieldKind::IntArray: {
            CIntArray &values = At<CIntArray>(object, f);
            values.RemoveAll();
            for (int k = 0; k < 3; ++k) values.Add(seed + k);
            break;
        }
        case FieldKind::DblArray: {
            CDblArray &values = At<CDblArray>(object, f);
            values.RemoveAll();
            for (int k = 0; k < 3; ++k) values.Add(seed / 7.0 + k);
            break;
        }
        case FieldKind::Msg: Rewrite(At<CMsgBase>(object, f), *f.member, salt); break;
        case FieldKind::MsgArray: {
            CMsgPtrArray &array = At<CMsgPtrArray>(object, f);
            for (int k = 0; k < array.GetSize(); ++k) Rewrite(*array.GetAt(k), *f.member, salt + k);
            break;
        }
        }
    }
}

// A filled object: lists of two elements a few levels down, every value
// rewritten with the salt.
inline std::unique_ptr<CMsgBase> Filled(const TypeEntry &type, int salt) {
    std::unique_ptr<CMsgBase> object(type.make());
    Fill(*object, *type.info, 0);
    Rewrite(*object, *type.info, salt);
    return object;
}

// Whether one field holds the same in two objects of one class, the values
// behind clear flags included.
inline bool FieldEquals(CMsgBase &a, CMsgBase &b, const MsgField &f) {
    return MsgSameField(a, b, f, MsgDiffRule::kState);
}

inline void PrintTo(const TypeEntry &type, std::ostream *out) { *out << type.name; }
inline std::string TypeName(const ::testing::TestParamInfo<TypeEntry> &info) { return info.param.name; }

} // namespace
