// Lookups in the catalogue that the generator writes (msg_catalog.cpp).
#include "MsgCatalog.h"

#include <cstring>

#include "MsgCatalogAccess.h"
#include "MsgCatalogRows.h"
#include "MsgFields.h"

// Binary search over the rows, which are ordered by number, in the half-open range [low, high); an
// absent number gives null. With rows numbered 10, 20, 30, 40 and 50 and msgNum 40: middle 2 holds
// 30, so low becomes 3; middle 4 holds 50, so high becomes 4; middle 3 holds 40 and is returned.
const MsgCatalogRow *MsgFindCatalogRow(int msgNum) noexcept {
    int low = 0, high = kMsgCatalogRowCount;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const int number = kMsgCatalogRows[middle].info->number;
        if (number == msgNum) return &kMsgCatalogRows[middle];
        if (number < msgNum)
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}

int MsgClassCount() noexcept { return kMsgCatalogRowCount; }

const MsgClassInfo *MsgClassAt(int index) noexcept {
    if (index < 0 || index >= kMsgCatalogRowCount) return nullptr;
    // The name order holds row indexes sorted by name, so index counts the classes alphabetically,
    // not by number.
    return kMsgCatalogRows[kMsgCatalogNameOrder[index]].info;
}

// The same search as by number, but through the name order with strcmp choosing the side; it finds
// a class only if the name order was sorted by that same byte-by-byte comparison.
const MsgClassInfo *MsgFindClass(const char *className) noexcept {
    if (!className) return nullptr;
    int low = 0, high = kMsgCatalogRowCount;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const MsgClassInfo *info = kMsgCatalogRows[kMsgCatalogNameOrder[middle]].info;
        const int order = std::strcmp(info->name, className);
        if (order == 0) return info;
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}

const MsgClassInfo *MsgFindClass(int msgNum) noexcept {
    const MsgCatalogRow *row = MsgFindCatalogRow(msgNum);
    return row ? row->info : nullptr;
}

const MsgClassInfo *MsgClassOf(const CMsgBase &object) noexcept {
    // Goes by the number the object carries, so an object whose number the catalogue lacks gives
    // null.
    return MsgFindClass(MsgCatalogAccess::Number(object));
}

const MsgClassInfo *MsgElementClassOf(const CMsgBase_Array &array) noexcept {
    // Only a CMsgPtrArray records an element class; any other array gives null.
    const auto *elements = dynamic_cast<const CMsgPtrArray *>(&array);
    if (!elements) return nullptr;
    const MsgClassInfo &element = MsgCatalogAccess::ElementClass(*elements);
    // By number and name, not by address: a program that refers to a class's
    // table may hold its own copy of it (a copy relocation), while the shared
    // library, bound to its own definitions, hands out the library's.
    const MsgClassInfo *info = MsgFindClass(element.number);
    // A row with the same number but another name gives null.
    return info && std::strcmp(info->name, element.name) == 0 ? info : nullptr;
}

namespace {

// Empties the failure texts of the object and of everything under it, or
// tells whether one of them holds a text.
template <bool Clear>
bool FailureTexts(CMsgBase &object, const MsgClassInfo &info) noexcept {
    // With Clear every text is emptied and found never becomes true, so the whole tree is visited
    // and false is returned; without Clear the walk stops at the first non-empty text, here or
    // below.
    bool found = false;
    CString &own = MsgCatalogAccess::LastError(object);
    if (Clear)
        own = CString();
    else if (own.GetSize() > 0)
        return true;
    for (int i = 0; i < info.fieldCount && !found; ++i) {
        const MsgField &field = info.fields[i];
        // Scalar members carry no failure text and fall to the empty catch-all; a list's own text
        // is checked before its elements, whose class is field.member.
        MsgVisitField(object, field,
                      MsgOverloaded{[&](CMsgBase &member) { found = FailureTexts<Clear>(member, *field.member); },
                                    [&](CMsgPtrArray &list) {
                                        CString &text = MsgCatalogAccess::LastError(list);
                                        if (Clear)
                                            text = CString();
                                        else if (text.GetSize() > 0)
                                            found = true;
                                        CMsgBase *const *elements = MsgCatalogAccess::Elements(list);
                                        for (int k = 0; k < MsgCatalogAccess::Count(list) && !found; ++k)
                                            found = FailureTexts<Clear>(*elements[k], *field.member);
                                    },
                                    [](auto &) {}});
    }
    return found;
}

} // namespace

bool MsgCatalogAccess::Copy(CMsgBase &target, CMsgBase &source, const MsgClassInfo &info) noexcept {
    // Emptying first means any text found afterwards was written by this CopyFields, not left over
    // from earlier use of the target.
    FailureTexts<true>(target, info);
    try {
        target.CopyFields(source, info);
    } catch (...) {
        return false;
    }
    return !FailureTexts<false>(target, info);
}

namespace {

// A null class, or an exception from create such as running out of memory, gives null.
CMsgBase *New(const MsgClassInfo *info) noexcept {
    if (!info) return nullptr;
    try {
        return info->create();
    } catch (...) {
        return nullptr;
    }
}

} // namespace

CMsgBase *MsgNew(const char *className) noexcept { return New(MsgFindClass(className)); }

CMsgBase *MsgNew(int msgNum) noexcept { return New(MsgFindClass(msgNum)); }

CMsgBase *MsgClone(const CMsgBase &object) noexcept {
    const MsgClassInfo *info = MsgClassOf(object);
    CMsgBase *copy = New(info);
    // copy is non-null only when info was, so *info below is valid.
    if (!copy) return nullptr;
    // Copy reads the source without changing it.
    if (!MsgCatalogAccess::Copy(*copy, const_cast<CMsgBase &>(object), *info)) {
        // The caller gets either a complete copy or null.
        delete copy;
        return nullptr;
    }
    return copy;
}

const char *MsgKindName(FieldKind kind) noexcept {
    // No default case, so a compiler can warn about a kind left out; a value outside the
    // enumerators falls through to "unknown".
    switch (kind) {
    case FieldKind::Int: return "integer";
    case FieldKind::Dbl: return "double";
    case FieldKind::Str: return "string";
    case FieldKind::Date: return "date";
    case FieldKind::Bool: return "boolean";
    case FieldKind::IntArray: return "integers";
    case FieldKind::DblArray: return "doubles";
    case FieldKind::Msg: return "message";
    case FieldKind::MsgArray: return "messages";
    }
    return "unknown";
}
