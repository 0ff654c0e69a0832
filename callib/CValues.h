// The call library's value types: integer, double, boolean, date, and lists
// of integers and doubles.
#pragma once

#include "CString.h"

class CMsgWriter;

// Integer, double and boolean values: a value and a set flag, both plain
// members. Assigning a value sets the flag.
class MSGLIB_API CInt {
public:
    int value = 0;
    bool isSet = false;

    CInt() noexcept = default;
    explicit CInt(int v) noexcept : value(v), isSet(true) {}
    CInt &operator=(int v) noexcept {
        value = v;
        isSet = true;
        return *this;
    }
    void Clear() noexcept {
        value = 0;
        isSet = false;
    }
    CString Repr() const;
};

class MSGLIB_API CDbl {
public:
    double value = 0.0;
    bool isSet = false;

    CDbl() noexcept = default;
    explicit CDbl(double v) noexcept : value(v), isSet(true) {}
    CDbl &operator=(double v) noexcept {
        value = v;
        isSet = true;
        return *this;
    }
    void Clear() noexcept {
        value = 0.0;
        isSet = false;
    }
    // format is a printf conversion ('f', 'e' or 'g'); a negative precision
    // takes the conversion's default.
    CString Repr(char format = 'f', int precision = -1) const;
};

class MSGLIB_API CBool {
public:
    bool value = false;
    bool isSet = false;

    CBool() noexcept = default;
    explicit CBool(bool v) noexcept : value(v), isSet(true) {}
    CBool &operator=(bool v) noexcept {
        value = v;
        isSet = true;
        return *this;
    }
    void Clear() noexcept {
        value = false;
        isSet = false;
    }
    CString Repr() const;
};

// A date: its text (as the service writes it, for example "20261213") and a
// set flag.
class MSGLIB_API CDate {
public:
    CString text;
    bool isSet = false;

    CDate() noexcept = default;
    explicit CDate(const char *t) : text(t), isSet(true) {}
    CDate &operator=(const char *t) {
        text = t;
        isSet = true;
        return *this;
    }
    void Clear() noexcept {
        text = CString();
        isSet = false;
    }
    CString Repr() const;
};

// Writes value as printf's "%.15e" writes it, on every platform, and returns
// the end of the text (no terminating zero is written). out holds at least
// kDoubleTextSize bytes. Used inside the library only.
inline constexpr int kDoubleTextSize = 32;
char *FormatDouble(char *out, double value) noexcept;

MSGLIB_API CString CallzorJoin(const int *values, int count, const char *separator, bool bracketed);
MSGLIB_API CString CallzorJoin(const double *values, int count, const char *separator, bool bracketed);

// A list of integers or doubles. Adding and copying may throw std::bad_alloc
// and then leave the list unchanged.
template <class T>
class CValueArray {
public:
    CValueArray() noexcept = default;
    CValueArray(const CValueArray &other) { CopyFrom(other); }
    CValueArray(CValueArray &&other) noexcept { Steal(other); }
    ~CValueArray() { delete[] m_data; }

    CValueArray &operator=(const CValueArray &other) {
        if (this != &other) {
            CValueArray copy(other);
            Swap(copy);
        }
        return *this;
    }
    CValueArray &operator=(CValueArray &&other) noexcept {
        if (this != &other) {
            delete[] m_data;
            m_data = nullptr;
            m_size = m_capacity = 0;
            Steal(other);
        }
        return *this;
    }

    int GetSize() const noexcept { return m_size; }
    // The element at index, or 0 outside the list.
    T GetAt(int index) const noexcept { return index >= 0 && index < m_size ? m_data[index] : T(); }
    // Returns 0, or kCannotGrow (the list unchanged) when the list holds the
    // most values that an int counts.
    int Add(T v) {
        if (m_size == m_capacity) {
            const int capacity = GrownCapacity(m_capacity);
            if (capacity == 0) return kCannotGrow;
            T *data = new T[capacity];
            for (int i = 0; i < m_size; ++i) data[i] = m_data[i];
            delete[] m_data;
            m_data = data;
            m_capacity = capacity;
        }
        m_data[m_size++] = v;
        return 0;
    }
    void RemoveAll() noexcept { m_size = 0; }
    void Swap(CValueArray &other) noexcept {
        T *d = m_data;
        m_data = other.m_data;
        other.m_data = d;
        int s = m_size;
        m_size = other.m_size;
        other.m_size = s;
        int c = m_capacity;
        m_capacity = other.m_capacity;
        other.m_capacity = c;
    }
    // The elements joined by separator ("%d" or "%.15e" each); bracketed puts
    // the list in braces.
    CString Repr(const char *separator, bool bracketed) const {
        return CallzorJoin(m_data, m_size, separator, bracketed);
    }

    static constexpr int kMostValues = 0x7fffffff;
    static constexpr int kCannotGrow = -2; // the call library's CALLZOR_NO_MEMORY
    // The capacity after capacity when the list grows: doubled, up to the
    // most that an int counts; 0 when it cannot grow.
    static constexpr int GrownCapacity(int capacity) noexcept {
        if (capacity < 4) return 4;
        if (capacity == kMostValues) return 0;
        return capacity > kMostValues / 2 ? kMostValues : capacity * 2;
    }

private:
    friend class CMsgWriter; // writes a whole list into a message's cells
    void CopyFrom(const CValueArray &other) {
        if (other.m_size == 0) return;
        m_data = new T[other.m_size];
        for (int i = 0; i < other.m_size; ++i) m_data[i] = other.m_data[i];
        m_size = m_capacity = other.m_size;
    }
    void Steal(CValueArray &other) noexcept {
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_size = other.m_capacity = 0;
    }

    T *m_data = nullptr;
    int m_size = 0;
    int m_capacity = 0;
};

using CIntArray = CValueArray<int>;
using CDblArray = CValueArray<double>;
