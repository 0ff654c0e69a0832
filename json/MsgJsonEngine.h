// The JSON road over a class's field table, for callers that know the class
// of the object: the public functions of MsgJson.h find it in the catalogue,
// the tests pass the classes of the test-only family.
#pragma once

#include "MsgCatalogRows.h"
#include "MsgJson.h"

namespace msgjson {

// Appends the object, of class info, as JSON; the stream is unchanged on
// failure.
int Write(const CMsgBase &object, const MsgClassInfo &info, CStream *out, MsgJsonStyle style);
// The elements of an array, as a JSON array.
int WriteElements(const CMsgPtrArray &array, const MsgClassInfo &element, CStream *out, MsgJsonStyle style);
// Reads a document into the object, of class info.
int Read(CMsgBase &object, const MsgClassInfo &info, const char *text, int size,
         MsgJsonRead options = MsgJsonRead::kStrict);
// Reads a JSON array of objects of class element into the array.
int ReadElements(CMsgPtrArray &array, const MsgClassInfo &element, const char *text, int size,
                 MsgJsonRead options = MsgJsonRead::kStrict);

// Writes the shortest text that reads back to value, a finite double, as
// std::to_chars writes it, and returns its end; out holds at least
// kDoubleTextSize bytes.
inline constexpr std::size_t kDoubleTextSize = 32;
char *FormatShortest(char *out, double value) noexcept;

// The longest failure text, the terminating zero included.
inline constexpr int kErrorTextSize = 320;

// Stores a failure text: the out-of-memory text when the text cannot be
// kept.
void SetErrorText(CString &target, const char *text) noexcept;
// Sets the thread's failure text, MsgJsonLastError().
void SetThreadError(const char *text) noexcept;
inline constexpr const char *kTooLargeText = "the document is too large for a stream";

// The unknown key at which the last strict read on this thread failed, for a
// caller that suggests the label it was meant to be: the class that has no
// such field and the key as read (escapes decoded). Kept until the next such
// failure, so that a caller that forgets it before a read learns whether
// that read failed at an unknown key; owner is null when there is none. A
// key longer than kErrorTextSize bytes (no label is) keeps that many, enough
// to show it, and is not whole.
struct UnknownKey {
    const MsgClassInfo *owner;
    const char *key;
    std::size_t size;
    bool whole;
};
UnknownKey LastUnknownKey() noexcept;
void ForgetUnknownKey() noexcept;
void SetUnknownKey(const MsgClassInfo &owner, const char *key, std::size_t size) noexcept;

// Whether size bytes at text are valid UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsUtf8(const char *text, std::size_t size) noexcept;
// The same, and no zero byte: a text that a string or date can keep whole.
bool IsCTextUtf8(const char *text, std::size_t size) noexcept;
// The length of the well-formed UTF-8 sequence that begins at p, at a byte
// of 0x80 or more, before end; 0 where none does.
std::size_t Utf8SequenceAt(const unsigned char *p, const unsigned char *end) noexcept;

} // namespace msgjson
