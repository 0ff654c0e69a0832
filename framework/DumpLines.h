// The line builder of Dump: every line of a dump is built in one work buffer
// and appended to the stream in one call. Private to the engine.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstring>

#include "CStream.h"
#include "CValues.h"
#include "MsgEngine.h"
#include "callzor_text.h"

// Builds each line of a dump in one work buffer, after its line feed, and
// appends it to the stream in one call. Once an append fails nothing more is
// appended, so that a dump cut short by a lack of memory leaves a beginning
// of the full text in the stream and never a text with a hole in it. The
// buffer lives on the stack; only a line longer than that (a long text or
// list) moves it to the heap.
class DumpLines {
public:
    explicit DumpLines(CStream *stream) : m_stream(stream) { m_data[0] = '\n'; }
    DumpLines(const DumpLines &) = delete;
    DumpLines &operator=(const DumpLines &) = delete;
    ~DumpLines() {
        if (m_data != m_local) delete[] m_data;
    }

    bool Failed() const { return m_failed; }

    DumpLines &Add(const char *text, std::size_t size) {
        if (m_size + size > m_capacity) Reserve(m_size + size);
        std::memcpy(m_data + m_size, text, size);
        m_size += size;
        return *this;
    }
    DumpLines &Add(const char *text) { return Add(text, std::strlen(text)); }
    // A string shows as its C text, up to a zero byte it may hold. A short
    // one, nearly every one, is copied with a few fixed-size moves that look
    // for that byte on the way.
    DumpLines &Add(const CString &text) {
        const int size = text.GetSize();
        if (size <= kShortText) {
            if (m_size + kShortText + 1 > m_capacity) Reserve(m_size + kShortText + 1);
            if (callzor_text::CopyShortText(m_data + m_size, text.ToStr(), size)) {
                m_size += static_cast<std::size_t>(size);
                return *this;
            }
        }
        return Add(text.ToStr(), static_cast<std::size_t>(callzor_text::CTextSize(text)));
    }
    DumpLines &Add(int value) {
        char digits[16];
        const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
        return Add(digits, static_cast<std::size_t>(end.ptr - digits));
    }
    DumpLines &Add(double value) {
        char text[kDoubleTextSize];
        return Add(text, static_cast<std::size_t>(FormatDouble(text, value) - text));
    }
    // The elements joined by ", ", as the list's Repr(", ", false) gives them.
    template <class T>
    DumpLines &Add(const CValueArray<T> &values) {
        for (int i = 0; i < values.GetSize(); ++i) {
            if (i > 0) Add(", ", 2);
            Add(values.GetAt(i));
        }
        return *this;
    }
    // The label right-aligned in the label column; a longer one overruns it.
    // The whole column is filled with spaces by one move of a fixed size,
    // and the label is written over the end of them.
    DumpLines &Label(const char *label) {
        const std::size_t size = std::strlen(label);
        if (m_size + kColumns + size > m_capacity) Reserve(m_size + kColumns + size);
        std::memset(m_data + m_size, ' ', kColumns);
        if (size < kColumns) m_size += kColumns - size;
        std::memcpy(m_data + m_size, label, size);
        m_size += size;
        return *this;
    }
    // A field's line: its label in the label column, " : [", the value, "]".
    template <class V>
    void Value(const char *label, const V &value) {
        Label(label).Add(" : [", 4).Add(value).Add("]", 1).End();
    }
    // The line of a field that holds no value: the text that the Repr of
    // every value type gives for one.
    void Unset(const char *label) { Label(label).Add(" : [", 4).Add(kUnsetRepr, kUnsetSize).Add("]", 1).End(); }
    void End() {
        if (!m_failed && m_stream->AppendData(m_data, static_cast<int>(m_size)) < 0) m_failed = true;
        m_size = 1; // the next line's line feed stays in place
    }

private:
    static constexpr std::size_t kColumns = MsgEngine::kDumpLabelColumns;
    static constexpr int kShortText = 23; // copied by moves of fixed size
    static constexpr std::size_t kUnsetSize = sizeof kUnsetRepr - 1;

    void Reserve(std::size_t wanted) {
        std::size_t capacity = m_capacity * 2;
        while (capacity < wanted) capacity *= 2;
        char *grown = new char[capacity];
        std::memcpy(grown, m_data, m_size);
        if (m_data != m_local) delete[] m_data;
        m_data = grown;
        m_capacity = capacity;
    }

    CStream *m_stream;
    bool m_failed = false;
    char m_local[256];
    char *m_data = m_local;
    std::size_t m_size = 1;
    std::size_t m_capacity = sizeof m_local;
};
