// The engine that runs Load, ToMsg, Copy and Dump of every message class
// over its field table.
#pragma once

#include "CMsgPtrArray.h"
#include "MsgFieldTable.h"

// Internal to the library: message classes reach it through CMsgBase.
struct MsgEngine {
    // Width of the dump's label column: a shorter label is right-aligned in
    // it, a longer one overruns it.
    static constexpr int kDumpLabelColumns = 20;

    static void Init(CMsgBase &object, const MsgClassInfo &info) noexcept;
    static int Load(CMsgBase &object, const MsgClassInfo &info, CMsg *msg);
    static CMsg *ToMsg(CMsgBase &object, const MsgClassInfo &info);
    // False when a value could not be copied for want of memory: the field
    // that lost it (or the member array, emptied) holds the out-of-memory
    // text.
    static bool Copy(CMsgBase &target, CMsgBase &source, const MsgClassInfo &info);
    static void Dump(const CMsgBase &object, const MsgClassInfo &info, CStream *stream);
    static void DumpElements(const CMsgPtrArray &array, CStream *stream);

    // How a Load treats what the object holds. kOnTop fills on top of it, as
    // a message class's Load does: a field that the message lacks keeps its
    // value. kAsNew gives the object the state of a new object loaded from
    // the message, so that an array's elements serve again without being
    // made anew.
    enum class LoadMode { kOnTop, kAsNew };

    // The parts of Load that arrays and nested members share.
    static int LoadFields(CMsgBase &object, const MsgClassInfo &info, CMsg *msg, LoadMode mode);
    // The initial state of a new object: every field, and the last-error text.
    static void Reset(CMsgBase &object, const MsgClassInfo &info) noexcept;

private:
    static constexpr int kNestedFailed = -1000; // below every code of the call library
    static void ResetFields(CMsgBase &object, const MsgClassInfo &info, int first) noexcept;
    static void ResetField(char *fields, const MsgField &field) noexcept;
    static int CellCount(const CMsgBase &object, const MsgClassInfo &info) noexcept;
    static bool Fill(CMsgBase &object, const MsgClassInfo &info, CMsg &msg);
    static int FillNested(CMsg &msg, int tag, CMsgBase &member, const MsgClassInfo &info);
};
