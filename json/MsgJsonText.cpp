#include "MsgJsonText.h"

#include <charconv>

#include "MsgCatalogAccess.h"

namespace msgjson {
namespace {

// The short roads of FormatShortest. Most doubles of a request are whole
// numbers (100, 250000) or short decimals (0.0315, 101.5), and
// std::to_chars' search for the shortest text costs several times what
// writing their digits does (the writer's instructions fell by a sixth with
// them: bench/README.md). Each road writes the very text std::to_chars
// writes, or declines (a test compares them over some 290,000 values).
//
// A value that is not whole and lies below 1e6 in magnitude is written here
// as m / 10^k for the fewest fractional digits k, 1 to 8, whose decimal reads
// back to it. Why that is right:
// - Below 1e6 (under 2^20) doubles lie 2^-33 apart or closer, while decimals
//   of k <= 8 fractional digits lie 10^-8 apart or more: of the decimals of
//   k digits at most one reads back to the value, the one nearest to it, and
//   it lies within half a double's spacing of it. None of more digits is
//   shorter, so the first k found gives the shortest text; among texts of
//   that length std::to_chars takes the nearest, which is this one.
// - The product value * 10^k is rounded, not exact (the value is a binary
//   fraction, 10^k no power of two): below 1e14 by at most 2^-7. Where a
//   decimal of k digits reads back, the exact product lies within
//   10^8 * 2^-34 < 0.006 of its digits m, so the rounded product plus 0.5
//   (rounded once more, by at most 2^-6) lies within 0.03 of m + 0.5 and
//   truncates to m. Where none reads back, the m found fails the check
//   below.
// - The check is exact: m and 10^k are exact doubles, and their quotient,
//   rounded once, is the double that the text m * 10^-k reads as.
// The text takes std::to_chars' plain form where that is no longer than its
// exponent form. Null otherwise: std::to_chars then writes the value.
char *FormatShortDecimal(char *out, double value) noexcept {
    const double magnitude = value < 0 ? -value : value;
    if (!(magnitude < 1e6)) return nullptr;
    constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    for (int k = 1; k <= 8; ++k) {
        // The rounded product, below 1e14: m is the digits of the nearest
        // decimal whenever that decimal reads back (see above).
        const auto m = static_cast<long long>(magnitude * kPowers[k] + 0.5);
        if (m == 0 || static_cast<double>(m) / kPowers[k] != magnitude) continue;
        char digits[24];
        const int size = static_cast<int>(std::to_chars(digits, digits + sizeof digits, m).ptr - digits);
        const int whole = size - k; // digits before the point
        if (whole <= 0) {
            // 0.00ddd: plain while its leading zeros are no more than the
            // exponent form's "e-0N" and point take.
            const int zeros = -whole;
            if (zeros > (size > 1 ? 3 : 2)) return nullptr;
            if (value < 0) *out++ = '-';
            *out++ = '0';
            *out++ = '.';
            for (int i = 0; i < zeros; ++i) *out++ = '0';
            std::memcpy(out, digits, static_cast<std::size_t>(size));
            return out + size;
        }
        if (value < 0) *out++ = '-';
        std::memcpy(out, digits, static_cast<std::size_t>(whole));
        out += whole;
        *out++ = '.';
        std::memcpy(out, digits + whole, static_cast<std::size_t>(k));
        return out + k;
    }
    return nullptr;
}

} // namespace

char *FormatShortest(char *out, double value) noexcept {
    // The first short road: whole numbers below 2^53 convert to a long long
    // exactly, and their digits are their shortest text (no shorter decimal
    // lies within half a spacing of doubles, which is at most 1 there); it
    // is the text std::to_chars gives where the plain form is no longer than
    // the exponent form (a digit, a point, the rest of the significant digits
    // and "e+NN"), which a run of trailing zeros makes shorter. Zero keeps
    // its sign through std::to_chars.
    constexpr double kExact = 9007199254740992.0; // 2^53
    if (value != 0 && value > -kExact && value < kExact) {
        const auto whole = static_cast<long long>(value);
        if (static_cast<double>(whole) == value) {
            unsigned long long magnitude =
                whole < 0 ? 0ULL - static_cast<unsigned long long>(whole) : static_cast<unsigned long long>(whole);
            int digits = 0, zeros = 0;
            for (bool trailing = true; magnitude > 0; magnitude /= 10, ++digits) {
                if (trailing && magnitude % 10 == 0)
                    ++zeros;
                else
                    trailing = false;
            }
            const int significant = digits - zeros;
            if (digits <= significant + (significant > 1 ? 1 : 0) + 4)
                return std::to_chars(out, out + kDoubleTextSize, whole).ptr;
        } else if (char *end = FormatShortDecimal(out, value)) {
            return end;
        }
    }
    return std::to_chars(out, out + kDoubleTextSize, value).ptr;
}

namespace {
// Each thread's own: threads that fail side by side do not meet here.
thread_local char t_lastError[kErrorTextSize];
} // namespace

void SetThreadError(const char *text) noexcept { std::snprintf(t_lastError, sizeof t_lastError, "%s", text); }

namespace {
thread_local const MsgClassInfo *t_unknownOwner = nullptr;
thread_local char t_unknownKey[kErrorTextSize];
thread_local std::size_t t_unknownSize = 0;
thread_local bool t_unknownWhole = false;
} // namespace

UnknownKey LastUnknownKey() noexcept { return {t_unknownOwner, t_unknownKey, t_unknownSize, t_unknownWhole}; }

void ForgetUnknownKey() noexcept { t_unknownOwner = nullptr; }

void SetUnknownKey(const MsgClassInfo &owner, const char *key, std::size_t size) noexcept {
    t_unknownOwner = &owner;
    t_unknownWhole = size <= sizeof t_unknownKey;
    t_unknownSize = t_unknownWhole ? size : sizeof t_unknownKey;
    std::memcpy(t_unknownKey, key, t_unknownSize);
}

void SetErrorText(CString &target, const char *text) noexcept {
    if (!target.Assign(text, static_cast<int>(std::strlen(text)))) target = CString::Static("Out of memory");
}

void FormatError(char (&text)[kErrorTextSize], const char *className, const PathText &path, long long offset,
                 const char *format, ...) noexcept {
    int size = std::snprintf(text, sizeof text, "%s: ", className);
    va_list args;
    va_start(args, format);
    size += std::vsnprintf(text + size, sizeof text - static_cast<std::size_t>(size), format, args);
    va_end(args);
    if (size >= kErrorTextSize) return; // cut: the class and what went wrong come first
    if (!path.Empty())
        size += std::snprintf(text + size, sizeof text - static_cast<std::size_t>(size), " at %s", path.Text());
    if (size < kErrorTextSize && offset >= 0)
        std::snprintf(text + size, sizeof text - static_cast<std::size_t>(size), " (byte %lld)", offset);
}

void ShowText(char (&shown)[40], const char *text, std::size_t size) noexcept {
    constexpr std::size_t kLongest = 32;
    std::size_t n = 0;
    for (; n < size && n < kLongest; ++n) {
        const unsigned char c = static_cast<unsigned char>(text[n]);
        shown[n] = c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    if (n < size) {
        std::memcpy(shown + n, "...", 3);
        n += 3;
    }
    shown[n] = '\0';
}

// The length of the well-formed sequence (Unicode's table 3-7) that
// begins at a byte of 0x80 or more, or 0 where none does.
std::size_t Utf8SequenceAt(const unsigned char *p, const unsigned char *end) noexcept {
    const unsigned char c = *p;
    std::size_t follow;
    unsigned char low = 0x80, high = 0xbf; // the range of the second byte
    if (c >= 0xc2 && c <= 0xdf) {
        follow = 1;
    } else if (c >= 0xe0 && c <= 0xef) {
        follow = 2;
        if (c == 0xe0) low = 0xa0;  // no overlong form
        if (c == 0xed) high = 0x9f; // no surrogate
    } else if (c >= 0xf0 && c <= 0xf4) {
        follow = 3;
        if (c == 0xf0) low = 0x90;  // no overlong form
        if (c == 0xf4) high = 0x8f; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) <= follow) return 0;
    if (p[1] < low || p[1] > high) return 0;
    for (std::size_t i = 2; i <= follow; ++i)
        if (p[i] < 0x80 || p[i] > 0xbf) return 0;
    return follow + 1;
}

bool IsUtf8(const char *text, std::size_t size) noexcept {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + size;
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const std::size_t n = Utf8SequenceAt(p, end);
        if (n == 0) return false;
        p += n;
    }
    return true;
}

bool IsCTextUtf8(const char *text, std::size_t size) noexcept {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = p + size;
    while (p < end) {
        if (static_cast<unsigned char>(*p - 1) < 0x7f) { // 1 to 0x7f
            ++p;
            continue;
        }
        const std::size_t n = *p ? Utf8SequenceAt(p, end) : 0;
        if (n == 0) return false;
        p += n;
    }
    return true;
}

} // namespace msgjson

const char *MsgJsonLastError() noexcept { return msgjson::t_lastError; }
