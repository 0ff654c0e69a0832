// Field paths: a field of an object named by the labels that lead to it, as
// the failure texts name them ("mOptStd.dStrike",
// "maUnderSpecB[1].dBasePrice"), read against the class's field table
// without allocating. For the add-ons that reach a field by name: the C
// interface, and any other.
//
//   path     = step ("." step)*
//   step     = label ["[" index "]"]     an index only after a list of messages
//   label    = the field's label, exactly (letters, digits, "_")
//   index    = decimal digits, an optional "-" before them
//
// A path ends at a field of any kind, or at an element of a list of messages
// (maUnderSpecB[1]); it goes on past a sub-message or an element only.
#pragma once

#include "MsgCatalog.h"

enum class MsgPathStatus {
    kOk,
    kNoPath,          // a null path
    kBadSyntax,       // empty, an empty label, a character no label has, an index not closed
    kUnknownField,    // no field of that label in the class at that point
    kNotAMessage,     // a step past a field that is not a message or an element
    kNotAList,        // an index after a field that is not a list of messages
    kNeedsIndex,      // a step past a list of messages without an index
    kIndexOutOfRange, // negative, too large for an int, or beyond the list's count
};

// Where a path leads.
struct MsgPathPlace {
    // The object that holds the field, and its class; the path's root or a
    // sub-message or element inside it. Null when the path was read against a
    // class alone.
    CMsgBase *owner;
    const MsgClassInfo *ownerClass;
    // The path's last field, a row of ownerClass's table, and its label.
    const MsgField *field;
    const char *label;
    // For a path that ends in an element (maUnderSpecB[1]): its index, and
    // the element (of class field->member; null without an object). -1 and
    // null otherwise.
    int index;
    CMsgBase *element;
};

// Why a path failed: a text of at most this size, which names the root class,
// the path as far as it was read (cut with "..." when long) and the reason:
//   M_EqStd: no field "dStrik" in M_OptStd at mOptStd.dStrik
//   M_EqStd: index 2 out of range (0 <= index < 2) at maUnderSpecB[2]
struct MsgPathError {
    MsgPathStatus status;
    char text[256];
};

// Follows path from object, of class root, down to its field; an index
// must lie within the list's count in the object. Returns kOk and fills
// place, or the failure's status and text (when error is not null). Neither
// allocates nor changes the object.
MsgPathStatus MsgFindPath(CMsgBase &object, const MsgClassInfo &root, const char *path, MsgPathPlace *place,
                          MsgPathError *error) noexcept;
// The same against the class alone: the labels and the syntax are checked,
// an index only for being an int of at least 0. place->owner and ->element
// are null.
MsgPathStatus MsgFindPath(const MsgClassInfo &root, const char *path, MsgPathPlace *place,
                          MsgPathError *error) noexcept;
