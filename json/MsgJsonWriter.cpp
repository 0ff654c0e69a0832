// Objects to JSON: the fields in declaration order, written into a buffer of
// our own that the stream takes whole, so that a failure leaves the stream
// as it was.
#include <charconv>
#include <cmath>
#include <new>

#include "MsgCatalogAccess.h"
#include "MsgFields.h"
#include "MsgJsonText.h"

namespace msgjson {
namespace {

// A growing byte buffer that starts on the stack. A sub-message that turns
// out to hold nothing is taken back by rewinding to a mark. It grows through
// operator new, as every other allocation of the library does, so that a
// program's own allocator sees it.
class Output {
public:
    // The most that a stream holds (its size is an int, and it keeps a
    // terminating zero).
    static constexpr std::size_t kLargest = 0x7ffffffe;

    Output() noexcept = default;
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    ~Output() {
        if (m_data != m_local) ::operator delete(m_data);
    }

    // Out of memory, or the document grew beyond what a stream holds
    // (TooLarge).
    bool Failed() const noexcept { return m_failed; }
    bool TooLarge() const noexcept { return m_tooLarge; }
    std::size_t Mark() const noexcept { return m_size; }
    void Rewind(std::size_t mark) noexcept { m_size = mark; }
    const char *Data() const noexcept { return m_data; }
    std::size_t Size() const noexcept { return m_size; }

    // Room for n more bytes, or null once memory has run out.
    char *Room(std::size_t n) noexcept {
        if (m_capacity - m_size < n && !Grow(n)) return nullptr;
        return m_data + m_size;
    }
    void Commit(char *end) noexcept { m_size = static_cast<std::size_t>(end - m_data); }
    void Put(char c) noexcept {
        if (char *p = Room(1)) {
            *p = c;
            ++m_size;
        }
    }
    void Put(const char *text, std::size_t size) noexcept {
        if (char *p = Room(size)) {
            std::memcpy(p, text, size);
            m_size += size;
        }
    }

private:
    bool Grow(std::size_t n) noexcept {
        if (Failed()) return false;
        // Room is asked for ahead of what is written (a whole chunk of a
        // text escaped): the buffer may reach that far beyond what a stream
        // holds, and Finish checks the size written.
        constexpr std::size_t kMost = kLargest + 65536;
        if (n > kMost - m_size) {
            m_failed = m_tooLarge = true;
            return false;
        }
        const std::size_t needed = m_size + n;
        std::size_t capacity = m_capacity < kMost / 2 ? m_capacity * 2 : kMost;
        if (capacity < needed) capacity = needed;
        char *grown = static_cast<char *>(::operator new(capacity, std::nothrow));
        if (!grown) {
            m_failed = true;
            return false;
        }
        std::memcpy(grown, m_data, m_size);
        if (m_data != m_local) ::operator delete(m_data);
        m_data = grown;
        m_capacity = capacity;
        return true;
    }

    char m_local[32768];
    char *m_data = m_local;
    std::size_t m_size = 0;
    std::size_t m_capacity = sizeof m_local;
    bool m_failed = false;
    bool m_tooLarge = false;
};

// The bytes that a JSON string holds as they are: printable ASCII but '"'
// and '\\'.
constexpr struct PlainBytes {
    bool is[256];
    constexpr PlainBytes() : is() {
        for (int c = 0x20; c < 0x80; ++c) is[c] = c != '"' && c != '\\';
    }
    constexpr bool operator[](unsigned char c) const { return is[c]; }
} kPlain;

// One step of the path from the written object down to a field, kept on the
// stack for the failure text.
struct Step {
    const Step *parent;
    const char *label;
    int index; // of an element, or -1 for a field
};

class Writer {
public:
    Writer(Output &out, bool pretty) noexcept : m_out(out), m_pretty(pretty) {}

    // Writes the object's fields as a JSON object; false when it holds no
    // value (the object is then "{}"), or after a failure.
    bool Object(const CMsgBase &object, const MsgClassInfo &info, const Step *path, int depth) noexcept;
    void Elements(const CMsgPtrArray &array, const MsgClassInfo &element, const Step *path, int depth) noexcept;

    // The failure, or 0.
    int Code() const noexcept {
        if (m_out.Failed()) return m_out.TooLarge() ? kMsgJsonTooLarge : kMsgJsonOutOfMemory;
        return m_code;
    }
    const char *ErrorText() const noexcept { return m_error; }
    void SetClass(const char *className) noexcept { m_className = className; }

private:
    void NewLine(int depth) noexcept {
        if (!m_pretty) return;
        if (char *p = m_out.Room(1 + 2 * static_cast<std::size_t>(depth))) {
            *p++ = '\n';
            for (int i = 0; i < depth; ++i) {
                *p++ = ' ';
                *p++ = ' ';
            }
            m_out.Commit(p);
        }
    }
    // The separator, the line and indentation when pretty, and "label":.
    void Key(const char *label, bool first, int depth) noexcept {
        const std::size_t size = std::strlen(label);
        char *p = m_out.Room(size + 5 + (m_pretty ? 2 + 2 * static_cast<std::size_t>(depth) : 0));
        if (!p) return;
        if (!first) *p++ = ',';
        if (m_pretty) {
            *p++ = '\n';
            for (int i = 0; i < depth; ++i) {
                *p++ = ' ';
                *p++ = ' ';
            }
        }
        *p++ = '"';
        std::memcpy(p, label, size);
        p += size;
        *p++ = '"';
        *p++ = ':';
        if (m_pretty) *p++ = ' ';
        m_out.Commit(p);
    }
    void Separator(bool first) noexcept {
        if (first) return;
        m_out.Put(',');
        if (m_pretty) m_out.Put(' ');
    }
    void Int(int value) noexcept {
        if (char *p = m_out.Room(16)) m_out.Commit(std::to_chars(p, p + 16, value).ptr);
    }
    MSGJSON_HOT_INLINE void Double(double value) noexcept {
        if (std::isfinite(value) && value != 0) {
            if (char *p = m_out.Room(kDoubleTextSize)) m_out.Commit(FormatShortest(p, value));
        } else if (std::isnan(value)) {
            m_out.Put("\"NaN\"", 5);
        } else if (value != 0) {
            value > 0 ? m_out.Put("\"Infinity\"", 10) : m_out.Put("\"-Infinity\"", 11);
        } else {
            // -0 would be the integer 0 to every other reader.
            std::signbit(value) ? m_out.Put("-0.0", 4) : m_out.Put('0');
        }
    }
    // A list of values, each written by value(): "[1, 2]" or "[1,2]".
    template <class T, class Value>
    void List(const CValueArray<T> &list, Value &&value) noexcept {
        m_out.Put('[');
        for (int k = 0; k < list.GetSize(); ++k) {
            Separator(k == 0);
            value(list.GetAt(k));
        }
        m_out.Put(']');
    }
    void Value(const CInt &v) noexcept { Int(v.value); }
    void Value(const CDbl &v) noexcept { Double(v.value); }
    void Value(const CBool &v) noexcept { v.value ? m_out.Put("true", 4) : m_out.Put("false", 5); }
    void Value(const CIntArray &v) noexcept {
        List(v, [this](int value) { Int(value); });
    }
    void Value(const CDblArray &v) noexcept {
        List(v, [this](double value) { Double(value); });
    }
    template <class T>
    bool Member(const T &v, const MsgField &field, const char *label, bool first, const Step &here, int depth) noexcept;
    bool Member(const CString &v, const MsgField &field, const char *label, bool first, const Step &here,
                int depth) noexcept;
    bool Member(const CDate &v, const MsgField &field, const char *label, bool first, const Step &here,
                int depth) noexcept;
    bool Member(const CMsgBase &v, const MsgField &field, const char *label, bool first, const Step &here,
                int depth) noexcept;
    bool Member(const CMsgPtrArray &v, const MsgField &field, const char *label, bool first, const Step &here,
                int depth) noexcept;
    bool Text(const char *text, std::size_t size, const Step &where) noexcept;
    void Fail(int code, const Step &where, const char *what) noexcept;

    Output &m_out;
    const bool m_pretty;
    const char *m_className = "";
    int m_code = 0;
    char m_error[kErrorTextSize] = "";
};

// Escapes the bytes from c up to stop into p, and returns the end of what it
// wrote: '"', '\\' and the control characters escaped, the rest as it is. A
// UTF-8 sequence that begins before stop is copied whole (it may end up to
// three bytes after stop, before end). At a zero byte it stops, c there.
// Null for bytes that are not UTF-8.
MSGJSON_HOT_INLINE char *Escape(char *p, const unsigned char *&c, const unsigned char *stop,
                                const unsigned char *end) noexcept {
    while (c < stop) {
        if (kPlain[*c]) {
            *p++ = static_cast<char>(*c++);
            continue;
        }
        if (*c >= 0x80) {
            const std::size_t n = Utf8SequenceAt(c, end);
            if (n == 0) return nullptr;
            std::memcpy(p, c, n);
            p += n;
            c += n;
            continue;
        }
        if (*c == 0) break;
        *p++ = '\\';
        switch (*c) {
        case '"': *p++ = '"'; break;
        case '\\': *p++ = '\\'; break;
        case '\n': *p++ = 'n'; break;
        case '\t': *p++ = 't'; break;
        case '\r': *p++ = 'r'; break;
        case '\b': *p++ = 'b'; break;
        case '\f': *p++ = 'f'; break;
        default:
            static constexpr char kHex[] = "0123456789abcdef";
            *p++ = 'u';
            *p++ = '0';
            *p++ = '0';
            *p++ = kHex[*c >> 4];
            *p++ = kHex[*c & 15];
        }
        ++c;
    }
    return p;
}

// A text as a JSON string. A string or date is a C text, which ends at its
// first zero byte (if any, before size). A text that is not UTF-8 would make
// the document invalid: it fails the write. Room is asked for each byte
// escaped at the most, and for a long text a chunk at a time: asked for the
// whole text at once, six times its size would not fit where its document
// does.
bool Writer::Text(const char *text, std::size_t size, const Step &where) noexcept {
    constexpr std::size_t kChunk = 4096;
    const auto *c = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *const end = c + size;
    if (size <= kChunk) {
        char *p = m_out.Room(size * 6 + 2);
        if (!p) return false;
        *p++ = '"';
        p = Escape(p, c, end, end);
        if (!p) {
            Fail(kMsgJsonNotUtf8, where, "the text is not valid UTF-8");
            return false;
        }
        *p++ = '"';
        m_out.Commit(p);
        return true;
    }
    m_out.Put('"');
    while (c < end && *c != 0) {
        const unsigned char *stop = end - c <= static_cast<std::ptrdiff_t>(kChunk) ? end : c + kChunk;
        char *p = m_out.Room(kChunk * 6 + 3 * 6); // a sequence that begins in the chunk may end after it
        if (!p) return false;
        p = Escape(p, c, stop, end);
        if (!p) {
            Fail(kMsgJsonNotUtf8, where, "the text is not valid UTF-8");
            return false;
        }
        m_out.Commit(p);
    }
    m_out.Put('"');
    return true;
}

void Writer::Fail(int code, const Step &where, const char *what) noexcept {
    if (m_code) return;
    m_code = code;
    const Step *steps[64];
    int n = 0;
    for (const Step *s = &where; s && n < 64; s = s->parent) steps[n++] = s;
    PathText path;
    while (n > 0) {
        const Step *s = steps[--n];
        if (s->index >= 0)
            path.AddIndex(s->index);
        else
            path.AddLabel(s->label);
    }
    FormatError(m_error, m_className, path, -1, "%s", what);
}

bool Writer::Object(const CMsgBase &object, const MsgClassInfo &info, const Step *path, int depth) noexcept {
    m_out.Put('{');
    bool first = true;
    for (int i = 0; i < info.fieldCount && !m_code && !m_out.Failed(); ++i) {
        const MsgField &field = info.fields[i];
        const char *label = info.labels[i];
        const Step here{path, label, -1};
        if (MsgVisitField(object, field,
                          [&](const auto &member) { return Member(member, field, label, first, here, depth); }))
            first = false;
    }
    if (!first) NewLine(depth);
    m_out.Put('}');
    return !first;
}

// A field's member, left out when it holds no value; true when written.
template <class T>
bool Writer::Member(const T &v, const MsgField &, const char *label, bool first, const Step &, int depth) noexcept {
    if (!MsgHoldsValue(v)) return false;
    Key(label, first, depth + 1);
    Value(v);
    return true;
}

bool Writer::Member(const CString &v, const MsgField &, const char *label, bool first, const Step &here,
                    int depth) noexcept {
    if (!MsgHoldsValue(v)) return false;
    Key(label, first, depth + 1);
    Text(v.ToStr(), static_cast<std::size_t>(v.GetSize()), here);
    return true;
}

bool Writer::Member(const CDate &v, const MsgField &, const char *label, bool first, const Step &here,
                    int depth) noexcept {
    if (!MsgHoldsValue(v)) return false;
    Key(label, first, depth + 1);
    Text(v.text.ToStr(), static_cast<std::size_t>(v.text.GetSize()), here);
    return true;
}

bool Writer::Member(const CMsgBase &v, const MsgField &field, const char *label, bool first, const Step &here,
                    int depth) noexcept {
    const std::size_t mark = m_out.Mark();
    Key(label, first, depth + 1);
    if (Object(v, *field.member, &here, depth + 1)) return true;
    m_out.Rewind(mark); // a sub-message with nothing set is left out
    return false;
}

bool Writer::Member(const CMsgPtrArray &v, const MsgField &field, const char *label, bool first, const Step &here,
                    int depth) noexcept {
    if (!MsgHoldsValue(v)) return false;
    Key(label, first, depth + 1);
    Elements(v, *field.member, &here, depth + 1);
    return true;
}

void Writer::Elements(const CMsgPtrArray &array, const MsgClassInfo &element, const Step *path, int depth) noexcept {
    m_out.Put('[');
    const int count = MsgCatalogAccess::Count(array);
    CMsgBase *const *elements = MsgCatalogAccess::Elements(array);
    for (int k = 0; k < count && !m_code && !m_out.Failed(); ++k) {
        if (k > 0) m_out.Put(',');
        NewLine(depth + 1);
        const Step here{path, nullptr, k};
        Object(*elements[k], element, &here, depth + 1);
    }
    if (count > 0) NewLine(depth);
    m_out.Put(']');
}

// The document, appended whole; on failure the stream is unchanged and the
// failure text is the thread's (MsgJsonLastError): writing never changes the
// object written.
template <class Write>
int Finish(Writer &writer, Output &out, CStream *stream, Write &&write) noexcept {
    write();
    int code = writer.Code();
    if (!code && out.Size() > Output::kLargest - static_cast<std::size_t>(stream->GetSize())) code = kMsgJsonTooLarge;
    if (!code && stream->AppendData(out.Data(), static_cast<int>(out.Size())) < 0) code = kMsgJsonOutOfMemory;
    if (code == kMsgJsonOutOfMemory)
        SetThreadError("Out of memory");
    else if (code == kMsgJsonTooLarge)
        SetThreadError(kTooLargeText);
    else if (code)
        SetThreadError(writer.ErrorText());
    return code;
}

} // namespace

int Write(const CMsgBase &object, const MsgClassInfo &info, CStream *out, MsgJsonStyle style) {
    if (!out) {
        SetThreadError("no stream given");
        return kMsgJsonNoInput;
    }
    Output buffer;
    Writer writer(buffer, style == MsgJsonStyle::kPretty);
    writer.SetClass(info.name);
    return Finish(writer, buffer, out, [&] { writer.Object(object, info, nullptr, 0); });
}

int WriteElements(const CMsgPtrArray &array, const MsgClassInfo &element, CStream *out, MsgJsonStyle style) {
    if (!out) {
        SetThreadError("no stream given");
        return kMsgJsonNoInput;
    }
    Output buffer;
    Writer writer(buffer, style == MsgJsonStyle::kPretty);
    writer.SetClass(element.arrayName);
    return Finish(writer, buffer, out, [&] { writer.Elements(array, element, nullptr, 0); });
}

} // namespace msgjson

int MsgToJson(const CMsgBase &object, CStream *out, MsgJsonStyle style) {
    const MsgClassInfo *info = MsgClassOf(object);
    if (!info) {
        msgjson::SetThreadError("the object's class is not in the catalogue");
        return kMsgJsonUnknownClass;
    }
    return msgjson::Write(object, *info, out, style);
}

int MsgToJson(const CMsgBase_Array &array, CStream *out, MsgJsonStyle style) {
    const auto *elements = dynamic_cast<const CMsgPtrArray *>(&array);
    if (!elements) {
        msgjson::SetThreadError("the array's class is not in the catalogue");
        return kMsgJsonUnknownClass;
    }
    const MsgClassInfo *element = MsgElementClassOf(array);
    if (!element) {
        msgjson::SetThreadError("the array's class is not in the catalogue");
        return kMsgJsonUnknownClass;
    }
    return msgjson::WriteElements(*elements, *element, out, style);
}
