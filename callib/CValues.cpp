#include "CValues.h"

#include <cstdio>
#include <cstring>

#include "CStream.h"

CString CInt::Repr() const { return isSet ? CFormat("%d", value) : CString::Static(kUnsetRepr); }

CString CDbl::Repr(char format, int precision) const {
    if (!isSet) return CString::Static(kUnsetRepr);
    // Only a floating-point conversion may reach the format.
    if (!std::strchr("eEfFgG", format) || format == '\0') format = 'f';
    char spec[8] = {'%', '.', '*', format, '\0'};
    if (precision < 0) {
        spec[1] = format;
        spec[2] = '\0';
        return CFormat(spec, value);
    }
    return CFormat(spec, precision, value);
}

CString CBool::Repr() const { return isSet ? CString::Static(value ? "Y" : "N") : CString::Static(kUnsetRepr); }

CString CDate::Repr() const { return isSet ? text : CString::Static(kUnsetRepr); }

namespace {

template <class T>
CString Join(const T *values, int count, const char *separator, bool bracketed, const char *elementFormat) {
    if (!separator) separator = ", ";
    const int separatorSize = static_cast<int>(std::strlen(separator));
    CStream text;
    auto append = [&text](const char *data, int size) {
        if (text.AppendData(data, size) < 0) throw std::bad_alloc();
    };
    if (bracketed) append("{", 1);
    for (int i = 0; i < count; ++i) {
        if (i > 0) append(separator, separatorSize);
        char element[64];
        int size = std::snprintf(element, sizeof element, elementFormat, values[i]);
        append(element, size < static_cast<int>(sizeof element) ? size : static_cast<int>(sizeof element) - 1);
    }
    if (bracketed) append("}", 1);
    return CString(text.GetData());
}

} // namespace

CString CallzorJoin(const int *values, int count, const char *separator, bool bracketed) {
    return Join(values, count, separator, bracketed, "%d");
}

CString CallzorJoin(const double *values, int count, const char *separator, bool bracketed) {
    return Join(values, count, separator, bracketed, "%.15e");
}
