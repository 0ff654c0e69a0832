// Helpers shared by the test suites.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "callzor.h"
#include "callzor_testing.h"
#include "framework/MsgEngine.h"
#include "framework/MsgFieldTable.h"

inline std::string Text(const CString &s) { return std::string(s.ToStr(), static_cast<std::size_t>(s.GetSize())); }

inline std::string DumpText(const CMsgBase &object) {
    CStream stream;
    object.Dump(&stream);
    return std::string(stream.GetData(), static_cast<std::size_t>(stream.GetSize()));
}

inline std::string DumpText(const CMsgBase_Array &array) {
    CStream stream;
    array.Dump(&stream);
    return std::string(stream.GetData(), static_cast<std::size_t>(stream.GetSize()));
}

// One line of a dump with the line feed before it: the label right-aligned in
// the dump's label column, then " : " and the rest ("[5]", "M_SysReject"), or
// " :" alone for the line of a sub-message or list.
inline std::string DumpLine(const std::string &label, const std::string &rest = "") {
    const std::size_t columns = MsgEngine::kDumpLabelColumns;
    const std::string padding(label.size() < columns ? columns - label.size() : 0, ' ');
    return "\n" + padding + label + (rest.empty() ? " :" : " : " + rest);
}

inline std::string LastError(CMsgBase &object) { return Text(object.GetLastError()); }
inline std::string LastError(CMsgBase_Array &array) { return Text(array.GetLastError()); }

// Every failure text that the object's tree holds (the object, its members,
// its lists and their elements), each after the labels and indexes that lead
// to it: "mTestKinds.maTestLeaves[1]: invalid input message of ...".
inline void AddFailureTexts(std::vector<std::string> &texts, CMsgBase &object, const MsgClassInfo &info,
                            const std::string &where) {
    if (!LastError(object).empty()) texts.push_back(where + ": " + LastError(object));
    char *fields = reinterpret_cast<char *>(&object);
    for (int i = 0; i < info.fieldCount; ++i) {
        const MsgField &f = info.fields[i];
        const std::string label = (where.empty() ? "" : where + ".") + info.labels[i];
        if (f.kind == FieldKind::Msg)
            AddFailureTexts(texts, *reinterpret_cast<CMsgBase *>(fields + f.offset), *f.member, label);
        if (f.kind != FieldKind::MsgArray) continue;
        CMsgPtrArray &array = *reinterpret_cast<CMsgPtrArray *>(fields + f.offset);
        if (!LastError(array).empty()) texts.push_back(label + ": " + LastError(array));
        for (int k = 0; k < array.GetSize(); ++k)
            AddFailureTexts(texts, *array.GetAt(k), *f.member, label + "[" + std::to_string(k) + "]");
    }
}

inline std::vector<std::string> FailureTexts(CMsgBase &object, const MsgClassInfo &info) {
    std::vector<std::string> texts;
    AddFailureTexts(texts, object, info, "");
    return texts;
}

// One cell of a generic message as the tests compare it.
struct Cell {
    int tag;
    CMsgValue::Kind kind;
    bool set;
    bool operator==(const Cell &) const = default;
};

// Printers that GoogleTest finds by argument-dependent lookup, so that a
// failed comparison names kinds and cells in words: without them a cell
// prints as its raw bytes, padding included, and a kind as a control
// character or a byte. A value outside the enumeration prints as its number.
inline void PrintTo(CMsgValue::Kind kind, std::ostream *out) {
    switch (kind) {
    case CMsgValue::kInt: *out << "int"; return;
    case CMsgValue::kDbl: *out << "double"; return;
    case CMsgValue::kBool: *out << "bool"; return;
    case CMsgValue::kStr: *out << "string"; return;
    case CMsgValue::kDate: *out << "date"; return;
    case CMsgValue::kMsg: *out << "message"; return;
    }
    *out << "kind " << static_cast<int>(kind);
}

inline void PrintTo(FieldKind kind, std::ostream *out) {
    switch (kind) {
    case FieldKind::Int: *out << "FieldKind::Int"; return;
    case FieldKind::Dbl: *out << "FieldKind::Dbl"; return;
    case FieldKind::Str: *out << "FieldKind::Str"; return;
    case FieldKind::Date: *out << "FieldKind::Date"; return;
    case FieldKind::Bool: *out << "FieldKind::Bool"; return;
    case FieldKind::IntArray: *out << "FieldKind::IntArray"; return;
    case FieldKind::DblArray: *out << "FieldKind::DblArray"; return;
    case FieldKind::Msg: *out << "FieldKind::Msg"; return;
    case FieldKind::MsgArray: *out << "FieldKind::MsgArray"; return;
    }
    *out << "FieldKind(" << static_cast<int>(kind) << ")";
}

// "{tag 9001, int, unset}"
inline void PrintTo(const Cell &cell, std::ostream *out) {
    *out << "{tag " << cell.tag << ", ";
    PrintTo(cell.kind, out);
    *out << ", " << (cell.set ? "set" : "unset") << "}";
}

inline std::vector<Cell> Cells(const CMsg &msg) {
    std::vector<Cell> cells;
    for (int i = 0; i < CallzorInspector::CellCount(msg); ++i) {
        const CMsgValue *c = CallzorInspector::CellAt(msg, i);
        cells.push_back({c->GetTag(), c->GetKind(), c->IsSet()});
    }
    return cells;
}

// Reads an array's capacity, which only the array itself keeps: a member
// pointer named through a derived class may be applied to any array.
struct CapacityProbe : CMsgPtrArray {
    static int Of(const CMsgPtrArray &array) { return array.*(&CapacityProbe::m_nCapacity); }
};
inline int CapacityOf(const CMsgPtrArray &array) { return CapacityProbe::Of(array); }

using MsgPtr = std::unique_ptr<CMsg>;
