// The comparison of two objects, field by field through the catalogue's
// visitor. Equality asks it for the first difference only and renders no
// text; a diff renders each difference into fixed buffers, so comparing
// never allocates.
#include "MsgCompare.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "MsgCatalogAccess.h"
#include "MsgCatalogRows.h"
#include "MsgFields.h"

namespace {

// One step of the path from the compared objects down to a field, kept on the
// stack and rendered only when a difference is reported.
struct Step {
    // Each Step lives in the frame of the call that compares its field or element and points to
    // its caller's step, so a chain is valid only while that call runs; the root step has a null
    // parent.
    const Step *parent;
    const char *label; // a field's, or null for a list element
    int index;
};

// A text of at most Size - 1 bytes, cut with "..." when more is added.
template <std::size_t Size>
class Text {
public:
    void Clear() noexcept {
        m_size = 0;
        m_cut = false;
        m_text[0] = '\0';
    }
    // Four bytes stay in reserve for "..." and the terminator. With Size 8 the limit is 4: at
    // m_size 2, adding 5 bytes copies 2, writes "..." and the zero after them, and sets m_size to
    // 7; every later Add is then ignored. A text ending exactly at the limit stays uncut until
    // more is added.
    void Add(const char *text, std::size_t size) noexcept {
        if (m_cut) return;
        if (m_size + size > Size - 4) {
            const std::size_t room = Size - 4 - m_size < size ? Size - 4 - m_size : size;
            std::memcpy(m_text + m_size, text, room);
            std::memcpy(m_text + m_size + room, "...", 4);
            m_size = Size - 1;
            m_cut = true;
            return;
        }
        std::memcpy(m_text + m_size, text, size);
        m_size += size;
        m_text[m_size] = '\0';
    }
    void Add(const char *text) noexcept { Add(text, std::strlen(text)); }
    void Add(char c) noexcept { Add(&c, 1); }
    const char *Get() const noexcept { return m_text; }

private:
    char m_text[Size] = {}; // not = "": Clang 14 refuses that in a default member initializer of a template
    std::size_t m_size = 0;
    bool m_cut = false;
};

using ValueText = Text<256>;

// An int needs at most 11 characters, so the 16 bytes always suffice.
void Render(ValueText &out, int value) noexcept {
    char text[16];
    out.Add(text, static_cast<std::size_t>(std::to_chars(text, text + sizeof text, value).ptr - text));
}

void Render(ValueText &out, double value) noexcept {
    // NaN and the infinities are spelled out first; for the rest, to_chars with no format writes
    // the shortest text that reads back to the same double.
    if (std::isnan(value)) return out.Add("NaN");
    if (std::isinf(value)) return out.Add(value > 0 ? "Infinity" : "-Infinity");
    char text[32];
    out.Add(text, static_cast<std::size_t>(std::to_chars(text, text + sizeof text, value).ptr - text));
}

void Render(ValueText &out, const CString &value) noexcept {
    out.Add('"');
    for (const char *c = value.ToStr(); *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte == '\\') {
            const char escaped[2] = {'\\', *c};
            out.Add(escaped, 2);
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out.Add(escaped);
        } else {
            out.Add(*c);
        }
    }
    out.Add('"');
}

void Render(ValueText &out, const CInt &v) noexcept { Render(out, v.value); }
void Render(ValueText &out, const CDbl &v) noexcept { Render(out, v.value); }
void Render(ValueText &out, const CBool &v) noexcept { out.Add(v.value ? "true" : "false"); }
void Render(ValueText &out, const CDate &v) noexcept { Render(out, v.text); }

// The path and the two sides are buffers overwritten for each difference; m_count counts
// differences, and m_stopped ends the walk once equality has its answer or the report wants no
// more.
class Comparer {
public:
    // With no report, the comparison stops at the first difference and
    // renders nothing: equality.
    Comparer(MsgDiffReport report, void *context, MsgDiffRule rule = MsgDiffRule::kValues) noexcept
        : m_report(report), m_context(context), m_state(rule == MsgDiffRule::kState) {}

    int Count() const noexcept { return m_count; }

    // Compares the fields of two objects of the class; either may be absent
    // (null): an element that only one side's list has.
    void Fields(const CMsgBase *a, const CMsgBase *b, const MsgClassInfo &info, const Step *path) noexcept {
        for (int i = 0; i < info.fieldCount && !m_stopped; ++i) {
            const MsgField &field = info.fields[i];
            const Step here{path, info.labels[i], -1};
            // A null side stays null down to each member, so an element on one side only is
            // compared field by field against nothing.
            MsgWithMemberType(field.kind, [&](auto type) {
                using T = typename decltype(type)::Type;
                Member(a ? &MsgFieldOf<T>(*a, field) : nullptr, b ? &MsgFieldOf<T>(*b, field) : nullptr, field, here);
            });
        }
    }

    // One field of two objects of its class.
    void Field(const CMsgBase &a, const CMsgBase &b, const MsgField &field) noexcept {
        const Step here{nullptr, "", -1};
        MsgWithMemberType(field.kind, [&](auto type) {
            using T = typename decltype(type)::Type;
            Member(&MsgFieldOf<T>(a, field), &MsgFieldOf<T>(b, field), field, here);
        });
    }

    // Objects of different classes.
    void Classes(const char *a, const char *b) noexcept {
        if (!Differs()) return;
        m_path.Clear();
        m_left.Clear();
        m_right.Clear();
        m_left.Add(a);
        m_right.Add(b);
        Report();
    }

private:
    // A scalar field.
    template <class T>
    void Member(const T *x, const T *y, const MsgField &, const Step &here) noexcept {
        // Under kState two present members are compared in full, flag and bits alike. Otherwise,
        // and whenever a side is absent, two members that hold no value are equal, so an absent
        // element's unset field is no difference. Under kValues a set 7 against an unset member
        // reports 7 against (unset).
        const bool xHolds = x && MsgHoldsValue(*x), yHolds = y && MsgHoldsValue(*y);
        if (m_state && x && y) {
            if (SameState(*x, *y)) return;
        } else {
            if (!xHolds && !yHolds) return;
            if (xHolds && yHolds && MsgSameValue(*x, *y)) return;
        }
        if (!Differs()) return;
        Side(m_left, x, xHolds);
        Side(m_right, y, yHolds);
        Report(here);
    }

    // Everything a member keeps.
    template <class T>
    static bool SameState(const T &x, const T &y) noexcept {
        // For CInt, CDbl and CBool a value behind a clear flag still counts, and doubles compare
        // by bits, so 0.0 and -0.0 differ.
        return x.isSet == y.isSet && SameBits(x.value, y.value);
    }
    static bool SameState(const CDate &x, const CDate &y) noexcept {
        return x.isSet == y.isSet && SameState(x.text, y.text);
    }
    static bool SameState(const CString &x, const CString &y) noexcept {
        // All GetSize bytes, including any after a zero byte that MsgSameValue ignores.
        return x.GetSize() == y.GetSize() &&
               std::memcmp(x.ToStr(), y.ToStr(), static_cast<std::size_t>(x.GetSize())) == 0;
    }
    template <class T>
    static bool SameBits(const T &x, const T &y) noexcept {
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    bool SameElement(int x, int y) const noexcept { return x == y; }
    bool SameElement(double x, double y) const noexcept { return m_state ? SameBits(x, y) : MsgSameValue(x, y); }

    template <class T>
    void Member(const CValueArray<T> *x, const CValueArray<T> *y, const MsgField &, const Step &here) noexcept {
        const int xCount = x ? x->GetSize() : 0, yCount = y ? y->GetSize() : 0;
        for (int k = 0; k < xCount || k < yCount; ++k) {
            if (m_stopped) return;
            if (k < xCount && k < yCount && SameElement(x->GetAt(k), y->GetAt(k))) continue;
            if (!Differs()) return;
            m_left.Clear();
            m_right.Clear();
            k < xCount ? Render(m_left, x->GetAt(k)) : m_left.Add("(absent)");
            k < yCount ? Render(m_right, y->GetAt(k)) : m_right.Add("(absent)");
            const Step element{&here, nullptr, k};
            Report(element);
        }
    }

    void Member(const CMsgBase *x, const CMsgBase *y, const MsgField &field, const Step &here) noexcept {
        Fields(x, y, *field.member, &here);
    }

    // Elements are paired by index. An element on one side only reports each field it holds
    // against (absent); if that reported nothing, it is reported once as {} against (absent).
    void Member(const CMsgPtrArray *x, const CMsgPtrArray *y, const MsgField &field, const Step &here) noexcept {
        const int xCount = x ? MsgCatalogAccess::Count(*x) : 0, yCount = y ? MsgCatalogAccess::Count(*y) : 0;
        for (int k = 0; k < xCount || k < yCount; ++k) {
            if (m_stopped) return;
            const CMsgBase *xElement = k < xCount ? MsgCatalogAccess::Elements(*x)[k] : nullptr;
            const CMsgBase *yElement = k < yCount ? MsgCatalogAccess::Elements(*y)[k] : nullptr;
            const Step element{&here, nullptr, k};
            const int before = m_count;
            Fields(xElement, yElement, *field.member, &element);
            if (m_count != before || m_stopped || (xElement && yElement)) continue;
            // An element that only one side has, with no field set.
            if (!Differs()) return;
            m_left.Clear();
            m_right.Clear();
            m_left.Add(xElement ? "{}" : "(absent)");
            m_right.Add(yElement ? "{}" : "(absent)");
            Report(element);
        }
    }

    // A difference is found: false when equality has its answer.
    bool Differs() noexcept {
        // Equality mode counts the difference and stops the walk without rendering anything.
        if (m_report) return true;
        ++m_count;
        m_stopped = true;
        return false;
    }

    template <class T>
    void Side(ValueText &out, const T *value, bool holds) noexcept {
        out.Clear();
        if (!value)
            out.Add("(absent)");
        else if (!holds && !m_state)
            out.Add("(unset)");
        else if (!holds) {
            out.Add("(unset) "); // and what it keeps all the same
            Render(out, *value);
        } else
            Render(out, *value);
    }

    void Report(const Step &where) noexcept {
        // Collects at most 64 steps from the field toward the root and renders them root first; a
        // deeper chain loses the steps nearest the root. For maUnderData[1].mVolData.dVolatility
        // the steps are dVolatility, mVolData, index 1 and maUnderData: a labelled step gets a dot
        // only when it has a parent.
        const Step *steps[64];
        int n = 0;
        for (const Step *s = &where; s && n < 64; s = s->parent) steps[n++] = s;
        m_path.Clear();
        while (n > 0) {
            const Step *s = steps[--n];
            if (s->label) {
                if (s->parent) m_path.Add('.');
                m_path.Add(s->label);
            } else {
                char index[16];
                const int size = std::snprintf(index, sizeof index, "[%d]", s->index);
                m_path.Add(index, static_cast<std::size_t>(size));
            }
        }
        Report();
    }

    void Report() noexcept {
        // Counted before the call, so the difference after which the report returns false is
        // included in the result.
        ++m_count;
        const MsgDifference difference{m_path.Get(), m_left.Get(), m_right.Get()};
        if (!m_report(difference, m_context)) m_stopped = true;
    }

    MsgDiffReport m_report;
    void *m_context;
    int m_count = 0;
    bool m_stopped = false;
    const bool m_state;
    Text<512> m_path;
    ValueText m_left, m_right;
};

} // namespace

// Any element counts, even one whose fields are all unset.
bool MsgHoldsValue(const CMsgPtrArray &v) noexcept { return MsgCatalogAccess::Count(v) > 0; }

bool MsgHoldsValue(const CMsgBase &v, const MsgClassInfo &info) noexcept {
    for (int i = 0; i < info.fieldCount; ++i) {
        const MsgField &field = info.fields[i];
        const bool holds = MsgVisitField(v, field, [&](const auto &member) {
            // A sub-message needs its class to look inside; the first field holding a value ends
            // the search.
            if constexpr (std::is_same_v<std::decay_t<decltype(member)>, CMsgBase>)
                return MsgHoldsValue(member, *field.member);
            else
                return MsgHoldsValue(member);
        });
        if (holds) return true;
    }
    return false;
}

int MsgDiff(const CMsgBase &a, const CMsgBase &b, const MsgClassInfo &info, MsgDiffReport report, void *context,
            MsgDiffRule rule) noexcept {
    // No class check: both objects are taken to be of info's class.
    Comparer comparer(report, context, rule);
    comparer.Fields(&a, &b, info, nullptr);
    return comparer.Count();
}

int MsgDiff(const CMsgBase &a, const CMsgBase &b, MsgDiffReport report, void *context) noexcept {
    const MsgClassInfo *info = MsgClassOf(a);
    // A class the catalogue lacks is a difference even when both objects carry the same number;
    // without a report Classes counts it once.
    if (!info || MsgCatalogAccess::Number(a) != MsgCatalogAccess::Number(b)) {
        const MsgClassInfo *other = MsgClassOf(b);
        Comparer comparer(report, context);
        comparer.Classes(info ? info->name : "(a class not in the catalogue)",
                         other ? other->name : "(a class not in the catalogue)");
        return comparer.Count();
    }
    return MsgDiff(a, b, *info, report, context);
}

bool MsgSameField(const CMsgBase &a, const CMsgBase &b, const MsgField &field, MsgDiffRule rule) noexcept {
    // No report, so the count ends at 0 or 1.
    Comparer comparer(nullptr, nullptr, rule);
    comparer.Field(a, b, field);
    return comparer.Count() == 0;
}

bool MsgSameFields(const CMsgBase &a, const CMsgBase &b, const MsgClassInfo &info) noexcept {
    return MsgDiff(a, b, info, nullptr, nullptr) == 0;
}

bool MsgEqual(const CMsgBase &a, const CMsgBase &b) noexcept { return MsgDiff(a, b, nullptr, nullptr) == 0; }
