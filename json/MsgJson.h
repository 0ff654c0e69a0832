// Message objects as JSON, both ways. Part of msglib_json, beside the
// library.
//
// An object is one JSON object whose keys are its fields' labels, in
// declaration order when written:
//   integer, double, boolean   a JSON number or true/false; a double that is
//                              not a number is "NaN", "Infinity" or
//                              "-Infinity", any other double the shortest
//                              text that reads back to the same double
//   string, date               a JSON string
//   integers, doubles          an array of numbers
//   message                    an object
//   messages                   an array of objects, one per element ({} for
//                              an element with no field set)
// A field that holds no value (its set flag clear, an empty string, list or
// array, a sub-message with nothing set) is left out when writing; reading
// takes a missing key or null as such a field. A string or date is a C text:
// it ends at its first zero byte, so a document cannot carry "\u0000". Texts
// must be valid UTF-8 both ways: writing refuses one that is not.
//
// Reading is strict: an unknown or repeated key (unknown keys may be skipped:
// MsgJsonRead), a value of another JSON type than its field's, an integer
// outside the int range or with a fraction or exponent, a number too large
// for a double, text after the document, invalid UTF-8, raw control
// characters and a \u escape of half a surrogate pair are all errors. Any
// JSON number within the range of a double reads, as the nearest double.
#pragma once

#include "MsgCatalog.h"

// The codes that the JSON functions return, besides 0.
inline constexpr int kMsgJsonOutOfMemory = -11;
inline constexpr int kMsgJsonNoInput = -12;     // a null text or stream, a negative size
inline constexpr int kMsgJsonBadDocument = -40; // not JSON, or not a document of the class
inline constexpr int kMsgJsonNotUtf8 = -41;     // writing: a text that is not valid UTF-8
inline constexpr int kMsgJsonUnknownClass = -42;
inline constexpr int kMsgJsonTooLarge = -43; // writing: a document larger than a stream holds

// The failure text of the last JSON function that failed on this thread:
// what went wrong, the field's path and, when reading, the byte offset. Every
// failing MsgToJson and MsgFromJson sets it (a success leaves it as it was);
// it stays valid until the next failure on the same thread. Writing never
// changes the object written, so that threads may write one shared object
// side by side: this text is its only failure report. Reading sets the
// object's last-error text as well.
const char *MsgJsonLastError() noexcept;

// How strict reading is; the options combine with |.
enum class MsgJsonRead : unsigned {
    kStrict = 0,
    // Keys that the class does not have are skipped with their whole
    // values, however nested (which must still be JSON, with valid UTF-8):
    // a reply of a newer dictionary reads. Everything else stays strict.
    kIgnoreUnknownKeys = 1,
};
constexpr MsgJsonRead operator|(MsgJsonRead a, MsgJsonRead b) noexcept {
    return static_cast<MsgJsonRead>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool operator&(MsgJsonRead a, MsgJsonRead b) noexcept {
    return (static_cast<unsigned>(a) & static_cast<unsigned>(b)) != 0;
}

enum class MsgJsonStyle {
    kCompact, // no space at all: the canonical form
    kPretty,  // two spaces of indentation a level, a member or element a line
};

// Appends the object as one JSON object. Returns 0, or a negative code and
// sets MsgJsonLastError(); the stream is then as it was. The object is never
// changed, its last-error text included.
int MsgToJson(const CMsgBase &object, CStream *out, MsgJsonStyle style = MsgJsonStyle::kCompact);
// Reads one JSON object of size bytes. Afterwards the object equals a fresh
// object of its class with the document's fields applied. On any error it
// returns a negative code, sets the object's last-error text and
// MsgJsonLastError() (what went wrong, the field's path such as
// maUnderData[1].mVolData.dVolatility, and the byte offset) and leaves every
// field untouched.
int MsgFromJson(CMsgBase &object, const char *text, int size, MsgJsonRead options = MsgJsonRead::kStrict);

// The same for an array class (M_X_Array): a JSON array of objects, one per
// element. Reading replaces the elements; on an error they stay as they were.
int MsgToJson(const CMsgBase_Array &array, CStream *out, MsgJsonStyle style = MsgJsonStyle::kCompact);
int MsgFromJson(CMsgBase_Array &array, const char *text, int size, MsgJsonRead options = MsgJsonRead::kStrict);
