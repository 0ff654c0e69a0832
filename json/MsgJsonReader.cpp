// JSON to objects: RapidJSON's SAX reader hands each token to a handler that
// fills the fields of a fresh object as the class's field table directs, and
// refuses the first token that does not fit. Only a document read whole
// reaches the caller's object, by an exchange of fields that cannot fail.
#include <charconv>
#include <cmath>
#include <limits>

// RapidJSON's asserts stay out of the way: every input error is reported
// through its parse result, and the reader below checks what it relies on.
#ifndef RAPIDJSON_ASSERT
#define RAPIDJSON_ASSERT(x) ((void)0)
#endif
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2 // texts and white space scanned 16 bytes at a time
#endif
#include <rapidjson/reader.h>

#include "MsgCatalogAccess.h"
#include "MsgFields.h"
#include "MsgJsonText.h"

namespace msgjson {
namespace {

// RapidJSON's memory, from operator new, so that running out of it is an
// exception (RapidJSON does not check for a null block) that the reader
// catches, and so that the allocation-failure tests reach it.
class ThrowingAllocator {
public:
    void *Malloc(std::size_t size) { return size ? ::operator new(size) : nullptr; }
    void *Realloc(void *block, std::size_t oldSize, std::size_t newSize) {
        if (newSize == 0) {
            Free(block);
            return nullptr;
        }
        void *grown = ::operator new(newSize);
        if (block) std::memcpy(grown, block, oldSize < newSize ? oldSize : newSize);
        Free(block);
        return grown;
    }
    static void Free(void *block) { ::operator delete(block); }
};

using Pool = rapidjson::MemoryPoolAllocator<ThrowingAllocator>;
using JsonReader = rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, Pool>;

// The document is read in place, numbers as their text (read below); the
// handler checks that each text it keeps is UTF-8 (a key that is not is no
// label), and the reader recurses no deeper than the class lets the handler
// go.
constexpr unsigned kParseFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag;

// A growing stack of pointers, first on the stack of the caller.
class PointerStack {
public:
    PointerStack() noexcept = default;
    PointerStack(const PointerStack &) = delete;
    PointerStack &operator=(const PointerStack &) = delete;
    ~PointerStack() {
        if (m_data != m_local) ::operator delete(m_data);
    }
    int Size() const noexcept { return m_size; }
    CMsgBase **At(int index) noexcept { return m_data + index; }
    bool Push(CMsgBase *item) noexcept {
        if (m_size == m_capacity) {
            auto *grown = static_cast<CMsgBase **>(
                ::operator new(sizeof(CMsgBase *) * 2 * static_cast<std::size_t>(m_capacity), std::nothrow));
            if (!grown) return false;
            std::memcpy(grown, m_data, sizeof(CMsgBase *) * static_cast<std::size_t>(m_size));
            if (m_data != m_local) ::operator delete(m_data);
            m_data = grown;
            m_capacity *= 2;
        }
        m_data[m_size++] = item;
        return true;
    }
    void PopTo(int size) noexcept { m_size = size; }

private:
    CMsgBase *m_local[256];
    CMsgBase **m_data = m_local;
    int m_size = 0;
    int m_capacity = 256;
};

// What a JSON value is, for the failure texts.
enum class Found { kNull, kBoolean, kNumber, kString, kObject, kArray };

const char *Name(Found found) {
    switch (found) {
    case Found::kNull: return "null";
    case Found::kBoolean: return "a boolean";
    case Found::kNumber: return "a number";
    case Found::kString: return "a string";
    case Found::kObject: return "an object";
    case Found::kArray: return "an array";
    }
    return "a value";
}

// The JSON value a field takes.
const char *Expected(FieldKind kind) {
    switch (kind) {
    case FieldKind::Int: return "an integer";
    case FieldKind::Dbl: return "a number";
    case FieldKind::Str:
    case FieldKind::Date: return "a string";
    case FieldKind::Bool: return "true or false";
    case FieldKind::IntArray: return "an array of integers";
    case FieldKind::DblArray: return "an array of numbers";
    case FieldKind::Msg: return "an object";
    case FieldKind::MsgArray: return "an array of objects";
    }
    return "a value";
}

// Whether a number's text, which overflowed or underflowed a double, lies
// below 1 in magnitude: its first significant digit stands after the point.
bool IsTiny(const char *text, const char *end) {
    const char *p = text;
    if (p < end && *p == '-') ++p;
    long long magnitude = 0; // the power of ten of the first significant digit
    bool significant = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        if (significant)
            ++magnitude;
        else if (*p != '0')
            significant = true;
    }
    if (p < end && *p == '.')
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p) {
            if (significant) continue;
            --magnitude;
            if (*p != '0') significant = true;
        }
    if (!significant) return true; // zero
    long long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool minus = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) ++p;
        for (; p < end && *p >= '0' && *p <= '9'; ++p)
            if (exponent < 1000000000) exponent = exponent * 10 + (*p - '0');
        if (minus) exponent = -exponent;
    }
    return magnitude + exponent < 0;
}

// The first fault in the string whose text, read in place, begins at raw
// that RapidJSON lets through, or null: a raw control character of 0x1a to
// 0x1f (its SSE2 scan compares with 0x19), or the \u escape of a lone low
// surrogate (it refuses a high surrogate without its low half, but encodes
// a lone low one as it is). *surrogate tells which. A low escape right after
// a high one is the second half of their pair.
const char *FirstRawFault(const char *raw, bool *surrogate) noexcept {
    const auto hex4 = [](const char *p) {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = p[i];
            value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return value;
    };
    for (const char *p = raw; *p != '"'; ++p) {
        if (static_cast<unsigned char>(*p) < 0x20) {
            *surrogate = false;
            return p;
        }
        if (*p != '\\') continue;
        if (p[1] != 'u') { // the string's own reading checked every escape
            ++p;
            continue;
        }
        const unsigned unit = hex4(p + 2);
        if (unit >= 0xdc00 && unit <= 0xdfff) {
            *surrogate = true;
            return p;
        }
        p += unit >= 0xd800 && unit <= 0xdbff ? 11 : 5; // a pair is two escapes
    }
    return nullptr;
}

// Whether size bytes at text are printable ASCII or valid UTF-8 beyond it:
// a text that a string or date keeps as it is. Control characters, which
// come from escapes or from raw bytes that RapidJSON let through, and zero
// bytes are for the caller to look at.
bool IsPrintableUtf8(const char *text, std::size_t size) noexcept {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + size;
    while (p < end) {
        if (static_cast<unsigned char>(*p - 0x20) < 0x60) { // 0x20 to 0x7f
            ++p;
            continue;
        }
        const std::size_t n = *p >= 0x80 ? Utf8SequenceAt(p, end) : 0;
        if (n == 0) return false;
        p += n;
    }
    return true;
}

// What a skipped value is read into. The object whose unknown key is being
// skipped takes this class for the value (its one row a list of doubles with
// no list behind it, which no value fits), and each object or array inside
// the value is a frame of this class: the values land where the handler
// reports a mismatch, which tells them by this class and lets them by. The
// strict reading pays for this only where it refuses a value, and on the
// end of each object and array.
extern const MsgClassInfo kSkipped;
const MsgField kSkippedField{0, 0, FieldKind::DblArray, &kSkipped};
const char *const kSkippedLabels[] = {""};
const MsgClassInfo kSkipped{0, "", 0, "", &kSkippedField, kSkippedLabels, 0, nullptr, nullptr};

// The handler that RapidJSON's reader calls for each token. Every frame is an
// object or a list being read; its kind says which values it takes.
class Handler {
public:
    enum class Root { kObject, kElements };

    Handler(Root root, bool skipUnknownKeys) noexcept : m_root(root), m_skipUnknownKeys(skipUnknownKeys) {}
    Handler(const Handler &) = delete;
    Handler &operator=(const Handler &) = delete;
    ~Handler() {
        // The elements of lists still being read belong to nobody yet.
        for (int i = 0; i < m_pending.Size(); ++i) delete *m_pending.At(i);
    }

    // Where the document goes: a fresh object of its class, or the array
    // whose elements it replaces.
    void SetRootObject(CMsgBase *object, const MsgClassInfo *info) noexcept {
        m_rootObject = object;
        m_rootInfo = info;
    }
    void SetRootElements(const MsgClassInfo *element) noexcept { m_rootInfo = element; }
    // After a document of elements was read whole: they replace the array's
    // own. False when memory runs out; the array is then as it was.
    bool AdoptRootElements(CMsgPtrArray &array) noexcept {
        if (!MsgCatalogAccess::AdoptElements(array, m_pending.At(0), m_pending.Size())) return false;
        m_pending.PopTo(0);
        return true;
    }

    // The document as given, and its copy that the reader reads in place:
    // a text's place in the copy is its place in the document.
    void SetDocument(const char *document, const char *copy) noexcept {
        m_document = document;
        m_copy = copy;
    }

    int Code() const noexcept { return m_code; }
    // Whether the failure is a number's: the reader reports a number where it
    // begins, any other value where it ends.
    bool NumberRefused() const noexcept { return m_numberRefused; }
    // Where the failure lies when the handler knows better than the reader
    // (an escape inside a string), or -1.
    long long FailureOffset() const noexcept { return m_failureOffset; }

    // The objects and arrays open, outermost first: the reader's own
    // nesting, for reading on where RapidJSON stopped.
    int Nesting() const noexcept { return m_depth; }
    bool IsObjectAt(int level) const noexcept {
        const Frame &frame = m_frames[level];
        return frame.kind == FieldKind::Msg || (frame.info == &kSkipped && frame.count == 1);
    }

    // Back to the state before the first token, to read the document again.
    void Reset() noexcept {
        for (int i = 0; i < m_pending.Size(); ++i) delete *m_pending.At(i);
        m_pending.PopTo(0);
        m_depth = 0;
        m_seenUsed = 0;
        m_code = 0;
        m_numberRefused = false;
        m_failureOffset = -1;
        m_problem[0] = '\0';
        m_path = PathText();
    }
    const char *Problem() const noexcept { return m_problem; }
    const PathText &Path() const noexcept { return m_path; }
    // A failure found outside the handler (the reader's own, or after it).
    void SetFailure(int code, const char *problem) noexcept {
        if (m_code) return;
        Fail(code, "%s", problem);
    }

    // RapidJSON's handler concept.
    bool Null() { return Value(Found::kNull); }
    bool Bool(bool b) {
        Slot slot = Next(Found::kBoolean);
        if (!slot.ok) return false;
        if (slot.kind != FieldKind::Bool) return Mismatch(slot, Found::kBoolean);
        *static_cast<CBool *>(slot.target) = b;
        return Done();
    }
    MSGJSON_HOT_INLINE bool RawNumber(const char *text, std::size_t length,
                                      bool) { // any JSON number: its value is not read
        if (Number(text, length)) return true;
        m_numberRefused = true;
        return false;
    }
    MSGJSON_HOT_INLINE bool String(const char *text, rapidjson::SizeType length, bool) {
        Slot slot = Next(Found::kString);
        if (!slot.ok) {
            // The string's own fault comes first, as the reader's would.
            bool surrogate;
            if (FirstRawFault(m_document + (text - m_copy), &surrogate)) {
                m_code = 0;
                m_path = PathText();
                RawFaultIn(text);
            }
            return false;
        }
        return MsgWithMemberType(slot.kind, [&](auto type) {
            return StringInto(static_cast<typename decltype(type)::Type *>(slot.target), slot, text, length);
        });
    }

    MSGJSON_HOT_INLINE bool StartObject() {
        if (m_depth == 0) {
            if (m_root != Root::kObject)
                return Fail(kMsgJsonBadDocument, "expected an array of objects, found an object");
            return PushObject(m_rootObject, m_rootInfo);
        }
        Slot slot = Next(Found::kObject);
        if (!slot.ok) return false;
        if (slot.kind == FieldKind::Msg) return PushObject(static_cast<CMsgBase *>(slot.target), slot.member);
        if (slot.kind != FieldKind::MsgArray || !slot.element) return Mismatch(slot, Found::kObject);
        // A new element of a list of sub-messages.
        CMsgBase *element = nullptr;
        try {
            element = slot.member->create();
        } catch (...) {
        }
        if (!element || !m_pending.Push(element)) {
            delete element;
            return OutOfMemory();
        }
        ++Top().count;
        return PushObject(element, slot.member);
    }
    bool Key(const char *text, rapidjson::SizeType length, bool) {
        Frame &frame = Top(); // the reader gives keys inside objects only
        const MsgClassInfo &info = *frame.info;
        // Fields mostly come in declaration order: the one after the last
        // is tried first.
        int found = -1;
        const int next = frame.field + 1 < info.fieldCount ? frame.field + 1 : 0;
        for (int k = 0; k < info.fieldCount; ++k) {
            const int i = next + k < info.fieldCount ? next + k : next + k - info.fieldCount;
            if (IsLabel(info.labels[i], text, length)) {
                found = i;
                break;
            }
        }
        char shown[40];
        if (found < 0) {
            if (RawFaultIn(text)) return false;
            if (!IsUtf8(text, length)) return Fail(kMsgJsonBadDocument, "the key is not valid UTF-8");
            if (&info == &kSkipped) return true; // a key inside a skipped value
            if (m_skipUnknownKeys) {
                // Its value goes by (kSkipped); the object's path stays as
                // it is.
                m_skipOwner = frame.info;
                m_skipOwnerField = frame.field;
                frame.info = &kSkipped;
                frame.field = 0;
                frame.hasValue = true;
                return true;
            }
            ShowText(shown, text, length);
            SetUnknownKey(info, text, length);
            return Fail(kMsgJsonBadDocument, "unknown key \"%s\" in %s", shown, info.name);
        }
        std::uint64_t &word = m_seen[frame.seen + found / 64];
        const std::uint64_t bit = std::uint64_t{1} << (found % 64);
        if (word & bit) {
            ShowText(shown, text, length);
            return Fail(kMsgJsonBadDocument, "repeated key \"%s\"", shown);
        }
        word |= bit;
        frame.field = found;
        frame.hasValue = false;
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        const Frame &frame = Top();
        const bool skipped = frame.info == &kSkipped;
        m_seenUsed = frame.seen;
        --m_depth;
        if (skipped) return SkipDone();
        return m_depth == 0 || Done();
    }
    bool StartArray() {
        if (m_depth == 0) {
            if (m_root != Root::kElements) return Fail(kMsgJsonBadDocument, "expected an object, found an array");
            return PushList(FieldKind::MsgArray, nullptr, m_rootInfo); // its elements wait for the end
        }
        Slot slot = Next(Found::kArray);
        if (!slot.ok) return false;
        if (slot.element ||
            (slot.kind != FieldKind::IntArray && slot.kind != FieldKind::DblArray && slot.kind != FieldKind::MsgArray))
            return Mismatch(slot, Found::kArray);
        if (slot.member == &kSkipped) return SkipOpen(false);
        return PushList(slot.kind, slot.target, slot.member);
    }
    bool EndArray(rapidjson::SizeType) {
        Frame &frame = Top();
        if (frame.info == &kSkipped) {
            --m_depth;
            return SkipDone();
        }
        if (frame.kind == FieldKind::MsgArray && frame.target) {
            // The list's elements go to their array in a table of their
            // own size, as a Load of the list would leave it.
            const int first = m_pending.Size() - frame.count;
            if (!MsgCatalogAccess::AdoptElements(*static_cast<CMsgPtrArray *>(frame.target), m_pending.At(first),
                                                 frame.count))
                return OutOfMemory();
            m_pending.PopTo(first);
        }
        --m_depth;
        return m_depth == 0 || Done();
    }
    // Numbers come as text only; the rest of the concept.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }

private:
    // An object being read (kind Msg) or a list (IntArray, DblArray,
    // MsgArray).
    struct Frame {
        FieldKind kind;
        void *target;             // the object, or the list
        const MsgClassInfo *info; // the object's class, or the class of the list's elements
        int field;                // an object's field whose value comes next, or the last one read
        bool hasValue;            // that field's value has been read
        int seen;                 // an object's first word of m_seen: the fields it has met
        int count;                // a list's values so far; 1 for an object of a skipped value
    };
    // Where the next value goes.
    struct Slot {
        bool ok;
        FieldKind kind;
        void *target;
        const MsgClassInfo *member;
        bool element; // an element of a list, not a field
    };

    static constexpr int kDeepest = 64;
    static constexpr int kSeenWords = 256;

    // The value of an unknown key, skipped: its objects and arrays count
    // against the same depth as the fields', and its texts and keys must be
    // UTF-8 as everywhere. A value of it has been read: when that was the
    // whole value, its object takes its class back.
    bool SkipDone() noexcept {
        Frame &frame = Top();
        if (frame.kind == FieldKind::Msg) {
            frame.info = m_skipOwner;
            frame.field = m_skipOwnerField;
        }
        return true;
    }
    bool SkipOpen(bool object) {
        if (m_depth == kDeepest) return Fail(kMsgJsonBadDocument, "the document nests deeper than this reader goes");
        m_frames[m_depth++] = {FieldKind::MsgArray, nullptr, &kSkipped, 0, false, m_seenUsed, object ? 1 : 0};
        return true;
    }
    bool CheckSkippedText(const char *text, std::size_t length) {
        if (RawFaultIn(text)) return false;
        if (IsUtf8(text, length)) return true;
        return Fail(kMsgJsonBadDocument, "the text is not valid UTF-8");
    }

    // Fails where the fault is when the string that the text read in place
    // at text came from holds one that RapidJSON let through (FirstRawFault).
    bool RawFaultIn(const char *text) {
        bool surrogate = false;
        const char *fault = FirstRawFault(m_document + (text - m_copy), &surrogate);
        if (!fault) return false;
        Fail(kMsgJsonBadDocument, "%s",
             surrogate ? "a \\u escape of half a surrogate pair" : "a control character in a string must be escaped");
        m_failureOffset = fault - m_document;
        return true;
    }

    Frame &Top() noexcept { return m_frames[m_depth - 1]; }

    Slot Next(Found found) {
        if (m_depth == 0) {
            Fail(kMsgJsonBadDocument, "expected %s, found %s",
                 m_root == Root::kObject ? "an object" : "an array of objects", Name(found));
            return {false, FieldKind::Msg, nullptr, nullptr, false};
        }
        Frame &frame = Top();
        if (frame.kind == FieldKind::Msg) {
            const MsgField &field = frame.info->fields[frame.field];
            return {true, field.kind, reinterpret_cast<char *>(frame.target) + field.offset, field.member, false};
        }
        if (frame.kind == FieldKind::IntArray) return {true, FieldKind::IntArray, frame.target, nullptr, true};
        if (frame.kind == FieldKind::DblArray) return {true, FieldKind::DblArray, frame.target, nullptr, true};
        if (frame.info == &kSkipped) return {true, FieldKind::DblArray, nullptr, &kSkipped, false};
        if (found == Found::kObject) return {true, FieldKind::MsgArray, frame.target, frame.info, true};
        Fail(kMsgJsonBadDocument, "expected an object, found %s", Name(found));
        return {false, FieldKind::Msg, nullptr, nullptr, false};
    }

    // A value that fills its field or list entry.
    bool Done() noexcept {
        Frame &frame = Top();
        if (frame.kind == FieldKind::Msg)
            frame.hasValue = true;
        else if (frame.kind != FieldKind::MsgArray)
            ++frame.count;
        return true;
    }

    bool Value(Found found) {
        Slot slot = Next(found);
        if (!slot.ok) return false;
        if (slot.member == &kSkipped) return SkipDone();
        // null leaves a field as a fresh object has it; a list holds no
        // null.
        if (found == Found::kNull && !slot.element) return Done();
        return Mismatch(slot, found);
    }

    MSGJSON_COLD bool Mismatch(const Slot &slot, Found found) {
        if (slot.member == &kSkipped) return found == Found::kObject ? SkipOpen(true) : SkipDone();
        if (slot.element)
            return Fail(kMsgJsonBadDocument, "expected %s, found %s",
                        slot.kind == FieldKind::IntArray   ? "an integer"
                        : slot.kind == FieldKind::DblArray ? "a number"
                                                           : "an object",
                        Name(found));
        return Fail(kMsgJsonBadDocument, "expected %s, found %s", Expected(slot.kind), Name(found));
    }

    bool PushObject(CMsgBase *object, const MsgClassInfo *info) {
        const int words = (info->fieldCount + 63) / 64;
        if (m_depth == kDeepest || m_seenUsed + words > kSeenWords)
            return Fail(kMsgJsonBadDocument, "the document nests deeper than this reader goes");
        for (int i = 0; i < words; ++i) m_seen[m_seenUsed + i] = 0;
        m_frames[m_depth++] = {FieldKind::Msg, object, info, -1, false, m_seenUsed, 0};
        m_seenUsed += words;
        return true;
    }

    bool PushList(FieldKind kind, void *list, const MsgClassInfo *element) {
        if (m_depth == kDeepest) return Fail(kMsgJsonBadDocument, "the document nests deeper than this reader goes");
        m_frames[m_depth++] = {kind, list, element, -1, false, 0, 0};
        return true;
    }

    // A number for the next slot; a field of a list takes a list only.
    MSGJSON_HOT_INLINE bool Number(const char *text, std::size_t length) {
        Slot slot = Next(Found::kNumber);
        if (!slot.ok) return false;
        return MsgWithMemberType(slot.kind, [&](auto type) MSGJSON_HOT_LAMBDA {
            return NumberInto(static_cast<typename decltype(type)::Type *>(slot.target), slot, text, length);
        });
    }

    // A string for the next slot: a text, a date, or a double that JSON has
    // no number for; a field of a list takes a list only.
    bool StringInto(CString *target, const Slot &, const char *text, std::size_t length) {
        if (!CheckText(text, length)) return false;
        if (length > 0 && !target->Assign(text, static_cast<int>(length))) return OutOfMemory();
        return Done();
    }
    bool StringInto(CDate *target, const Slot &, const char *text, std::size_t length) {
        if (!CheckText(text, length)) return false;
        if (!target->text.Assign(text, static_cast<int>(length))) return OutOfMemory();
        target->isSet = true;
        return Done();
    }
    bool StringInto(CDbl *, const Slot &slot, const char *text, std::size_t length) {
        return SpecialDouble(slot, text, length);
    }
    bool StringInto(CDblArray *, const Slot &slot, const char *text, std::size_t length) {
        if (!slot.element) return StringRefused(slot, text, length);
        return SpecialDouble(slot, text, length);
    }
    template <class T>
    bool StringInto(T *, const Slot &slot, const char *text, std::size_t length) {
        return StringRefused(slot, text, length);
    }

    // A string where the slot takes none, or a skipped value's.
    bool StringRefused(const Slot &slot, const char *text, std::size_t length) {
        if (slot.member == &kSkipped) return CheckSkippedText(text, length) && SkipDone();
        if (RawFaultIn(text)) return false;
        return Mismatch(slot, Found::kString);
    }

    // The three doubles that JSON has no number for.
    bool SpecialDouble(const Slot &slot, const char *text, std::size_t length) {
        double value;
        if (Is(text, length, "NaN"))
            value = std::numeric_limits<double>::quiet_NaN();
        else if (Is(text, length, "Infinity"))
            value = std::numeric_limits<double>::infinity();
        else if (Is(text, length, "-Infinity"))
            value = -std::numeric_limits<double>::infinity();
        else if (RawFaultIn(text))
            return false;
        else
            return Fail(kMsgJsonBadDocument,
                        "expected a number, or \"NaN\", \"Infinity\" or \"-Infinity\", found a string");
        return StoreDouble(slot, value);
    }
    MSGJSON_HOT_INLINE bool NumberInto(CInt *target, const Slot &, const char *text, std::size_t length) {
        int value = 0;
        if (!ReadInt(text, length, &value)) return false;
        *target = value;
        return Done();
    }
    MSGJSON_HOT_INLINE bool NumberInto(CIntArray *list, const Slot &slot, const char *text, std::size_t length) {
        if (!slot.element) return Mismatch(slot, Found::kNumber);
        int value = 0;
        if (!ReadInt(text, length, &value) || !Add(*list, value)) return false;
        return Done();
    }
    MSGJSON_HOT_INLINE bool NumberInto(CDbl *, const Slot &slot, const char *text, std::size_t length) {
        double value = 0;
        if (!ReadDouble(text, length, &value)) return false;
        return StoreDouble(slot, value);
    }
    MSGJSON_HOT_INLINE bool NumberInto(CDblArray *, const Slot &slot, const char *text, std::size_t length) {
        if (!slot.element) return Mismatch(slot, Found::kNumber);
        double value = 0;
        if (!ReadDouble(text, length, &value)) return false;
        return StoreDouble(slot, value);
    }
    template <class T>
    bool NumberInto(T *, const Slot &slot, const char *, std::size_t) {
        return Mismatch(slot, Found::kNumber);
    }

    bool StoreDouble(const Slot &slot, double value) {
        if (slot.kind == FieldKind::Dbl)
            *static_cast<CDbl *>(slot.target) = value;
        else if (!Add(*static_cast<CDblArray *>(slot.target), value))
            return false;
        return Done();
    }

    template <class T>
    bool Add(CValueArray<T> &list, T value) {
        try {
            // A list that holds the most values an int counts cannot grow.
            if (list.Add(value) != 0) return OutOfMemory();
            return true;
        } catch (...) {
            return OutOfMemory();
        }
    }

    bool ReadInt(const char *text, std::size_t length, int *value) {
        const char *end = text + length;
        for (const char *p = text; p < end; ++p)
            if (*p == '.' || *p == 'e' || *p == 'E')
                return Fail(kMsgJsonBadDocument, "expected an integer, found a number with a fraction or exponent");
        const std::from_chars_result r = std::from_chars(text, end, *value);
        if (r.ec != std::errc() || r.ptr != end)
            return Fail(kMsgJsonBadDocument, "the integer is outside the int range");
        return true;
    }

    bool ReadDouble(const char *text, std::size_t length, double *value) {
        const char *end = text + length;
        const std::from_chars_result r = std::from_chars(text, end, *value);
        if (r.ec == std::errc::result_out_of_range && IsTiny(text, end)) {
            *value = *text == '-' ? -0.0 : 0.0; // below the smallest double: the nearest is zero
            return true;
        }
        if (r.ec != std::errc() || r.ptr != end)
            return Fail(kMsgJsonBadDocument, "the number is too large for a double");
        return true;
    }

    // A text is kept as a C text of valid UTF-8: the reader checks neither
    // the document's bytes nor what its escapes make (a zero, half a
    // surrogate pair).
    bool CheckText(const char *text, std::size_t length) {
        if (IsPrintableUtf8(text, length)) return true;
        if (RawFaultIn(text)) return false;
        if (IsCTextUtf8(text, length)) return true; // control characters from escapes
        if (std::memchr(text, 0, length)) return Fail(kMsgJsonBadDocument, "a text cannot hold \\u0000");
        return Fail(kMsgJsonBadDocument, "the text is not valid UTF-8");
    }

    // Whether a key of length bytes, which may hold any byte, is the label.
    static bool IsLabel(const char *label, const char *key, std::size_t length) {
        const char *end = key + length;
        while (key < end && *label && *label == *key) {
            ++label;
            ++key;
        }
        return key == end && *label == '\0';
    }

    static bool Is(const char *text, std::size_t length, const char *word) {
        return std::strlen(word) == length && std::memcmp(text, word, length) == 0;
    }

    bool OutOfMemory() { return Fail(kMsgJsonOutOfMemory, "Out of memory"); }

    // Records the failure and the path of the frames as they stand: the
    // field or list entry that the failing token would have filled.
    bool Fail(int code, const char *format, ...)
#if defined(__GNUC__) || defined(__clang__)
        __attribute__((format(printf, 3, 4)))
#endif
    {
        if (m_code) return false;
        m_code = code;
        va_list args;
        va_start(args, format);
        std::vsnprintf(m_problem, sizeof m_problem, format, args);
        va_end(args);
        for (int i = 0; i < m_depth; ++i) {
            const Frame &frame = m_frames[i];
            if (frame.info == &kSkipped) continue; // inside a skipped value: the object's path
            if (frame.kind == FieldKind::Msg) {
                if (frame.field >= 0 && !(i == m_depth - 1 && frame.hasValue))
                    m_path.AddLabel(frame.info->labels[frame.field]);
            } else {
                // The open element is the last one counted; a failing
                // value is the one after the last.
                const bool open = i + 1 < m_depth && frame.kind == FieldKind::MsgArray;
                m_path.AddIndex(open ? frame.count - 1 : frame.count);
            }
        }
        return false;
    }

    const Root m_root;
    CMsgBase *m_rootObject = nullptr;
    const MsgClassInfo *m_rootInfo = nullptr;

    Frame m_frames[kDeepest];
    int m_depth = 0;
    std::uint64_t m_seen[kSeenWords];
    int m_seenUsed = 0;
    PointerStack m_pending; // elements of the open lists of sub-messages

    const char *m_document = nullptr;
    const char *m_copy = nullptr;
    const bool m_skipUnknownKeys;
    // The object whose unknown key's value is being skipped, while its info
    // is kSkipped: its class and field. One at a time: what lies inside the
    // value is skipped whole.
    const MsgClassInfo *m_skipOwner = nullptr;
    int m_skipOwnerField = 0;

    int m_code = 0;
    bool m_numberRefused = false;
    long long m_failureOffset = -1;
    char m_problem[200] = "";
    PathText m_path;
};

// The reader's own failures, in the words of the other failure texts. A raw
// control character in a string it reports as a bad escape, a zero byte as
// the end of the text.
const char *SyntaxProblem(rapidjson::ParseErrorCode code, unsigned char at, bool inDocument) {
    switch (code) {
    case rapidjson::kParseErrorDocumentEmpty: return "the document is empty";
    case rapidjson::kParseErrorDocumentRootNotSingular: return "text after the document";
    case rapidjson::kParseErrorValueInvalid: return "not a JSON value";
    case rapidjson::kParseErrorObjectMissName: return "expected a key in double quotes";
    case rapidjson::kParseErrorObjectMissColon: return "expected ':' after the key";
    case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket: return "expected ',' or '}'";
    case rapidjson::kParseErrorArrayMissCommaOrSquareBracket: return "expected ',' or ']'";
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex: return "a \\u escape needs four hexadecimal digits";
    case rapidjson::kParseErrorStringUnicodeSurrogateInvalid: return "a \\u escape of half a surrogate pair";
    case rapidjson::kParseErrorStringEscapeInvalid:
        return at < 0x20 ? "a control character in a string must be escaped" : "an unknown escape in a string";
    case rapidjson::kParseErrorStringMissQuotationMark:
        return inDocument ? "a control character in a string must be escaped" : "a string without its closing quote";
    case rapidjson::kParseErrorStringInvalidEncoding: return "the document is not valid UTF-8";
    case rapidjson::kParseErrorNumberTooBig: return "the number is too large for a double";
    case rapidjson::kParseErrorNumberMissFraction: return "expected digits after the decimal point";
    case rapidjson::kParseErrorNumberMissExponent: return "expected digits in the exponent";
    case rapidjson::kParseErrorNone:
    case rapidjson::kParseErrorTermination:
    case rapidjson::kParseErrorUnspecificSyntaxError: break;
    }
    return "not JSON";
}

// The document, copied with a terminating zero for the reader to read in
// place: it then decodes each text where it stands instead of copying it.
// RapidJSON's SSE2 code reads the copy in aligned blocks of 16 bytes, up to
// the end of the block that holds the zero: the copy has room for that
// block, zeros throughout. Documents of up to some kilobytes take no
// allocation.
class Copy {
public:
    Copy(const char *text, std::size_t size) noexcept {
        m_data = size + kPadding <= sizeof m_local ? m_local
                                                   : static_cast<char *>(::operator new(size + kPadding, std::nothrow));
        if (!m_data) return;
        std::memcpy(m_data, text, size);
        std::memset(m_data + size, 0, kPadding);
    }
    Copy(const Copy &) = delete;
    Copy &operator=(const Copy &) = delete;
    ~Copy() {
        if (m_data != m_local) ::operator delete(m_data);
    }
    char *Data() const noexcept { return m_data; }

private:
    static constexpr std::size_t kPadding = 16; // the zero and the rest of its block
    char m_local[24576];
    char *m_data;
};

// Where the token that ends before end begins: a string back to its
// opening quote (a quote inside it follows an odd count of backslashes), a
// literal back to its first letter, a bracket where it stands.
std::size_t TokenStart(const char *text, std::size_t end) {
    if (end == 0) return 0;
    std::size_t p = end - 1;
    if (text[p] == '"') {
        while (p > 0) {
            --p;
            if (text[p] != '"') continue;
            std::size_t slashes = 0;
            while (slashes < p && text[p - slashes - 1] == '\\') ++slashes;
            if (slashes % 2 == 0) return p;
        }
        return 0;
    }
    if (text[p] >= 'a' && text[p] <= 'z')
        while (p > 0 && text[p - 1] >= 'a' && text[p - 1] <= 'z') --p;
    return p;
}

// Where the first of the bytes 0x1a to 0x1f stands in the document, or
// size. RapidJSON's SSE2 scan of a string lets them through (it compares with
// 0x19), where its byte loop refuses them; no JSON holds them raw anywhere.
// Without that scan, size.
std::size_t FirstUnscannedControl(const char *text, std::size_t size) noexcept {
#if defined(RAPIDJSON_SSE2) || defined(RAPIDJSON_SSE42)
    // The least of each byte less 0x1a, over blocks of 16 bytes: whether one
    // is there at all, at the cost of a few instructions a block.
    const __m128i first = _mm_set1_epi8(0x1a);
    __m128i least = _mm_set1_epi8(-1);
    std::size_t i = 0;
    for (; i + 16 <= size; i += 16)
        least = _mm_min_epu8(least, _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i)), first));
    const __m128i five = _mm_set1_epi8(5);
    bool found = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(least, five), least)) != 0;
    for (std::size_t k = i; k < size && !found; ++k) found = static_cast<unsigned char>(text[k] - 0x1a) <= 5;
    if (found)
        for (i = 0; i < size; ++i)
            if (static_cast<unsigned char>(text[i] - 0x1a) <= 5) return i;
#else
    (void)text;
#endif
    return size;
}

// RapidJSON refuses a number whose digits or exponent run past a double's
// range before the handler sees its text (kParseErrorNumberTooBig), though
// 0e999 and a long run of digits with a negative exponent are doubles, and
// an integer field has its own words for what does not fit. Every rule of
// JSON's syntax stays RapidJSON's alone: the reading starts again at such a
// number, RapidJSON reading it and the rest of the document, from the copy
// rewritten so that it takes it (below); the handler hears the number as
// the document wrote it.
//
// The number becomes a stand-in of its length and shape that RapidJSON
// takes: its integer's digits a zero after spaces ("   -0"), its exponent's
// digits zeros; a fraction and anything that follows stay as they are, so
// that a number that breaks off is refused there as it would be. Right
// before it, over bytes that the reading has passed, go the tokens that open
// again the objects and arrays that hold it ({"": for an object, [ for an
// array, outermost first), and the reading starts there: they fit, as the
// document opened each with at least as many bytes.
class Resumption {
public:
    // Rewrites the copy for reading on at the number refused at p, inside
    // the objects and arrays that the handler has open; false when the copy
    // has too little room before it (no document gets there).
    bool Prepare(Handler &handler, char *data, std::size_t p) noexcept {
        std::size_t opened = 0;
        m_events = 0;
        for (int level = 0; level < handler.Nesting(); ++level) {
            const bool object = handler.IsObjectAt(level);
            opened += object ? 4 : 1;
            m_events += object ? 2 : 1; // StartObject and Key, or StartArray
        }
        if (opened > p) return false;
        m_start = p - opened;
        char *out = data + m_start;
        for (int level = 0; level < handler.Nesting(); ++level) {
            if (handler.IsObjectAt(level)) {
                std::memcpy(out, "{\"\":", 4);
                out += 4;
            } else {
                *out++ = '[';
            }
        }
        m_numberStart = p;
        std::size_t i = p;
        const bool minus = data[i] == '-';
        if (minus) ++i;
        const auto digit = [&](std::size_t k) { return data[k] >= '0' && data[k] <= '9'; };
        while (digit(i)) ++i;
        if (i > p + (minus ? 1 : 0)) {
            std::memset(data + p, ' ', i - p);
            data[i - 1] = '0';
            if (minus) data[i - 2] = '-';
            m_standInStart = i - (minus ? 2 : 1);
        } else {
            m_standInStart = p;
        }
        if (data[i] == '.')
            for (++i; digit(i);) ++i;
        if (data[i] == 'e' || data[i] == 'E') {
            ++i;
            if (data[i] == '+' || data[i] == '-') ++i;
            for (; digit(i); ++i) data[i] = '0';
        }
        m_numberEnd = i;
        return true;
    }

    // RapidJSON's events from the rewritten copy, for the handler: the
    // tokens that open again what was open go by, the stand-in comes as the
    // document's number.
    class Events : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Events> {
    public:
        Events(Handler &handler, const Resumption &resumption, const char *document) noexcept
            : m_handler(handler), m_skip(resumption.m_events), m_standIn(true),
              m_number(document + resumption.m_numberStart),
              m_numberLength(resumption.m_numberEnd - resumption.m_numberStart) {}
        bool Null() { return m_handler.Null(); }
        bool Bool(bool b) { return m_handler.Bool(b); }
        bool RawNumber(const char *text, rapidjson::SizeType length, bool copy) {
            if (m_standIn) {
                m_standIn = false;
                return m_handler.RawNumber(m_number, m_numberLength, copy);
            }
            return m_handler.RawNumber(text, length, copy);
        }
        bool String(const char *text, rapidjson::SizeType length, bool copy) {
            return m_handler.String(text, length, copy);
        }
        bool StartObject() { return Opened() || m_handler.StartObject(); }
        bool Key(const char *text, rapidjson::SizeType length, bool copy) {
            return Opened() || m_handler.Key(text, length, copy);
        }
        bool EndObject(rapidjson::SizeType count) { return m_handler.EndObject(count); }
        bool StartArray() { return Opened() || m_handler.StartArray(); }
        bool EndArray(rapidjson::SizeType count) { return m_handler.EndArray(count); }
        bool Default() { return false; } // numbers come as text

    private:
        // Whether the event is one of those that open again what was open,
        // which come first.
        bool Opened() noexcept {
            if (m_skip == 0) return false;
            --m_skip;
            return true;
        }
        Handler &m_handler;
        int m_skip;
        bool m_standIn;
        const char *m_number;
        std::size_t m_numberLength;
    };

    // Where the reading starts again, and where the stand-in begins.
    std::size_t Start() const noexcept { return m_start; }
    std::size_t StandInStart() const noexcept { return m_standInStart; }

private:
    int m_events = 0;
    std::size_t m_start = 0, m_numberStart = 0, m_standInStart = 0, m_numberEnd = 0;
};

// Reads the document copy, zero-terminated, through the handler; offsets in
// the result and *stop (where reading ended) are the document's. document is
// the text that data copies, where a refused number is read from.
rapidjson::ParseResult ReadDocument(JsonReader &reader, Handler &handler, const char *document, char *data,
                                    std::size_t *stop) {
    rapidjson::InsituStringStream stream(data);
    rapidjson::ParseResult result = reader.Parse<kParseFlags>(stream, handler);
    *stop = stream.Tell();
    std::size_t next = 0; // each number refused lies after the one before
    while (result.Code() == rapidjson::kParseErrorNumberTooBig) {
        const std::size_t p = result.Offset();
        Resumption resumption;
        if (p < next || !resumption.Prepare(handler, data, p)) return result;
        next = p + 1;
        Resumption::Events events(handler, resumption, document);
        const std::size_t start = resumption.Start();
        rapidjson::InsituStringStream rest(data + start);
        result = reader.Parse<kParseFlags>(rest, events);
        *stop = start + rest.Tell();
        if (!result.IsError()) break;
        result.Set(result.Code(), start + result.Offset());
        // The handler refused the number where its stand-in begins.
        if (result.Code() == rapidjson::kParseErrorTermination && result.Offset() == resumption.StandInStart())
            result.Set(rapidjson::kParseErrorTermination, p);
    }
    return result;
}

// Runs the reader over the document; the failure, with its text, or 0.
int Parse(Handler &handler, const char *text, int size, const char *className, char (&error)[kErrorTextSize]) {
    long long offset = -1;
    try {
        const std::size_t length = static_cast<std::size_t>(size);
        Copy copy(text, length);
        if (!copy.Data()) throw std::bad_alloc();
        handler.SetDocument(text, copy.Data());
        char stack[1024];
        Pool pool(stack, sizeof stack);
        JsonReader reader(&pool, 256);
        std::size_t stop = 0;
        rapidjson::ParseResult result = ReadDocument(reader, handler, text, copy.Data(), &stop);
        // The handler refuses a raw 0x1a to 0x1f in every string it sees
        // (FirstRawFault); where RapidJSON failed first, one may have stood
        // in a string before, which it let through: read again with that
        // byte made one that it stops at, the failure is the character's,
        // with the path of its string.
        const std::size_t control = result.IsError() && result.Code() != rapidjson::kParseErrorTermination
                                        ? FirstUnscannedControl(text, result.Offset())
                                        : length;
        if (control < result.Offset()) {
            handler.Reset();
            Copy again(text, length);
            if (!again.Data()) throw std::bad_alloc();
            again.Data()[control] = '\x01';
            handler.SetDocument(text, again.Data());
            result = ReadDocument(reader, handler, text, again.Data(), &stop);
        }
        if (result.IsError()) {
            std::size_t at = result.Offset();
            // The handler's failures are reported where the token begins.
            if (result.Code() == rapidjson::kParseErrorTermination && !handler.NumberRefused())
                at = TokenStart(text, at);
            offset = handler.FailureOffset() >= 0 ? handler.FailureOffset() : static_cast<long long>(at);
            const bool inDocument = at < length;
            handler.SetFailure(
                kMsgJsonBadDocument,
                SyntaxProblem(result.Code(), inDocument ? static_cast<unsigned char>(text[at]) : 0, inDocument));
        } else if (stop < length) {
            // A zero byte ends the reading as the end of the text would.
            offset = static_cast<long long>(stop);
            handler.SetFailure(kMsgJsonBadDocument, "text after the document");
        }
    } catch (...) {
        handler.SetFailure(kMsgJsonOutOfMemory, "Out of memory");
    }
    if (handler.Code() == kMsgJsonOutOfMemory)
        std::snprintf(error, sizeof error, "%s", "Out of memory");
    else if (handler.Code())
        FormatError(error, className, handler.Path(), offset, "%s", handler.Problem());
    return handler.Code();
}

// Exchanges the fields of two objects of one class: neither can fail, so
// a document read whole arrives whole. Sub-messages and arrays take their
// last-error texts along: a fresh member has none.
void SwapFields(CMsgBase &a, CMsgBase &b, const MsgClassInfo &info) noexcept;

template <class T>
void SwapMember(T &x, T &y, const MsgField &) noexcept {
    std::swap(x, y);
}
void SwapMember(CDate &x, CDate &y, const MsgField &) noexcept {
    std::swap(x.text, y.text);
    std::swap(x.isSet, y.isSet);
}
template <class T>
void SwapMember(CValueArray<T> &x, CValueArray<T> &y, const MsgField &) noexcept {
    x.Swap(y);
}
void SwapMember(CMsgBase &x, CMsgBase &y, const MsgField &field) noexcept {
    SwapFields(x, y, *field.member);
    std::swap(MsgCatalogAccess::LastError(x), MsgCatalogAccess::LastError(y));
}
void SwapMember(CMsgPtrArray &x, CMsgPtrArray &y, const MsgField &) noexcept {
    MsgCatalogAccess::SwapElements(x, y);
    std::swap(MsgCatalogAccess::LastError(x), MsgCatalogAccess::LastError(y));
}

void SwapFields(CMsgBase &a, CMsgBase &b, const MsgClassInfo &info) noexcept {
    for (int i = 0; i < info.fieldCount; ++i) {
        const MsgField &field = info.fields[i];
        MsgWithMemberType(field.kind, [&](auto type) {
            using T = typename decltype(type)::Type;
            SwapMember(MsgFieldOf<T>(a, field), MsgFieldOf<T>(b, field), field);
        });
    }
}

// A fresh object of the class, on the stack when the catalogue knows the
// class's size and it is small enough. The class is matched by number and
// name: a program may hold its own copy of a class's table (a copy
// relocation) while the library hands out its own.
class FreshObject {
public:
    explicit FreshObject(const MsgClassInfo &info) noexcept {
        const MsgCatalogRow *row = MsgFindCatalogRow(info.number);
        if (row && std::strcmp(row->info->name, info.name) == 0 && row->size <= sizeof m_local) {
            m_object = row->constructAt(m_local);
            return;
        }
        try {
            m_object = info.create();
        } catch (...) {
        }
    }
    FreshObject(const FreshObject &) = delete;
    FreshObject &operator=(const FreshObject &) = delete;
    ~FreshObject() {
        if (!m_object) return;
        if (static_cast<void *>(m_object) == static_cast<void *>(m_local))
            m_object->~CMsgBase();
        else
            delete m_object;
    }
    CMsgBase *Get() const noexcept { return m_object; }

private:
    alignas(std::max_align_t) unsigned char m_local[8192];
    CMsgBase *m_object = nullptr;
};

} // namespace

namespace {

int ReadInto(CMsgBase &object, const MsgClassInfo &info, const char *text, int size, char (&error)[kErrorTextSize],
             MsgJsonRead options) {
    if (!text || size < 0) {
        std::snprintf(error, sizeof error, "%s", "no document given");
        return kMsgJsonNoInput;
    }
    FreshObject fresh(info);
    if (!fresh.Get()) {
        std::snprintf(error, sizeof error, "%s", "Out of memory");
        return kMsgJsonOutOfMemory;
    }
    int code;
    {
        Handler handler(Handler::Root::kObject, options & MsgJsonRead::kIgnoreUnknownKeys);
        handler.SetRootObject(fresh.Get(), &info);
        code = Parse(handler, text, size, info.name, error);
    }
    if (!code) SwapFields(object, *fresh.Get(), info);
    return code;
}

int ReadElementsWith(CMsgPtrArray &array, const MsgClassInfo &element, const char *text, int size,
                     char (&error)[kErrorTextSize], MsgJsonRead options) {
    Handler handler(Handler::Root::kElements, options & MsgJsonRead::kIgnoreUnknownKeys);
    handler.SetRootElements(&element);
    int code = Parse(handler, text, size, element.arrayName, error);
    if (!code && !handler.AdoptRootElements(array)) {
        code = kMsgJsonOutOfMemory;
        std::snprintf(error, sizeof error, "%s", "Out of memory");
    }
    return code;
}

} // namespace

int Read(CMsgBase &object, const MsgClassInfo &info, const char *text, int size, MsgJsonRead options) {
    char error[kErrorTextSize];
    const int code = ReadInto(object, info, text, size, error, options);
    if (code) {
        SetErrorText(MsgCatalogAccess::LastError(object), error);
        SetThreadError(error);
    }
    return code;
}

int ReadElements(CMsgPtrArray &array, const MsgClassInfo &element, const char *text, int size, MsgJsonRead options) {
    char error[kErrorTextSize];
    int code;
    if (!text || size < 0) {
        std::snprintf(error, sizeof error, "%s", "no document given");
        code = kMsgJsonNoInput;
    } else {
        code = ReadElementsWith(array, element, text, size, error, options);
    }
    if (code) {
        SetErrorText(MsgCatalogAccess::LastError(array), error);
        SetThreadError(error);
    }
    return code;
}

} // namespace msgjson

int MsgFromJson(CMsgBase &object, const char *text, int size, MsgJsonRead options) {
    const MsgClassInfo *info = MsgClassOf(object);
    if (!info) {
        msgjson::SetErrorText(MsgCatalogAccess::LastError(object), "the object's class is not in the catalogue");
        msgjson::SetThreadError("the object's class is not in the catalogue");
        return kMsgJsonUnknownClass;
    }
    return msgjson::Read(object, *info, text, size, options);
}

int MsgFromJson(CMsgBase_Array &array, const char *text, int size, MsgJsonRead options) {
    auto *elements = dynamic_cast<CMsgPtrArray *>(&array);
    if (!elements) {
        msgjson::SetThreadError("the array's class is not in the catalogue");
        return kMsgJsonUnknownClass; // not an array of this library's: no text of ours to set on it
    }
    const MsgClassInfo *element = MsgElementClassOf(array);
    if (!element) {
        msgjson::SetErrorText(MsgCatalogAccess::LastError(*elements), "the array's class is not in the catalogue");
        msgjson::SetThreadError("the array's class is not in the catalogue");
        return kMsgJsonUnknownClass;
    }
    return msgjson::ReadElements(*elements, *element, text, size, options);
}
