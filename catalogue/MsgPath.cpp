// Field paths, read step by step against the field tables. A label is found
// by a scan of its class's labels (a class has tens of fields at most); a
// failure's text is written into the caller's fixed buffer, so nothing
// allocates.
#include "MsgPath.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "MsgCatalogAccess.h"

namespace {

// Which bytes a label has, by a table: the scan of a label's bytes is the
// most of what a path costs.
struct LabelCharacters {
    bool is[256] = {};
    constexpr LabelCharacters() {
        for (int c = 0; c < 256; ++c)
            is[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }
};
constexpr LabelCharacters kLabelCharacters;

bool IsLabelCharacter(char c) noexcept { return kLabelCharacters.is[static_cast<unsigned char>(c)]; }

// The texts quote at most this much of a path or a label, so that the reason
// fits after them.
constexpr int kQuoted = 80;

class Walk {
public:
    Walk(const MsgClassInfo &root, const char *path, MsgPathError *error) noexcept
        : m_root(root), m_path(path), m_error(error) {}

    MsgPathStatus Run(CMsgBase *object, MsgPathPlace *place) noexcept {
        if (!m_path) return Fail(MsgPathStatus::kNoPath, nullptr, "no path given");
        const MsgClassInfo *owner = &m_root;
        const char *p = m_path;
        for (;;) {
            const char *label = p;
            while (IsLabelCharacter(*p)) ++p;
            if (p == label)
                return Fail(MsgPathStatus::kBadSyntax, p, "a label expected at byte %d of the path",
                            static_cast<int>(p - m_path));
            const int fieldIndex = FindLabel(*owner, label, static_cast<std::size_t>(p - label));
            // A byte that no label has, where the path would go on, is the
            // path's fault, not an unknown label cut short there ("m\xe9").
            if (fieldIndex < 0 && *p != '\0' && *p != '.' && *p != '[')
                return Fail(MsgPathStatus::kBadSyntax, p, "a byte that no label has (0x%02X) at byte %d of the path",
                            static_cast<unsigned char>(*p), static_cast<int>(p - m_path));
            if (fieldIndex < 0)
                return Fail(MsgPathStatus::kUnknownField, p, "no field \"%.*s\" in %s", Quoted(p - label), label,
                            owner->name);
            const MsgField &field = owner->fields[fieldIndex];
            const char *fieldLabel = owner->labels[fieldIndex];
            int index = -1;
            CMsgBase *element = nullptr;
            if (*p == '[') {
                if (field.kind != FieldKind::MsgArray)
                    return Fail(MsgPathStatus::kNotAList, p, "%s is a field of kind %s, not a list of messages",
                                fieldLabel, MsgKindName(field.kind));
                const char *digits = ++p;
                const bool negative = *p == '-';
                if (negative) ++p;
                const char *first = p;
                long long value = 0;
                for (; *p >= '0' && *p <= '9'; ++p)
                    if (value <= INT_MAX) value = value * 10 + (*p - '0');
                if (p == first || *p != ']')
                    return Fail(MsgPathStatus::kBadSyntax, *p ? p + 1 : p,
                                "an index of decimal digits and \"]\" expected at byte %d of the path",
                                static_cast<int>(p - m_path));
                if (negative || value > INT_MAX)
                    return Fail(MsgPathStatus::kIndexOutOfRange, p + 1, "index %.*s out of range", Quoted(p - digits),
                                digits);
                index = static_cast<int>(value);
                if (object) {
                    const CMsgPtrArray &list = MsgFieldOf<CMsgPtrArray>(*object, field);
                    const int count = MsgCatalogAccess::Count(list);
                    if (index >= count)
                        return Fail(MsgPathStatus::kIndexOutOfRange, p + 1, "index %d out of range (0 <= index < %d)",
                                    index, count);
                    element = MsgCatalogAccess::Elements(list)[index];
                }
                ++p;
            }
            if (*p == '\0') {
                *place = MsgPathPlace{object, owner, &field, fieldLabel, index, element};
                return MsgPathStatus::kOk;
            }
            if (*p != '.')
                return Fail(MsgPathStatus::kBadSyntax, p + 1, "\".\" or the end expected at byte %d of the path",
                            static_cast<int>(p - m_path));
            if (index >= 0) {
                object = element;
            } else if (field.kind == FieldKind::Msg) {
                if (object) object = &MsgFieldOf<CMsgBase>(*object, field);
            } else if (field.kind == FieldKind::MsgArray) {
                return Fail(MsgPathStatus::kNeedsIndex, p, "%s is a list of messages: a step into it needs an index",
                            fieldLabel);
            } else {
                return Fail(MsgPathStatus::kNotAMessage, p, "%s is a field of kind %s, not a message", fieldLabel,
                            MsgKindName(field.kind));
            }
            owner = field.member;
            ++p;
        }
    }

private:
    static int FindLabel(const MsgClassInfo &info, const char *label, std::size_t size) noexcept {
        // The first byte rules out most labels before a comparison is called.
        for (int i = 0; i < info.fieldCount; ++i)
            if (info.labels[i][0] == label[0] && std::strncmp(info.labels[i], label, size) == 0 &&
                info.labels[i][size] == '\0')
                return i;
        return -1;
    }

    static int Quoted(std::ptrdiff_t size) noexcept { return size > kQuoted ? kQuoted : static_cast<int>(size); }

    // Sets the status and the text: the root class, the reason, and the path
    // as far as end (none without end).
    template <class... Args>
    MsgPathStatus Fail(MsgPathStatus status, const char *end, const char *reason, Args... args) noexcept {
        if (!m_error) return status;
        m_error->status = status;
        char *text = m_error->text;
        const int room = static_cast<int>(sizeof m_error->text);
        int size = std::snprintf(text, room, "%s: ", m_root.name);
        if (size < 0 || size >= room) size = 0;
            // The reason is a format of the callers above, with their arguments.
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#endif
        int more = std::snprintf(text + size, room - size, reason, args...);
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic pop
#endif
        if (more > 0) size = more < room - size ? size + more : room - 1;
        const std::ptrdiff_t length = end ? end - m_path : 0;
        if (length > 0 && size < room - 1) {
            if (length > kQuoted)
                std::snprintf(text + size, room - size, " at %.*s...", kQuoted, m_path);
            else
                std::snprintf(text + size, room - size, " at %.*s", static_cast<int>(length), m_path);
        }
        return status;
    }

    const MsgClassInfo &m_root;
    const char *m_path;
    MsgPathError *m_error;
};

} // namespace

MsgPathStatus MsgFindPath(CMsgBase &object, const MsgClassInfo &root, const char *path, MsgPathPlace *place,
                          MsgPathError *error) noexcept {
    return Walk(root, path, error).Run(&object, place);
}

MsgPathStatus MsgFindPath(const MsgClassInfo &root, const char *path, MsgPathPlace *place,
                          MsgPathError *error) noexcept {
    return Walk(root, path, error).Run(nullptr, place);
}
