// Used only by the generated family sources: the row of a field table.
#pragma once

#include <cstddef>

#include "MsgClass.h"

// Field offsets are taken from classes with virtual functions; single
// non-virtual inheritance keeps them fixed, which is all the tables need.
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif

#define MSGLIB_FIELD(Class, Label, Kind, Tag)                                                                          \
    {                                                                                                                  \
        msglib::CheckedOffset<FieldKind::Kind, decltype(Class::Label)>(offsetof(Class, Label)), Tag, FieldKind::Kind,  \
            msglib::MemberClassOf<decltype(Class::Label)>()                                                            \
    }
