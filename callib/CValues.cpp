/*
 * Gives each value type its text and joins int and double arrays. Each Repr returns "(unset)" for
 * a value that is not set. CallzorJoin formats each element with std::to_chars into a CStream,
 * then copies the whole text into a CString.
 */
#include "CValues.h"

#include <charconv>
#include <cstring>

#include "CStream.h"

CString CInt::Repr() const { return isSet ? CFormat("%d", value) : CString::Static(kUnsetRepr); }

CString CDbl::Repr(char format, int precision) const {
    if (!isSet) return CString::Static(kUnsetRepr);
    // Only a floating-point conversion may reach the format.
    if (!std::strchr("eEfFgG", format) || format == '\0') format = 'f';
    char spec[8] = {'%', '.', '*', format, '\0'};
    // A negative precision drops ".*": 'g' gives "%g", with printf's default precision.
    if (precision < 0) {
        spec[1] = format;
        spec[2] = '\0';
        return CFormat(spec, value);
    }
    // Precision 3 with 'e' formats through "%.*e", with 3 passed before the value.
    return CFormat(spec, precision, value);
}

CString CBool::Repr() const { return isSet ? CString::Static(value ? "Y" : "N") : CString::Static(kUnsetRepr); }

CString CDate::Repr() const { return isSet ? text : CString::Static(kUnsetRepr); }

char *FormatDouble(char *out, double value) noexcept {
    // to_chars gives the digits and exponent of "%.15e" exactly, at a fraction
    // of printf's cost and without depending on the platform's printf.
    return std::to_chars(out, out + kDoubleTextSize, value, std::chars_format::scientific, 15).ptr;
}

namespace {

char *FormatElement(char *out, int value) noexcept { return std::to_chars(out, out + kDoubleTextSize, value).ptr; }
char *FormatElement(char *out, double value) noexcept { return FormatDouble(out, value); }

template <class T>
CString Join(const T *values, int count, const char *separator, bool bracketed) {
    // A null separator falls back to ", ".
    if (!separator) separator = ", ";
    const int separatorSize = static_cast<int>(std::strlen(separator));
    CStream text;
    auto append = [&text](const char *data, int size) {
        if (text.AppendData(data, size) < 0) throw std::bad_alloc();
    };
    if (bracketed) append("{", 1);
    // The values {1, 2}, bracketed with the default separator, give "{1, 2}"; no values give "{}".
    for (int i = 0; i < count; ++i) {
        if (i > 0) append(separator, separatorSize);
        char element[kDoubleTextSize];
        append(element, static_cast<int>(FormatElement(element, values[i]) - element));
    }
    if (bracketed) append("}", 1);
    CString result;
    // The CStream's buffer is freed by its destructor once the text is copied out.
    if (!result.Assign(text.GetData(), text.GetSize())) throw std::bad_alloc();
    return result;
}

} // namespace

CString CallzorJoin(const int *values, int count, const char *separator, bool bracketed) {
    return Join(values, count, separator, bracketed);
}

CString CallzorJoin(const double *values, int count, const char *separator, bool bracketed) {
    return Join(values, count, separator, bracketed);
}
