// The C interface over the catalogue: handles that own one object each, a
// path resolved for every call (MsgPath.h), and the member it leads to
// visited by its C++ type (MsgFields.h), so that each function says what it
// does for the member types it takes and refuses the others. Every entry
// catches everything: no exception crosses into a C caller.
//
// An object's handle is no pointer but a slot's index and the slot's
// generation (HandleTable below): a freed handle, or a pointer that is no
// handle, is found out from the table alone, without reading the memory it
// once named.
#include "msglib_c.h"

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

#include "CApiJson.h"
#include "CMsg.h"
#include "MsgCatalog.h"
#include "MsgCatalogAccess.h"
#include "MsgFields.h"
#include "MsgPath.h"

// The kinds' numbers are the catalogue's own.
static_assert(static_cast<int>(FieldKind::Int) == MSGLIB_C_KIND_INT);
static_assert(static_cast<int>(FieldKind::Dbl) == MSGLIB_C_KIND_DOUBLE);
static_assert(static_cast<int>(FieldKind::Str) == MSGLIB_C_KIND_STRING);
static_assert(static_cast<int>(FieldKind::Date) == MSGLIB_C_KIND_DATE);
static_assert(static_cast<int>(FieldKind::Bool) == MSGLIB_C_KIND_BOOL);
static_assert(static_cast<int>(FieldKind::IntArray) == MSGLIB_C_KIND_INTS);
static_assert(static_cast<int>(FieldKind::DblArray) == MSGLIB_C_KIND_DOUBLES);
static_assert(static_cast<int>(FieldKind::Msg) == MSGLIB_C_KIND_MESSAGE);
static_assert(static_cast<int>(FieldKind::MsgArray) == MSGLIB_C_KIND_MESSAGES);

// What a handle names. The functions receive handles as msglib_c_object
// pointers and turn them into pointers to this record (OnObject, Resolve)
// before anything reads them.
struct msglib_c_object {
    std::unique_ptr<CMsgBase> object;
    const MsgClassInfo *info; // the object's class, from the catalogue
    CString error;            // the text of the last failure on this object
};

namespace {

constexpr char kOutOfMemoryText[] = "Out of memory";

// The calling thread's last failure text. A fixed buffer: storing a text can
// never fail, and the thread needs nothing freed when it ends.
constexpr int kThreadTextSize = 1024;
thread_local char t_lastError[kThreadTextSize];

// Stores a failure's text for the thread and, with an object, in it; returns
// the code. The object keeps the text as the thread does, cut alike; when
// its copy cannot be made, the failure becomes one for want of memory in
// both places.
int Fail(msglib_c_object *object, int code, const char *text) noexcept {
    if (object) {
        const std::size_t length = std::strlen(text);
        const int kept = static_cast<int>(length < kThreadTextSize ? length : kThreadTextSize - 1);
        if (!object->error.Assign(text, kept)) {
            object->error = CString::Static(kOutOfMemoryText);
            code = MSGLIB_C_OUT_OF_MEMORY;
            text = kOutOfMemoryText;
        }
    }
    std::snprintf(t_lastError, sizeof t_lastError, "%s", text);
    return code;
}

int FailF(msglib_c_object *object, int code, const char *format, ...) noexcept CALLZOR_PRINTF(3, 4);
int FailF(msglib_c_object *object, int code, const char *format, ...) noexcept {
    char text[kThreadTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return Fail(object, code, text);
}

// Runs an entry's body, turning whatever it throws into a code and a text.
template <class Body>
int Guard(msglib_c_object *object, Body &&body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return Fail(object, MSGLIB_C_OUT_OF_MEMORY, kOutOfMemoryText);
    } catch (const CException &e) {
        return Fail(object, e.GetCode() < 0 ? e.GetCode() : MSGLIB_C_INTERNAL_ERROR, e.GetText());
    } catch (...) {
        return Fail(object, MSGLIB_C_INTERNAL_ERROR, "an unexpected failure inside the library");
    }
}

// The table of live objects. A handle is (generation << kGenerationShift) |
// (index << 1) | 1: the low bit, which no pointer of the library's
// allocations has, tells it from a generic message's pointer; a slot's
// generation moves on when its object is freed, so that the old handle no
// longer matches. On 64-bit systems the generation fills the high 32 bits and
// is never 0 there, so that a handle cut to 32 bits (kept in an int by a
// binding) names no object and fails at its first use, instead of working
// for a while and then naming another object or none; there it wraps only
// after 2^32 - 1 turns. On 32-bit ones it has the 11 bits above the index,
// and wraps after 2^11. Slots lie in chunks that are never freed or moved, so
// a handle is checked without a lock; making and freeing take one. A freed
// slot is used again only once kReuseAfter others have been freed since, so a
// slot turns at most once in kReuseAfter + 1 frees, in every state of the
// table: it holds kReuseAfter fewer objects than it has slots (kLimit), so
// that below the limit there is a slot never used or one that has waited.
class HandleTable {
public:
    static constexpr int kIndexBits = sizeof(void *) == 8 ? 26 : 20;
    // A test build makes the table small, to reach its limit, and the wait
    // with it.
#ifdef MSGLIB_C_TEST_TABLE_SLOTS
    static constexpr std::uint32_t kCapacity = MSGLIB_C_TEST_TABLE_SLOTS;
    static constexpr std::uint32_t kReuseAfter = MSGLIB_C_TEST_TABLE_REUSE_AFTER;
#else
    static constexpr std::uint32_t kCapacity = 1u << kIndexBits;
    static constexpr std::uint32_t kReuseAfter = 1024;
#endif
    // Objects live at once: msglib_c.h states it.
    static constexpr std::uint32_t kLimit = kCapacity - kReuseAfter;
    static_assert(kReuseAfter < kCapacity);

    enum class Added { kOk, kFull, kNoMemory };

    // The record that handle names, or null for a handle that is not live.
    static msglib_c_object *Resolve(const msglib_c_object *handle) noexcept {
        const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(handle);
        const std::uintptr_t index = (value >> 1) & kIndexMask;
        Slot *chunk = s_chunks[index >> kChunkBits].load(std::memory_order_acquire);
        if (!chunk) return nullptr;
        Slot &slot = chunk[index & (kChunkSize - 1)];
        if (slot.handle.load(std::memory_order_acquire) != value) return nullptr;
        return slot.record.load(std::memory_order_relaxed);
    }

    // Makes *handle the handle of record.
    static Added Add(msglib_c_object *record, msglib_c_object **handle) noexcept {
        const std::lock_guard<std::mutex> lock(s_mutex);
        // Below kLimit, when no more than kReuseAfter slots are free, fewer
        // than kCapacity have been used: a fresh one is left. Otherwise the
        // queue's head has waited for the frees of the slots behind it, more
        // than kReuseAfter.
        if (s_used - s_freeCount >= kLimit) return Added::kFull;
        std::uint32_t index;
        if (s_freeCount > kReuseAfter) {
            index = s_freeHead;
            s_freeHead = At(index).nextFree;
            --s_freeCount;
        } else {
            index = s_used;
            if (!s_chunks[index >> kChunkBits].load(std::memory_order_relaxed)) {
                Slot *chunk = new (std::nothrow) Slot[kChunkSize];
                if (!chunk) return Added::kNoMemory;
                s_chunks[index >> kChunkBits].store(chunk, std::memory_order_release);
            }
            At(index).handle.store(Handle(kFirstGeneration, index), std::memory_order_relaxed);
            ++s_used;
        }
        Slot &slot = At(index);
        slot.record.store(record, std::memory_order_relaxed);
        const std::uintptr_t made = slot.handle.load(std::memory_order_relaxed);
        slot.handle.store(made, std::memory_order_release); // publishes the record
        *handle = reinterpret_cast<msglib_c_object *>(made);
        return Added::kOk;
    }

    // Takes handle out of the table and returns its record, or null when it
    // is not live.
    static msglib_c_object *Remove(const msglib_c_object *handle) noexcept {
        const std::lock_guard<std::mutex> lock(s_mutex);
        msglib_c_object *record = Resolve(handle);
        if (!record) return nullptr;
        const auto index = static_cast<std::uint32_t>((reinterpret_cast<std::uintptr_t>(handle) >> 1) & kIndexMask);
        Slot &slot = At(index);
        slot.record.store(nullptr, std::memory_order_relaxed);
        std::uint32_t next = (GenerationOf(slot.handle.load(std::memory_order_relaxed)) + 1) & kGenerationMask;
        if (next == 0) next = kFirstGeneration;
        slot.handle.store(Handle(next, index), std::memory_order_release);
        slot.nextFree = kNone;
        if (s_freeCount == 0)
            s_freeHead = index;
        else
            At(s_freeTail).nextFree = index;
        s_freeTail = index;
        ++s_freeCount;
        return record;
    }

    // What a value that names no live object is, for the texts.
    enum class Stale { kFreed, kNever, kCut };
    static Stale Why(const msglib_c_object *handle) noexcept {
        const std::uintptr_t value = reinterpret_cast<std::uintptr_t>(handle);
        if (kGenerationShift == 32 && value >> kGenerationShift == 0) return Stale::kCut;
        const std::lock_guard<std::mutex> lock(s_mutex);
        const auto index = static_cast<std::uint32_t>((value >> 1) & kIndexMask);
        if (index >= s_used || Handle(0, index) != (value & ~(~std::uintptr_t{0} << kGenerationShift)))
            return Stale::kNever;
        const std::uint32_t generation = GenerationOf(value);
        const std::uint32_t current = GenerationOf(At(index).handle.load(std::memory_order_relaxed));
        // On 32-bit systems the generations wrap too soon to tell one that was
        // never given out from one given out 2^11 turns ago.
        if (generation == current || (kGenerationShift == 32 && generation > current)) return Stale::kNever;
        return Stale::kFreed;
    }

private:
    static constexpr int kChunkBits = 12;
    static constexpr std::uint32_t kChunkSize = 1u << kChunkBits;
    static constexpr std::uint32_t kSlots = 1u << kIndexBits;
    static constexpr std::uintptr_t kIndexMask = kSlots - 1;
    static constexpr int kGenerationShift = sizeof(void *) == 8 ? 32 : kIndexBits + 1;
    static constexpr std::uint32_t kGenerationMask = sizeof(void *) == 8 ? 0xffffffffu : (1u << 11) - 1;
    static constexpr std::uint32_t kFirstGeneration = sizeof(void *) == 8 ? 1 : 0;
    static constexpr std::uint32_t kNone = 0xffffffffu;
    static_assert(kCapacity <= kSlots);

    // A slot holds the handle that it gives out next, or has given out: its
    // generation with its index (0 until it is first used), so that a handle
    // is checked by one comparison.
    struct Slot {
        std::atomic<std::uintptr_t> handle{0};
        std::atomic<msglib_c_object *> record{nullptr};
        std::uint32_t nextFree = kNone; // the free slots' queue, under the lock
    };

    static std::uintptr_t Handle(std::uint32_t generation, std::uintptr_t index) noexcept {
        return static_cast<std::uintptr_t>(generation) << kGenerationShift | index << 1 | 1;
    }
    static std::uint32_t GenerationOf(std::uintptr_t handle) noexcept {
        return static_cast<std::uint32_t>(handle >> kGenerationShift);
    }

    static Slot &At(std::uint32_t index) noexcept {
        return s_chunks[index >> kChunkBits].load(std::memory_order_relaxed)[index & (kChunkSize - 1)];
    }

    static inline std::atomic<Slot *> s_chunks[kSlots >> kChunkBits] = {};
    static inline std::mutex s_mutex;
    static inline std::uint32_t s_used = 0; // slots ever handed out
    static inline std::uint32_t s_freeHead = kNone, s_freeTail = kNone, s_freeCount = 0;
};

// The generic messages that msglib_c_to_msg made and msglib_c_msg_free has
// not freed yet: a set of pointers, open addressing with linear probing,
// written here rather than taken from the standard library, whose templates
// would leave the library among its exports.
class MessageTable {
public:
    static bool Add(const CMsg *msg) noexcept {
        const std::lock_guard<std::mutex> lock(s_mutex);
        if (2 * (s_count + s_removed + 1) > s_capacity && !Rebuild()) return false;
        Insert(s_slots, s_capacity, msg);
        ++s_count;
        return true;
    }
    static bool Remove(const CMsg *msg) noexcept {
        const std::lock_guard<std::mutex> lock(s_mutex);
        if (s_capacity == 0) return false;
        for (std::size_t i = Hash(msg) & (s_capacity - 1);; i = (i + 1) & (s_capacity - 1)) {
            if (s_slots[i] == msg) {
                s_slots[i] = Removed();
                --s_count;
                ++s_removed;
                return true;
            }
            if (!s_slots[i]) return false;
        }
    }

private:
    // A removed entry's mark: no message is at an odd address.
    static const CMsg *Removed() noexcept { return reinterpret_cast<const CMsg *>(std::uintptr_t{1}); }
    static std::size_t Hash(const CMsg *msg) noexcept {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(msg) >> 4) * 0x9E3779B1u);
    }
    static void Insert(const CMsg **slots, std::size_t capacity, const CMsg *msg) noexcept {
        std::size_t i = Hash(msg) & (capacity - 1);
        while (slots[i]) i = (i + 1) & (capacity - 1);
        slots[i] = msg;
    }
    // A table for twice the live entries and more, without removed marks.
    static bool Rebuild() noexcept {
        std::size_t capacity = 16;
        while (capacity < 4 * (s_count + 1)) capacity *= 2;
        const CMsg **slots = new (std::nothrow) const CMsg *[capacity]();
        if (!slots) return false;
        for (std::size_t i = 0; i < s_capacity; ++i)
            if (s_slots[i] && s_slots[i] != Removed()) Insert(slots, capacity, s_slots[i]);
        delete[] s_slots;
        s_slots = slots;
        s_capacity = capacity;
        s_removed = 0;
        return true;
    }

    static inline std::mutex s_mutex;
    static inline const CMsg **s_slots = nullptr;
    static inline std::size_t s_capacity = 0, s_count = 0, s_removed = 0;
};

// A handle that names no live object: freed, or no object's handle at all.
int Misuse(msglib_c_object *object, const char *function, const msglib_c_object *handle, const char *which) noexcept {
    const char *why = "a generic message, or another pointer";
    if (reinterpret_cast<std::uintptr_t>(handle) & 1) {
        switch (HandleTable::Why(handle)) {
        case HandleTable::Stale::kFreed:
            return FailF(object, MSGLIB_C_MISUSE, "%s: the %s is the handle of an object freed already", function,
                         which);
        case HandleTable::Stale::kNever: why = "the library never gave out this value"; break;
        case HandleTable::Stale::kCut:
            why = "its high 32 bits are zero: a handle cut to 32 bits, kept in an int?";
            break;
        }
    }
    return FailF(object, MSGLIB_C_MISUSE, "%s: the %s is no object's handle (%s)", function, which, why);
}

// Turns a handle argument other than the first into its record: a null
// handle and one that names no live object fail, with the text on object.
int ResolveOther(msglib_c_object *object, const char *function, msglib_c_object *&handle, const char *which) noexcept {
    if (!handle) return FailF(object, MSGLIB_C_NULL_HANDLE, "%s: no %s (a null handle)", function, which);
    msglib_c_object *record = HandleTable::Resolve(handle);
    if (!record) return Misuse(object, function, handle, which);
    handle = record;
    return MSGLIB_C_OK;
}

// An entry on an object: a null handle, or one that names no live object,
// fails before the body runs; then object, which the body's lambda holds by
// reference, is the handle's record.
template <class Body>
int OnObject(const char *function, msglib_c_object *&object, Body &&body) noexcept {
    if (!object) return FailF(nullptr, MSGLIB_C_NULL_HANDLE, "%s: no object (a null handle)", function);
    msglib_c_object *record = HandleTable::Resolve(object);
    if (!record) return Misuse(nullptr, function, object, "object");
    object = record;
    return Guard(object, body);
}

int NoInput(msglib_c_object *object, const char *function, const char *argument) noexcept {
    return FailF(object, MSGLIB_C_NO_INPUT, "%s: no %s given (a null pointer)", function, argument);
}

// Copies size bytes of text and a zero into the caller's buffer, as the
// header's Memory rule says. A size query (size 0) stores no failure text:
// the text that the caller asks the size of may be the failure's own, or it
// may read that next. record: whether the other failures store theirs (the
// readers of failure and fixed texts store none).
int PutText(msglib_c_object *object, const char *function, const char *text, std::size_t size, char *buffer,
            int bufferSize, int *length, bool record = true) noexcept {
    if (bufferSize < 0 || (!buffer && bufferSize > 0)) {
        if (!record) return MSGLIB_C_NO_INPUT;
        return FailF(object, MSGLIB_C_NO_INPUT, "%s: a null buffer or a negative size (%d)", function, bufferSize);
    }
    if (size >= INT_MAX)
        return record ? Fail(object, MSGLIB_C_OUT_OF_MEMORY, kOutOfMemoryText) : MSGLIB_C_OUT_OF_MEMORY;
    if (size + 1 > static_cast<std::size_t>(bufferSize)) {
        if (length) *length = static_cast<int>(size);
        if (bufferSize == 0) return MSGLIB_C_BUFFER_TOO_SMALL;
        std::memcpy(buffer, text, static_cast<std::size_t>(bufferSize) - 1);
        buffer[bufferSize - 1] = '\0';
        if (!record) return MSGLIB_C_BUFFER_TOO_SMALL;
        return FailF(object, MSGLIB_C_BUFFER_TOO_SMALL, "%s: the text needs a buffer of %d bytes, not %d", function,
                     static_cast<int>(size) + 1, bufferSize);
    }
    std::memcpy(buffer, text, size);
    buffer[size] = '\0';
    if (length) *length = static_cast<int>(size);
    return MSGLIB_C_OK;
}

// The same for lists; a count query (capacity 0) stores no text.
template <class T>
int PutValues(msglib_c_object *object, const char *function, const CValueArray<T> &list, T *values, int capacity,
              int *count) noexcept {
    if (capacity < 0 || (!values && capacity > 0))
        return FailF(object, MSGLIB_C_NO_INPUT, "%s: a null buffer or a negative capacity (%d)", function, capacity);
    const int size = list.GetSize();
    const int copied = size < capacity ? size : capacity;
    for (int i = 0; i < copied; ++i) values[i] = list.GetAt(i);
    if (count) *count = size;
    if (size > capacity) {
        if (capacity == 0) return MSGLIB_C_BUFFER_TOO_SMALL;
        return FailF(object, MSGLIB_C_BUFFER_TOO_SMALL, "%s: the list needs a buffer of %d values, not %d", function,
                     size, capacity);
    }
    return MSGLIB_C_OK;
}

int CodeOf(MsgPathStatus status) noexcept {
    switch (status) {
    case MsgPathStatus::kOk: return MSGLIB_C_OK;
    case MsgPathStatus::kNoPath: return MSGLIB_C_NO_INPUT;
    case MsgPathStatus::kBadSyntax: return MSGLIB_C_BAD_PATH;
    case MsgPathStatus::kUnknownField: return MSGLIB_C_UNKNOWN_FIELD;
    case MsgPathStatus::kNotAMessage:
    case MsgPathStatus::kNotAList:
    case MsgPathStatus::kNeedsIndex: return MSGLIB_C_WRONG_KIND;
    case MsgPathStatus::kIndexOutOfRange: return MSGLIB_C_INDEX_OUT_OF_RANGE;
    }
    return MSGLIB_C_INTERNAL_ERROR;
}

// What a visitor knows of the member a path led to, for its texts and for
// the sub-messages' class.
struct Target {
    msglib_c_object *object;
    const char *function;
    const char *path;
    const char *kind;                // the dictionary's word for the member's kind
    const MsgClassInfo *memberClass; // of a sub-message or element, or a list's elements

    int WrongKind(const char *wanted) const noexcept {
        return FailF(object, MSGLIB_C_WRONG_KIND, "%s: %s: %.200s is a field of kind %s, not %s", function,
                     object->info->name, path, kind, wanted);
    }
};

// Calls visit(member, target) with the member that path leads to, typed by
// its kind (an element of a list of messages as its CMsgBase), and returns
// what visit returns; a bad path fails first.
template <class Visit>
int AtPath(const char *function, msglib_c_object *object, const char *path, Visit &&visit) {
    MsgPathPlace place;
    MsgPathError error;
    const MsgPathStatus status = MsgFindPath(*object->object, *object->info, path, &place, &error);
    if (status != MsgPathStatus::kOk) return FailF(object, CodeOf(status), "%s: %s", function, error.text);
    const MsgField &field = *place.field;
    if (place.element)
        return visit(*place.element, Target{object, function, path, MsgKindName(FieldKind::Msg), field.member});
    const Target target{object, function, path, MsgKindName(field.kind), field.member};
    return MsgVisitField(*place.owner, field, [&](auto &member) { return visit(member, target); });
}

// AtPath for the functions that take members of one type only.
template <class Member, class Apply>
int AtPathOf(const char *function, msglib_c_object *object, const char *path, const char *wanted, Apply &&apply) {
    return AtPath(function, object, path, [&](auto &member, const Target &target) -> int {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(member)>, Member>)
            return apply(member, target);
        else
            return target.WrongKind(wanted);
    });
}

template <class Member, class Value>
int GetValue(const char *function, msglib_c_object *object, const char *path, Value *value, const char *wanted) {
    return OnObject(function, object, [&] {
        if (!value) return NoInput(object, function, "value");
        return AtPathOf<Member>(function, object, path, wanted, [&](Member &member, const Target &) {
            *value = static_cast<Value>(member.value);
            return MSGLIB_C_OK;
        });
    });
}

template <class Member, class Value>
int SetValue(const char *function, msglib_c_object *object, const char *path, Value value, const char *wanted) {
    return OnObject(function, object, [&] {
        return AtPathOf<Member>(function, object, path, wanted, [&](Member &member, const Target &) {
            member = value;
            return MSGLIB_C_OK;
        });
    });
}

const char *TextOf(const CString &member) noexcept { return member.ToStr(); }
const char *TextOf(const CDate &member) noexcept { return member.text.ToStr(); }

template <class Member>
int GetText(const char *function, msglib_c_object *object, const char *path, char *buffer, int size, int *length,
            const char *wanted) {
    return OnObject(function, object, [&] {
        return AtPathOf<Member>(function, object, path, wanted, [&](Member &member, const Target &) {
            const char *text = TextOf(member);
            return PutText(object, function, text, std::strlen(text), buffer, size, length);
        });
    });
}

bool AssignText(CString &member, const char *text) noexcept {
    return member.Assign(text, static_cast<int>(std::strlen(text)));
}
bool AssignText(CDate &member, const char *text) noexcept {
    if (!member.text.Assign(text, static_cast<int>(std::strlen(text)))) return false;
    member.isSet = true;
    return true;
}

template <class Member>
int SetText(const char *function, msglib_c_object *object, const char *path, const char *text, const char *wanted) {
    return OnObject(function, object, [&] {
        if (!text) return NoInput(object, function, "text");
        if (std::strlen(text) >= INT_MAX) return Fail(object, MSGLIB_C_OUT_OF_MEMORY, kOutOfMemoryText);
        return AtPathOf<Member>(function, object, path, wanted, [&](Member &member, const Target &) {
            if (!AssignText(member, text)) return Fail(object, MSGLIB_C_OUT_OF_MEMORY, kOutOfMemoryText);
            return MSGLIB_C_OK;
        });
    });
}

template <class T>
int GetList(const char *function, msglib_c_object *object, const char *path, T *values, int capacity, int *count,
            const char *wanted) {
    return OnObject(function, object, [&] {
        return AtPathOf<CValueArray<T>>(function, object, path, wanted, [&](CValueArray<T> &list, const Target &) {
            return PutValues(object, function, list, values, capacity, count);
        });
    });
}

template <class T>
int SetList(const char *function, msglib_c_object *object, const char *path, const T *values, int count,
            const char *wanted) {
    return OnObject(function, object, [&] {
        if (count < 0) return FailF(object, MSGLIB_C_BAD_ARGUMENT, "%s: a negative count (%d)", function, count);
        if (!values && count > 0) return NoInput(object, function, "values");
        return AtPathOf<CValueArray<T>>(function, object, path, wanted, [&](CValueArray<T> &list, const Target &) {
            CValueArray<T> fresh; // the list changes only once every value is in
            for (int i = 0; i < count; ++i) fresh.Add(values[i]);
            list.Swap(fresh);
            return MSGLIB_C_OK;
        });
    });
}

template <class T>
int AppendValue(const char *function, msglib_c_object *object, const char *path, T value, const char *wanted) {
    return OnObject(function, object, [&] {
        return AtPathOf<CValueArray<T>>(function, object, path, wanted, [&](CValueArray<T> &list, const Target &) {
            // A list that holds the most values an int counts cannot grow.
            if (list.Add(value) != 0) return Fail(object, MSGLIB_C_OUT_OF_MEMORY, kOutOfMemoryText);
            return MSGLIB_C_OK;
        });
    });
}

// Whether two classes are one: by number, as the catalogue knows them.
bool SameClass(const MsgClassInfo &a, const MsgClassInfo &b) noexcept { return a.number == b.number; }

int WrongClass(const char *function, msglib_c_object *object, const char *path, const MsgClassInfo &wanted,
               const MsgClassInfo &given) noexcept {
    return FailF(object, MSGLIB_C_WRONG_MESSAGE, "%s: %s: %.200s holds %s, not %s", function, object->info->name, path,
                 wanted.name, given.name);
}

// Copies source into target, both of class info; out of memory on the way
// may leave target half copied.
int CopyInto(msglib_c_object *object, CMsgBase &target, CMsgBase &source, const MsgClassInfo &info) noexcept {
    if (!MsgCatalogAccess::Copy(target, source, info)) return Fail(object, MSGLIB_C_OUT_OF_MEMORY, kOutOfMemoryText);
    return MSGLIB_C_OK;
}

// The new count of a list: the first values kept, zeros added.
template <class T>
int Resize(CValueArray<T> &list, int count) {
    CValueArray<T> fresh;
    for (int i = 0; i < count; ++i) fresh.Add(list.GetAt(i));
    list.Swap(fresh);
    return MSGLIB_C_OK;
}

// ... the first elements kept, fresh ones (of class element) added, in a
// table made once; as it was when memory runs out.
int Resize(msglib_c_object *object, CMsgPtrArray &list, int count, const MsgClassInfo &element) {
    const int before = MsgCatalogAccess::Count(list);
    if (count <= before) {
        MsgCatalogAccess::Truncate(list, count);
        return MSGLIB_C_OK;
    }
    std::unique_ptr<CMsgBase *[]> table(new (std::nothrow) CMsgBase *[static_cast<std::size_t>(count)]);
    if (!table) return Fail(object, MSGLIB_C_OUT_OF_MEMORY, kOutOfMemoryText);
    CMsgBase *const *elements = MsgCatalogAccess::Elements(list);
    for (int i = 0; i < before; ++i) table[i] = elements[i];
    int made = before;
    try {
        for (; made < count; ++made) table[made] = element.create();
    } catch (...) {
    }
    if (made < count || !MsgCatalogAccess::SetElements(list, table.get(), count)) {
        while (made > before) delete table[--made];
        return Fail(object, MSGLIB_C_OUT_OF_MEMORY, kOutOfMemoryText);
    }
    return MSGLIB_C_OK;
}

const MsgClassInfo *FindClass(const char *function, int classNumber) noexcept {
    const MsgClassInfo *info = MsgFindClass(classNumber);
    if (!info)
        FailF(nullptr, MSGLIB_C_UNKNOWN_CLASS, "%s: no class of number %d in the catalogue", function, classNumber);
    return info;
}

// A handle for a new record of object; on failure the object is deleted.
int NewHandle(const char *function, msglib_c_object *failed, std::unique_ptr<CMsgBase> object, const MsgClassInfo &info,
              msglib_c_object **handle) {
    std::unique_ptr<msglib_c_object> record(new msglib_c_object{std::move(object), &info, CString()});
    switch (HandleTable::Add(record.get(), handle)) {
    case HandleTable::Added::kOk: record.release(); return MSGLIB_C_OK;
    case HandleTable::Added::kNoMemory: break;
    case HandleTable::Added::kFull:
        // Out of handles rather than of memory, under a code that callers
        // already handle.
        return FailF(failed, MSGLIB_C_OUT_OF_MEMORY,
                     "%s: the table of handles is full: %lu objects live at once, the most that it holds", function,
                     static_cast<unsigned long>(HandleTable::kLimit));
    }
    return Fail(failed, MSGLIB_C_OUT_OF_MEMORY, kOutOfMemoryText);
}

int NewObject(const char *function, const MsgClassInfo &info, msglib_c_object **object) {
    return NewHandle(function, nullptr, std::unique_ptr<CMsgBase>(info.create()), info, object);
}

// The number of lines that the object's Dump writes, and of the line feeds
// inside its texts: the line feeds of a whole dump. Dump ends early, at a
// line's end, when memory runs out and says nothing, so this is how a dump
// cut short is told from a whole one.
long long DumpLineFeeds(const CMsgBase &object, const MsgClassInfo &info) noexcept {
    long long feeds = 3; // the number's and the name's lines, the closing line
    MsgForEachField(object, info, [&](const MsgField &field, const char *, const auto &member) {
        using T = std::remove_cvref_t<decltype(member)>;
        ++feeds;
        auto inText = [](const char *text) {
            long long n = 0;
            for (; *text; ++text) n += *text == '\n';
            return n;
        };
        if constexpr (std::is_same_v<T, CString>) {
            feeds += inText(member.ToStr());
        } else if constexpr (std::is_same_v<T, CDate>) {
            if (member.isSet) feeds += inText(member.text.ToStr());
        } else if constexpr (std::is_same_v<T, CMsgBase>) {
            feeds += DumpLineFeeds(member, *field.member);
        } else if constexpr (std::is_same_v<T, CMsgPtrArray>) {
            const int count = MsgCatalogAccess::Count(member);
            CMsgBase *const *elements = MsgCatalogAccess::Elements(member);
            for (int i = 0; i < count; ++i) feeds += 1 + DumpLineFeeds(*elements[i], *field.member);
        }
    });
    return feeds;
}

// The library's Load and ToMsg codes as the header lists them: memory that
// ran out as such, with its text; a code the header does not list (a value
// of another kind under a tag) as a message that is not one of the class.
int LoadCode(int code) noexcept {
    switch (code) {
    case CALLZOR_NO_MEMORY:
    case MSGLIB_C_OUT_OF_MEMORY: return MSGLIB_C_OUT_OF_MEMORY;
    case MSGLIB_C_NO_INPUT:
    case MSGLIB_C_INDEX_OUT_OF_RANGE:
    case MSGLIB_C_WRONG_MESSAGE: return code;
    default: return MSGLIB_C_WRONG_MESSAGE;
    }
}

} // namespace

extern "C" {

int MSGLIB_C_CALL msglib_c_version(void) { return MSGLIB_C_VERSION; }

int MSGLIB_C_CALL msglib_c_code_text(int code, char *buffer, int size, int *length) {
    const char *text = nullptr;
    switch (code) {
    case MSGLIB_C_OK: text = "no failure"; break;
    case MSGLIB_C_BAD_ARGUMENT: text = "a bad argument: a negative count, an unknown kind or flag"; break;
    case MSGLIB_C_OUT_OF_MEMORY: text = "out of memory"; break;
    case MSGLIB_C_NO_INPUT: text = "no input: a null pointer argument, or a negative size"; break;
    case MSGLIB_C_INDEX_OUT_OF_RANGE: text = "an index out of range"; break;
    case MSGLIB_C_WRONG_MESSAGE: text = "an object of another class, or a message of another number"; break;
    case MSGLIB_C_BAD_JSON: text = "not JSON, or not a document of the class"; break;
    case MSGLIB_C_NOT_UTF8: text = "a text that is not UTF-8"; break;
    case MSGLIB_C_UNKNOWN_CLASS: text = "a class that the catalogue does not hold"; break;
    case MSGLIB_C_JSON_TOO_LARGE: text = "a JSON document larger than a stream holds"; break;
    case MSGLIB_C_BAD_PATH: text = "not a path"; break;
    case MSGLIB_C_UNKNOWN_FIELD: text = "no field of that label in the class"; break;
    case MSGLIB_C_WRONG_KIND: text = "a field of another kind than the call's"; break;
    case MSGLIB_C_NULL_HANDLE: text = "a null handle"; break;
    case MSGLIB_C_BUFFER_TOO_SMALL: text = "a buffer too small"; break;
    case MSGLIB_C_MISUSE: text = "a handle freed already, no handle, or of the other kind"; break;
    case MSGLIB_C_INTERNAL_ERROR: text = "an unexpected failure inside the library"; break;
    default: return MSGLIB_C_BAD_ARGUMENT; // and no text, as below
    }
    // Read while the failure's own text waits to be read: it stays.
    return PutText(nullptr, "msglib_c_code_text", text, std::strlen(text), buffer, size, length, false);
}

int MSGLIB_C_CALL msglib_c_last_error(char *buffer, int size, int *length) {
    return PutText(nullptr, "msglib_c_last_error", t_lastError, std::strlen(t_lastError), buffer, size, length, false);
}

int MSGLIB_C_CALL msglib_c_error(msglib_c_object *object, char *buffer, int size, int *length) {
    if (!object) return FailF(nullptr, MSGLIB_C_NULL_HANDLE, "msglib_c_error: no object (a null handle)");
    msglib_c_object *handle = object;
    object = HandleTable::Resolve(handle);
    if (!object) return Misuse(nullptr, "msglib_c_error", handle, "object");
    return PutText(object, "msglib_c_error", object->error.ToStr(), static_cast<std::size_t>(object->error.GetSize()),
                   buffer, size, length, false);
}

int MSGLIB_C_CALL msglib_c_new(const char *class_name, msglib_c_object **object) {
    if (object) *object = nullptr;
    return Guard(nullptr, [&] {
        if (!class_name) return NoInput(nullptr, "msglib_c_new", "class name");
        if (!object) return NoInput(nullptr, "msglib_c_new", "place for the object");
        const MsgClassInfo *info = MsgFindClass(class_name);
        if (!info)
            return FailF(nullptr, MSGLIB_C_UNKNOWN_CLASS, "msglib_c_new: no class \"%.200s\" in the catalogue",
                         class_name);
        return NewObject("msglib_c_new", *info, object);
    });
}

int MSGLIB_C_CALL msglib_c_new_number(int class_number, msglib_c_object **object) {
    if (object) *object = nullptr;
    return Guard(nullptr, [&] {
        if (!object) return NoInput(nullptr, "msglib_c_new_number", "place for the object");
        const MsgClassInfo *info = FindClass("msglib_c_new_number", class_number);
        if (!info) return MSGLIB_C_UNKNOWN_CLASS;
        return NewObject("msglib_c_new_number", *info, object);
    });
}

int MSGLIB_C_CALL msglib_c_free(msglib_c_object *object) {
    if (!object) return MSGLIB_C_OK;
    msglib_c_object *record = HandleTable::Remove(object);
    if (!record) return Misuse(nullptr, "msglib_c_free", object, "object");
    delete record;
    return MSGLIB_C_OK;
}

int MSGLIB_C_CALL msglib_c_copy(msglib_c_object *source, msglib_c_object **copy) {
    if (copy) *copy = nullptr;
    return OnObject("msglib_c_copy", source, [&] {
        if (!copy) return NoInput(source, "msglib_c_copy", "place for the copy");
        std::unique_ptr<CMsgBase> clone(MsgClone(*source->object));
        if (!clone) return Fail(source, MSGLIB_C_OUT_OF_MEMORY, kOutOfMemoryText);
        return NewHandle("msglib_c_copy", source, std::move(clone), *source->info, copy);
    });
}

int MSGLIB_C_CALL msglib_c_equal(msglib_c_object *a, msglib_c_object *b, int *equal) {
    return OnObject("msglib_c_equal", a, [&] {
        if (const int code = ResolveOther(a, "msglib_c_equal", b, "second object")) return code;
        if (!equal) return NoInput(a, "msglib_c_equal", "place for the result");
        *equal = MsgEqual(*a->object, *b->object) ? 1 : 0;
        return MSGLIB_C_OK;
    });
}

int MSGLIB_C_CALL msglib_c_clear(msglib_c_object *object) {
    return OnObject("msglib_c_clear", object, [&] {
        object->object.reset(object->info->create());
        return MSGLIB_C_OK;
    });
}

int MSGLIB_C_CALL msglib_c_class_of(msglib_c_object *object, int *class_number) {
    return OnObject("msglib_c_class_of", object, [&] {
        if (!class_number) return NoInput(object, "msglib_c_class_of", "place for the number");
        *class_number = object->info->number;
        return MSGLIB_C_OK;
    });
}

int MSGLIB_C_CALL msglib_c_get_int(msglib_c_object *object, const char *path, int *value) {
    return GetValue<CInt>("msglib_c_get_int", object, path, value, "integer");
}
int MSGLIB_C_CALL msglib_c_set_int(msglib_c_object *object, const char *path, int value) {
    return SetValue<CInt>("msglib_c_set_int", object, path, value, "integer");
}
int MSGLIB_C_CALL msglib_c_get_double(msglib_c_object *object, const char *path, double *value) {
    return GetValue<CDbl>("msglib_c_get_double", object, path, value, "double");
}
int MSGLIB_C_CALL msglib_c_set_double(msglib_c_object *object, const char *path, double value) {
    return SetValue<CDbl>("msglib_c_set_double", object, path, value, "double");
}
int MSGLIB_C_CALL msglib_c_get_bool(msglib_c_object *object, const char *path, int *value) {
    return GetValue<CBool>("msglib_c_get_bool", object, path, value, "boolean");
}
int MSGLIB_C_CALL msglib_c_set_bool(msglib_c_object *object, const char *path, int value) {
    return SetValue<CBool>("msglib_c_set_bool", object, path, value != 0, "boolean");
}
int MSGLIB_C_CALL msglib_c_get_string(msglib_c_object *object, const char *path, char *buffer, int size, int *length) {
    return GetText<CString>("msglib_c_get_string", object, path, buffer, size, length, "string");
}
int MSGLIB_C_CALL msglib_c_set_string(msglib_c_object *object, const char *path, const char *text) {
    return SetText<CString>("msglib_c_set_string", object, path, text, "string");
}
int MSGLIB_C_CALL msglib_c_get_date(msglib_c_object *object, const char *path, char *buffer, int size, int *length) {
    return GetText<CDate>("msglib_c_get_date", object, path, buffer, size, length, "date");
}
int MSGLIB_C_CALL msglib_c_set_date(msglib_c_object *object, const char *path, const char *text) {
    return SetText<CDate>("msglib_c_set_date", object, path, text, "date");
}

int MSGLIB_C_CALL msglib_c_is_set(msglib_c_object *object, const char *path, int *is_set) {
    const char *function = "msglib_c_is_set";
    return OnObject(function, object, [&] {
        if (!is_set) return NoInput(object, function, "place for the result");
        return AtPath(function, object, path, [&](auto &member, const Target &target) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(member)>, CMsgBase>)
                *is_set = MsgHoldsValue(member, *target.memberClass);
            else
                *is_set = MsgHoldsValue(member);
            return MSGLIB_C_OK;
        });
    });
}

int MSGLIB_C_CALL msglib_c_unset(msglib_c_object *object, const char *path) {
    const char *function = "msglib_c_unset";
    return OnObject(function, object, [&] {
        return AtPath(function, object, path, [&](auto &member, const Target &target) {
            using T = std::remove_cvref_t<decltype(member)>;
            if constexpr (std::is_same_v<T, CMsgBase>) {
                const std::unique_ptr<CMsgBase> fresh(target.memberClass->create());
                return CopyInto(object, member, *fresh, *target.memberClass);
            } else if constexpr (std::is_same_v<T, CMsgPtrArray>) {
                member.RemoveAll();
            } else if constexpr (std::is_same_v<T, CString>) {
                member = CString();
            } else if constexpr (std::is_same_v<T, CIntArray> || std::is_same_v<T, CDblArray>) {
                T empty;
                member.Swap(empty);
            } else {
                member.Clear();
            }
            return MSGLIB_C_OK;
        });
    });
}

int MSGLIB_C_CALL msglib_c_get_ints(msglib_c_object *object, const char *path, int *values, int capacity, int *count) {
    return GetList("msglib_c_get_ints", object, path, values, capacity, count, "integers");
}
int MSGLIB_C_CALL msglib_c_set_ints(msglib_c_object *object, const char *path, const int *values, int count) {
    return SetList("msglib_c_set_ints", object, path, values, count, "integers");
}
int MSGLIB_C_CALL msglib_c_append_int(msglib_c_object *object, const char *path, int value) {
    return AppendValue("msglib_c_append_int", object, path, value, "integers");
}
int MSGLIB_C_CALL msglib_c_get_doubles(msglib_c_object *object, const char *path, double *values, int capacity,
                                       int *count) {
    return GetList("msglib_c_get_doubles", object, path, values, capacity, count, "doubles");
}
int MSGLIB_C_CALL msglib_c_set_doubles(msglib_c_object *object, const char *path, const double *values, int count) {
    return SetList("msglib_c_set_doubles", object, path, values, count, "doubles");
}
int MSGLIB_C_CALL msglib_c_append_double(msglib_c_object *object, const char *path, double value) {
    return AppendValue("msglib_c_append_double", object, path, value, "doubles");
}

int MSGLIB_C_CALL msglib_c_count(msglib_c_object *object, const char *path, int *count) {
    const char *function = "msglib_c_count";
    return OnObject(function, object, [&] {
        if (!count) return NoInput(object, function, "place for the count");
        return AtPath(function, object, path, [&](auto &member, const Target &target) -> int {
            using T = std::remove_cvref_t<decltype(member)>;
            if constexpr (std::is_same_v<T, CIntArray> || std::is_same_v<T, CDblArray>) {
                *count = member.GetSize();
                return MSGLIB_C_OK;
            } else if constexpr (std::is_same_v<T, CMsgPtrArray>) {
                *count = MsgCatalogAccess::Count(member);
                return MSGLIB_C_OK;
            } else {
                return target.WrongKind("a list");
            }
        });
    });
}

int MSGLIB_C_CALL msglib_c_resize(msglib_c_object *object, const char *path, int count) {
    const char *function = "msglib_c_resize";
    return OnObject(function, object, [&] {
        if (count < 0) return FailF(object, MSGLIB_C_BAD_ARGUMENT, "%s: a negative count (%d)", function, count);
        return AtPath(function, object, path, [&](auto &member, const Target &target) -> int {
            using T = std::remove_cvref_t<decltype(member)>;
            if constexpr (std::is_same_v<T, CIntArray> || std::is_same_v<T, CDblArray>)
                return Resize(member, count);
            else if constexpr (std::is_same_v<T, CMsgPtrArray>)
                return Resize(object, member, count, *target.memberClass);
            else
                return target.WrongKind("a list");
        });
    });
}

int MSGLIB_C_CALL msglib_c_append_message(msglib_c_object *object, const char *path, msglib_c_object *element) {
    const char *function = "msglib_c_append_message";
    return OnObject(function, object, [&] {
        return AtPathOf<CMsgPtrArray>(
            function, object, path, "messages", [&](CMsgPtrArray &list, const Target &target) {
                const MsgClassInfo &info = *target.memberClass;
                if (element)
                    if (const int code = ResolveOther(object, function, element, "element")) return code;
                if (element && !SameClass(*element->info, info))
                    return WrongClass(function, object, path, info, *element->info);
                const int before = MsgCatalogAccess::Count(list);
                if (list.Grow() < 0) return Fail(object, MSGLIB_C_OUT_OF_MEMORY, kOutOfMemoryText);
                if (!element) return MSGLIB_C_OK;
                const int result = CopyInto(object, *MsgCatalogAccess::Elements(list)[before], *element->object, info);
                if (result < 0) MsgCatalogAccess::Truncate(list, before);
                return result;
            });
    });
}

int MSGLIB_C_CALL msglib_c_get_message(msglib_c_object *object, const char *path, msglib_c_object *target) {
    const char *function = "msglib_c_get_message";
    return OnObject(function, object, [&] {
        if (const int code = ResolveOther(object, function, target, "target object")) return code;
        return AtPathOf<CMsgBase>(function, object, path, "message", [&](CMsgBase &member, const Target &at) {
            const MsgClassInfo &info = *at.memberClass;
            if (!SameClass(*target->info, info)) return WrongClass(function, object, path, info, *target->info);
            return CopyInto(object, *target->object, member, info);
        });
    });
}

int MSGLIB_C_CALL msglib_c_set_message(msglib_c_object *object, const char *path, msglib_c_object *source) {
    const char *function = "msglib_c_set_message";
    return OnObject(function, object, [&] {
        if (const int code = ResolveOther(object, function, source, "source object")) return code;
        return AtPathOf<CMsgBase>(function, object, path, "message", [&](CMsgBase &member, const Target &at) {
            const MsgClassInfo &info = *at.memberClass;
            if (!SameClass(*source->info, info)) return WrongClass(function, object, path, info, *source->info);
            return CopyInto(object, member, *source->object, info);
        });
    });
}

int MSGLIB_C_CALL msglib_c_to_json(msglib_c_object *object, int flags, char *buffer, int size, int *length) {
    const char *function = "msglib_c_to_json";
    return OnObject(function, object, [&] {
        if (flags & ~MSGLIB_C_JSON_PRETTY)
            return FailF(object, MSGLIB_C_BAD_ARGUMENT, "%s: unknown flags (%d)", function, flags);
        CStream json;
        const char *error = "";
        const int result = capi::JsonWrite(*object->object, (flags & MSGLIB_C_JSON_PRETTY) != 0, json, &error);
        if (result < 0) return Fail(object, result, error);
        return PutText(object, function, json.GetData(), static_cast<std::size_t>(json.GetSize()), buffer, size,
                       length);
    });
}

int MSGLIB_C_CALL msglib_c_from_json(msglib_c_object *object, const char *text, int size, int flags) {
    const char *function = "msglib_c_from_json";
    return OnObject(function, object, [&] {
        if (flags & ~MSGLIB_C_JSON_SKIP_UNKNOWN)
            return FailF(object, MSGLIB_C_BAD_ARGUMENT, "%s: unknown flags (%d)", function, flags);
        if (!text) return NoInput(object, function, "document");
        if (size == -1) {
            const std::size_t length = std::strlen(text);
            if (length >= INT_MAX) return Fail(object, MSGLIB_C_OUT_OF_MEMORY, kOutOfMemoryText);
            size = static_cast<int>(length);
        }
        if (size < 0) return FailF(object, MSGLIB_C_NO_INPUT, "%s: a negative size (%d)", function, size);
        const char *error = "";
        const int result =
            capi::JsonRead(*object->object, text, size, (flags & MSGLIB_C_JSON_SKIP_UNKNOWN) != 0, &error);
        if (result < 0) return Fail(object, result, error);
        return MSGLIB_C_OK;
    });
}

int MSGLIB_C_CALL msglib_c_dump(msglib_c_object *object, char *buffer, int size, int *length) {
    return OnObject("msglib_c_dump", object, [&] {
        CStream text;
        object->object->Dump(&text);
        long long feeds = 0;
        for (const char *c = text.GetData(), *end = c + text.GetSize(); c != end; ++c) feeds += *c == '\n';
        if (feeds != DumpLineFeeds(*object->object, *object->info))
            return Fail(object, MSGLIB_C_OUT_OF_MEMORY, kOutOfMemoryText);
        return PutText(object, "msglib_c_dump", text.GetData(), static_cast<std::size_t>(text.GetSize()), buffer, size,
                       length);
    });
}

int MSGLIB_C_CALL msglib_c_to_msg(msglib_c_object *object, msglib_c_msg **msg) {
    if (msg) *msg = nullptr;
    return OnObject("msglib_c_to_msg", object, [&] {
        if (!msg) return NoInput(object, "msglib_c_to_msg", "place for the message");
        // ToMsg fails only for want of memory (its texts name the call
        // library's step where it ran out).
        std::unique_ptr<CMsg> made(object->object->ToMsg());
        if (!made || !MessageTable::Add(made.get())) return Fail(object, MSGLIB_C_OUT_OF_MEMORY, kOutOfMemoryText);
        *msg = reinterpret_cast<msglib_c_msg *>(made.release());
        return MSGLIB_C_OK;
    });
}

int MSGLIB_C_CALL msglib_c_load(msglib_c_object *object, msglib_c_msg *msg) {
    const char *function = "msglib_c_load";
    return OnObject(function, object, [&] {
        if (!msg) return NoInput(object, function, "generic message");
        // A generic message may also be a C++ program's own CMsg, which the
        // table of msglib_c_to_msg's does not hold; an object's handle is
        // told by its low bit.
        if (reinterpret_cast<std::uintptr_t>(msg) & 1)
            return FailF(object, MSGLIB_C_MISUSE, "%s: the generic message is an object's handle", function);
        // Loaded into a copy, which replaces the object only once the whole
        // message is in: a failure leaves the object as it was. A copy, not a
        // new object: Load reads the message on top of what the object holds,
        // and a list or sub-message that the message lacks keeps its contents.
        std::unique_ptr<CMsgBase> loaded(MsgClone(*object->object));
        if (!loaded) return Fail(object, MSGLIB_C_OUT_OF_MEMORY, kOutOfMemoryText);
        const int result = loaded->Load(reinterpret_cast<CMsg *>(msg));
        if (result < 0) {
            const int code = LoadCode(result);
            if (code == MSGLIB_C_OUT_OF_MEMORY) return Fail(object, code, kOutOfMemoryText);
            return Fail(object, code, loaded->GetLastError().ToStr());
        }
        object->object = std::move(loaded);
        return MSGLIB_C_OK;
    });
}

int MSGLIB_C_CALL msglib_c_msg_free(msglib_c_msg *msg) {
    if (!msg) return MSGLIB_C_OK;
    if (!MessageTable::Remove(reinterpret_cast<CMsg *>(msg)))
        return FailF(nullptr, MSGLIB_C_MISUSE,
                     "msglib_c_msg_free: no generic message of msglib_c_to_msg's that is not freed already");
    delete reinterpret_cast<CMsg *>(msg);
    return MSGLIB_C_OK;
}

int MSGLIB_C_CALL msglib_c_class_count(int *count) {
    if (!count) return NoInput(nullptr, "msglib_c_class_count", "place for the count");
    *count = MsgClassCount();
    return MSGLIB_C_OK;
}

int MSGLIB_C_CALL msglib_c_class_at(int index, int *class_number) {
    if (!class_number) return NoInput(nullptr, "msglib_c_class_at", "place for the number");
    const MsgClassInfo *info = MsgClassAt(index);
    if (!info)
        return FailF(nullptr, MSGLIB_C_INDEX_OUT_OF_RANGE, "msglib_c_class_at: index %d out of range (0 <= index < %d)",
                     index, MsgClassCount());
    *class_number = info->number;
    return MSGLIB_C_OK;
}

int MSGLIB_C_CALL msglib_c_class_by_name(const char *class_name, int *class_number) {
    if (!class_name) return NoInput(nullptr, "msglib_c_class_by_name", "class name");
    if (!class_number) return NoInput(nullptr, "msglib_c_class_by_name", "place for the number");
    const MsgClassInfo *info = MsgFindClass(class_name);
    if (!info)
        return FailF(nullptr, MSGLIB_C_UNKNOWN_CLASS, "msglib_c_class_by_name: no class \"%.200s\" in the catalogue",
                     class_name);
    *class_number = info->number;
    return MSGLIB_C_OK;
}

int MSGLIB_C_CALL msglib_c_class_name(int class_number, char *buffer, int size, int *length) {
    const MsgClassInfo *info = FindClass("msglib_c_class_name", class_number);
    if (!info) return MSGLIB_C_UNKNOWN_CLASS;
    return PutText(nullptr, "msglib_c_class_name", info->name, std::strlen(info->name), buffer, size, length);
}

int MSGLIB_C_CALL msglib_c_field_count(int class_number, int *count) {
    if (!count) return NoInput(nullptr, "msglib_c_field_count", "place for the count");
    const MsgClassInfo *info = FindClass("msglib_c_field_count", class_number);
    if (!info) return MSGLIB_C_UNKNOWN_CLASS;
    *count = info->fieldCount;
    return MSGLIB_C_OK;
}

namespace {

// The field at index of a class, or null with the failure stored.
const MsgClassInfo *FindField(const char *function, int classNumber, int index) noexcept {
    const MsgClassInfo *info = FindClass(function, classNumber);
    if (info && (index < 0 || index >= info->fieldCount)) {
        FailF(nullptr, MSGLIB_C_INDEX_OUT_OF_RANGE, "%s: %s has no field of index %d (0 <= index < %d)", function,
              info->name, index, info->fieldCount);
        return nullptr;
    }
    return info;
}

} // namespace

int MSGLIB_C_CALL msglib_c_field_label(int class_number, int index, char *buffer, int size, int *length) {
    const char *function = "msglib_c_field_label";
    const MsgClassInfo *info = FindField(function, class_number, index);
    if (!info) return MsgFindClass(class_number) ? MSGLIB_C_INDEX_OUT_OF_RANGE : MSGLIB_C_UNKNOWN_CLASS;
    const char *label = info->labels[index];
    return PutText(nullptr, function, label, std::strlen(label), buffer, size, length);
}

int MSGLIB_C_CALL msglib_c_field_info(int class_number, int index, int *tag, int *kind, int *member_class) {
    const char *function = "msglib_c_field_info";
    if (!tag || !kind || !member_class) return NoInput(nullptr, function, "place for a result");
    const MsgClassInfo *info = FindField(function, class_number, index);
    if (!info) return MsgFindClass(class_number) ? MSGLIB_C_INDEX_OUT_OF_RANGE : MSGLIB_C_UNKNOWN_CLASS;
    const MsgField &field = info->fields[index];
    *tag = field.tag;
    *kind = static_cast<int>(field.kind);
    *member_class = field.member ? field.member->number : 0;
    return MSGLIB_C_OK;
}

int MSGLIB_C_CALL msglib_c_kind_name(int kind, char *buffer, int size, int *length) {
    if (kind < MSGLIB_C_KIND_INT || kind > MSGLIB_C_KIND_MESSAGES)
        return FailF(nullptr, MSGLIB_C_BAD_ARGUMENT, "msglib_c_kind_name: no kind %d", kind);
    const char *name = MsgKindName(static_cast<FieldKind>(kind));
    return PutText(nullptr, "msglib_c_kind_name", name, std::strlen(name), buffer, size, length);
}

int MSGLIB_C_CALL msglib_c_path_kind(int class_number, const char *path, int *kind, int *member_class) {
    const char *function = "msglib_c_path_kind";
    if (!kind || !member_class) return NoInput(nullptr, function, "place for a result");
    const MsgClassInfo *info = FindClass(function, class_number);
    if (!info) return MSGLIB_C_UNKNOWN_CLASS;
    MsgPathPlace place;
    MsgPathError error;
    const MsgPathStatus status = MsgFindPath(*info, path, &place, &error);
    if (status != MsgPathStatus::kOk) return FailF(nullptr, CodeOf(status), "%s: %s", function, error.text);
    *kind = place.index >= 0 ? MSGLIB_C_KIND_MESSAGE : static_cast<int>(place.field->kind);
    *member_class = place.field->member ? place.field->member->number : 0;
    return MSGLIB_C_OK;
}

} // extern "C"
