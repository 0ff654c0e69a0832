// The engine that runs Load, ToMsg, Copy and Dump of every message class
// over its field table.
#pragma once

#include "CMsgPtrArray.h"
#include "MsgFieldTable.h"

// Internal to the library: message classes reach it through CMsgBase.
struct MsgEngine {
    static void Init(CMsgBase &object, const MsgClassInfo &info) noexcept;
    static int Load(CMsgBase &object, const MsgClassInfo &info, CMsg *msg);
    static CMsg *ToMsg(CMsgBase &object, const MsgClassInfo &info);
    static void Copy(CMsgBase &target, CMsgBase &source, const MsgClassInfo &info);
    static void Dump(const CMsgBase &object, const MsgClassInfo &info, CStream *stream);
    static void DumpElements(const CMsgPtrArray &array, CStream *stream);
};
