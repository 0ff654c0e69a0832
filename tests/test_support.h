// Helpers shared by the test suites.
#pragma once

#include <memory>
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

// One cell of a generic message as the tests compare it.
struct Cell {
    int tag;
    CMsgValue::Kind kind;
    bool set;
    bool operator==(const Cell &) const = default;
};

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
