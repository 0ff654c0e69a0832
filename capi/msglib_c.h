/* The message class library from C, and from every language that calls C:
 * C#, VBA, Python's ctypes, Java. Plain C99; it compiles as C and as C++.
 *
 * Objects are opaque handles (msglib_c_object) of a class of the library's
 * catalogue, named as the library names them ("M_EqStd", or its number
 * 3540). Fields are reached by path, the labels that lead to them as the
 * library's failure texts name them:
 *     "mOptStd.dStrike"   "maUnderSpecB[1].dBasePrice"   "maUnderSpecB[1]"
 * A path steps past a sub-message, or past an element of a list of messages
 * ([index] from 0); it ends at a field of any kind or at such an element.
 *
 * The rules:
 * - Codes. Every function but msglib_c_version returns 0 or a negative
 *   code below (msglib_c_code_text gives each one's fixed text); its results
 *   go through pointer arguments, which are written only on success (except
 *   the lengths of MSGLIB_C_BUFFER_TOO_SMALL, and the place of a new handle
 *   or of msglib_c_to_msg's new generic message, which failure sets to
 *   NULL).
 * - Failure texts. A failure on an object stores its text in the object
 *   (msglib_c_error); every failure also stores it for the calling thread
 *   (msglib_c_last_error), which is where a failure without an object, such
 *   as an unknown class name or a null handle, can be read. Success leaves
 *   both texts as they were, and so do a size query (below) and the reading
 *   of the failure texts and of a code's text (msglib_c_last_error,
 *   msglib_c_error, msglib_c_code_text), whatever buffer they are given: a
 *   failure's code and texts can be read in any order. Nothing throws
 *   across this interface.
 * - Memory. The library never hands the caller memory to free. A text comes
 *   out into the caller's buffer (buffer, size in bytes): it is copied with
 *   a terminating zero, and *length (when length is not null) gets its
 *   length without the zero. A buffer too small for text and zero gives
 *   MSGLIB_C_BUFFER_TOO_SMALL, *length the length needed, and the buffer (if
 *   size > 0) the text's first size - 1 bytes and a zero: call again with
 *   length + 1 bytes. The same for lists (values, capacity, *count). A size
 *   query, size (or capacity) 0 with a null buffer or any other, writes
 *   nothing into the buffer and stores no failure text. Objects and generic
 *   messages are freed with msglib_c_free and msglib_c_msg_free.
 * - Copies. A sub-message or element goes in and comes out as a copy: no
 *   handle ever points into another object.
 * - Bad input. A null handle, a null or bad path, a field of another kind,
 *   an index out of range, a null or too small buffer: a code and a text,
 *   and the object does not change. Only a failure for want of memory may
 *   leave a copy into a sub-message half done.
 * - Misuse. A handle freed already (also freed twice), a value that was
 *   never a handle (such as a handle cut to 32 bits), an object's handle
 *   given as a generic message, or a generic message given as an object:
 *   MSGLIB_C_MISUSE, with a text that says which, found without reading the
 *   memory that the handle named. Handles of objects are not pointers; a
 *   generic message is a CMsg *, and one that is freed already is found out
 *   by msglib_c_msg_free only.
 * - Handles. A handle has a pointer's size: keep it in a pointer (C#'s
 *   IntPtr, ctypes' c_void_p in argtypes and results, VBA's LongPtr). On
 *   64-bit systems every handle has bits above the 32nd, so that one cut to
 *   32 bits names no object and fails at its first use. A table holds the
 *   live objects: at most 2^26 - 1,024 (67,107,840) at once on 64-bit
 *   systems, 2^20 - 1,024 (1,047,552) on 32-bit ones; past that,
 *   msglib_c_new, msglib_c_new_number and msglib_c_copy give
 *   MSGLIB_C_OUT_OF_MEMORY with a text that says that the table is full. The
 *   table grows with the objects that live at once, 4,096 slots at a time,
 *   and keeps its memory after frees. A freed handle's slot is used again
 *   only once 1,024 other objects have been freed since, also when the table
 *   is full, which is why it holds 1,024 objects fewer than it has slots. The
 *   freed handle is known as such until its slot has been used again 2^32 - 1
 *   times on 64-bit systems, but only 2,048 times on 32-bit ones: there,
 *   after 2,099,200 frees at the least (2,048 times 1,025), it may name a
 *   live object again, so the finding of misuse is a help, not a guarantee. A
 *   handle that one thread frees while another is inside a call on it is a
 *   use after free, as with any pointer: one handle, one thread at a time
 *   (Threads). A handle belongs to the load of the library that gave it.
 *   Unloading the library (dlclose, FreeLibrary, ctypes' _ctypes.dlclose)
 *   does not free the objects that still live, and a load after it starts a
 *   table of its own at the first slot, which knows nothing of the earlier
 *   load's handles: there one is not found out as misuse, and may name an
 *   object of the new load (a live M_OptStd's handle, a new M_EqStd). Free
 *   every object before unloading the library, and keep no handle past it.
 * - Texts are bytes, UTF-8 for JSON; a string or date field is a C text,
 *   which ends at its first zero byte.
 * - Threads. Different handles may be used from different threads at once;
 *   one handle is used by one thread at a time. The catalogue functions may
 *   be called from any thread.
 * - Calling convention. On 32-bit Windows every function is __stdcall and
 *   exported under its plain name (msglib_c_new, no @N), so that VBA's
 *   Declare, C#'s default P/Invoke and GetProcAddress reach it; elsewhere the
 *   platform's one convention applies. MSGLIB_C_CALL says which.
 */
#ifndef MSGLIB_C_H
#define MSGLIB_C_H

#if defined(_WIN32) && !defined(_WIN64)
#define MSGLIB_C_CALL __stdcall
#else
#define MSGLIB_C_CALL
#endif

#if defined(_WIN32)
#if defined(MSGLIB_C_BUILDING)
#define MSGLIB_C_API __declspec(dllexport)
#else
#define MSGLIB_C_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define MSGLIB_C_API __attribute__((visibility("default")))
#else
#define MSGLIB_C_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface: major * 10000 + minor * 100 + patch. It is
 * written here only: the build reads it from this line for the library
 * file's version (libmsglib_c.so.MAJOR) and the DLL's version resource.
 * The rule for changing it, in the release that changes the interface:
 * - a mend that no caller can see in the header adds 1 to patch;
 * - a new function, code, flag or kind adds 1 to minor, patch back to 0;
 * - anything else that a caller's built program relies on (a function
 *   removed, its arguments or its meaning changed, a code's or a flag's
 *   number changed) adds 1 to major, minor and patch back to 0.
 * A program built against major M runs with every later M.x.y. */
#define MSGLIB_C_VERSION 10102

/* The codes. Those of the library and its JSON add-on keep their numbers. */
#define MSGLIB_C_OK 0
#define MSGLIB_C_BAD_ARGUMENT (-4) /* a negative count, an unknown kind or flag */
#define MSGLIB_C_OUT_OF_MEMORY (-11)
#define MSGLIB_C_NO_INPUT (-12)           /* a null pointer argument, or a negative size */
#define MSGLIB_C_INDEX_OUT_OF_RANGE (-27) /* an index in a path or of the catalogue */
#define MSGLIB_C_WRONG_MESSAGE (-28)      /* an object of another class; Load of another message number */
#define MSGLIB_C_BAD_JSON (-40)           /* not JSON, or not a document of the class */
#define MSGLIB_C_NOT_UTF8 (-41)           /* writing JSON: a text that is not UTF-8 */
#define MSGLIB_C_UNKNOWN_CLASS (-42)      /* a class name or number that the catalogue does not hold */
#define MSGLIB_C_JSON_TOO_LARGE (-43)     /* writing JSON: a document larger than a stream holds */
#define MSGLIB_C_BAD_PATH (-60)           /* not a path: "mOptStd..x", "", "maX[1" */
#define MSGLIB_C_UNKNOWN_FIELD (-61)      /* no field of that label in the class */
#define MSGLIB_C_WRONG_KIND (-62)         /* a field of another kind than the call's */
#define MSGLIB_C_NULL_HANDLE (-63)
#define MSGLIB_C_BUFFER_TOO_SMALL (-64)
#define MSGLIB_C_MISUSE (-65)         /* a handle freed already, no handle, or of the other kind (see Misuse) */
#define MSGLIB_C_INTERNAL_ERROR (-66) /* an unexpected failure inside the library */

/* The kinds of field, as msglib_c_field_info gives them. */
#define MSGLIB_C_KIND_INT 0      /* "integer"  msglib_c_get_int / set_int */
#define MSGLIB_C_KIND_DOUBLE 1   /* "double"   msglib_c_get_double / set_double */
#define MSGLIB_C_KIND_STRING 2   /* "string"   msglib_c_get_string / set_string */
#define MSGLIB_C_KIND_DATE 3     /* "date"     msglib_c_get_date / set_date */
#define MSGLIB_C_KIND_BOOL 4     /* "boolean"  msglib_c_get_bool / set_bool */
#define MSGLIB_C_KIND_INTS 5     /* "integers" msglib_c_get_ints / set_ints / append_int */
#define MSGLIB_C_KIND_DOUBLES 6  /* "doubles"  msglib_c_get_doubles / set_doubles / append_double */
#define MSGLIB_C_KIND_MESSAGE 7  /* "message"  msglib_c_get_message / set_message */
#define MSGLIB_C_KIND_MESSAGES 8 /* "messages" msglib_c_append_message; elements by path */

/* Flags of the JSON functions: to_json's MSGLIB_C_JSON_PRETTY, two spaces of
 * indentation a level; from_json's MSGLIB_C_JSON_SKIP_UNKNOWN, keys that are
 * no field passed over with their whole values (a reply of a newer
 * dictionary reads), everything else as strict as without it. */
#define MSGLIB_C_JSON_PRETTY 1
#define MSGLIB_C_JSON_SKIP_UNKNOWN 2

typedef struct msglib_c_object msglib_c_object;
/* The call library's generic message, a CMsg* to a C++ program that links
 * the call library: cast it, send it, or load a reply through it. */
typedef struct msglib_c_msg msglib_c_msg;

MSGLIB_C_API int MSGLIB_C_CALL msglib_c_version(void);

/* The fixed text of a code ("a null handle"), as the header's comments name
 * it, whatever failed; MSGLIB_C_BAD_ARGUMENT for a code the header does not
 * list. Neither that nor a too small buffer stores a failure text: the
 * failure's own stays to be read. */
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_code_text(int code, char *buffer, int size, int *length);

/* Failure texts: the calling thread's last, and an object's last. Reading
 * one does not change it; a too small buffer gives MSGLIB_C_BUFFER_TOO_SMALL
 * and stores no text. */
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_last_error(char *buffer, int size, int *length);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_error(msglib_c_object *object, char *buffer, int size, int *length);

/* Objects: a fresh object of a class, every field unset; free (a null
 * object is nothing to free); a new deep copy; whether two objects are of
 * one class and hold the same values; every field unset again; the class's
 * number. */
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_new(const char *class_name, msglib_c_object **object);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_new_number(int class_number, msglib_c_object **object);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_free(msglib_c_object *object);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_copy(msglib_c_object *source, msglib_c_object **copy);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_equal(msglib_c_object *a, msglib_c_object *b, int *equal);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_clear(msglib_c_object *object);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_class_of(msglib_c_object *object, int *class_number);

/* Values by path. A get reads the value whatever its set flag (0 for a field
 * never set; msglib_c_is_set tells); a set sets value and flag. A boolean is
 * 0 or 1 (a set takes any non-zero as 1). A string is set from a C text
 * ("" leaves it holding no value); a date from its text. */
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_get_int(msglib_c_object *object, const char *path, int *value);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_set_int(msglib_c_object *object, const char *path, int value);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_get_double(msglib_c_object *object, const char *path, double *value);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_set_double(msglib_c_object *object, const char *path, double value);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_get_bool(msglib_c_object *object, const char *path, int *value);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_set_bool(msglib_c_object *object, const char *path, int value);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_get_string(msglib_c_object *object, const char *path, char *buffer, int size,
                                                   int *length);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_set_string(msglib_c_object *object, const char *path, const char *text);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_get_date(msglib_c_object *object, const char *path, char *buffer, int size,
                                                 int *length);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_set_date(msglib_c_object *object, const char *path, const char *text);
/* Whether the field at path holds a value: a set flag, a string that is not
 * empty, a list that is not, a sub-message or element with a field that
 * does. Unset makes it hold none: flags cleared, texts and lists emptied, a
 * sub-message or element as a fresh one. Any kind. */
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_is_set(msglib_c_object *object, const char *path, int *is_set);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_unset(msglib_c_object *object, const char *path);

/* Lists of integers and doubles: all values out (values, capacity: see
 * Memory), all values in (count values, none for 0), one appended. */
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_get_ints(msglib_c_object *object, const char *path, int *values, int capacity,
                                                 int *count);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_set_ints(msglib_c_object *object, const char *path, const int *values,
                                                 int count);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_append_int(msglib_c_object *object, const char *path, int value);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_get_doubles(msglib_c_object *object, const char *path, double *values,
                                                    int capacity, int *count);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_set_doubles(msglib_c_object *object, const char *path, const double *values,
                                                    int count);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_append_double(msglib_c_object *object, const char *path, double value);
/* Any list (integers, doubles, messages): its count, and a new count, which
 * keeps the first values or elements and adds zeros or fresh elements. */
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_count(msglib_c_object *object, const char *path, int *count);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_resize(msglib_c_object *object, const char *path, int count);
/* A list of messages: a copy of element (of the list's element class)
 * appended, or a fresh element when element is null. */
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_append_message(msglib_c_object *object, const char *path,
                                                       msglib_c_object *element);

/* A sub-message or an element (path "mOptStd", "maUnderSpecB[1]") as a
 * whole: copied out into target, or in from source, which are objects of
 * its class. */
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_get_message(msglib_c_object *object, const char *path, msglib_c_object *target);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_set_message(msglib_c_object *object, const char *path, msglib_c_object *source);

/* JSON, with the mapping, strictness and failure texts of the library's
 * MsgToJson and MsgFromJson: one object out (flags 0 or
 * MSGLIB_C_JSON_PRETTY), or one document in of size bytes (-1: up to its
 * zero byte; flags 0 or MSGLIB_C_JSON_SKIP_UNKNOWN), which on failure
 * leaves every field as it was. The Dump text. */
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_to_json(msglib_c_object *object, int flags, char *buffer, int size,
                                                int *length);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_from_json(msglib_c_object *object, const char *text, int size, int flags);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_dump(msglib_c_object *object, char *buffer, int size, int *length);

/* The generic message: a new one from the object (ToMsg; *msg is NULL when
 * that fails), freed with msglib_c_msg_free (a null one is nothing to free);
 * the object loaded from one (Load, with its codes and texts, on top of what
 * it holds: a list or sub-message that the message lacks keeps its
 * contents): wholly, or on failure not at all. */
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_to_msg(msglib_c_object *object, msglib_c_msg **msg);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_load(msglib_c_object *object, msglib_c_msg *msg);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_msg_free(msglib_c_msg *msg);

/* The catalogue. Classes are known by number; index runs from 0 to count - 1
 * in the order of the names, and for the fields of a class in declaration
 * order. member_class is the class of a sub-message or of a list's elements,
 * 0 for the other kinds. A kind's name is the dictionary's word ("double").
 * The kind of the field at a path, and its member class, for a class. */
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_class_count(int *count);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_class_at(int index, int *class_number);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_class_by_name(const char *class_name, int *class_number);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_class_name(int class_number, char *buffer, int size, int *length);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_field_count(int class_number, int *count);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_field_label(int class_number, int index, char *buffer, int size, int *length);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_field_info(int class_number, int index, int *tag, int *kind, int *member_class);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_kind_name(int kind, char *buffer, int size, int *length);
MSGLIB_C_API int MSGLIB_C_CALL msglib_c_path_kind(int class_number, const char *path, int *kind, int *member_class);

#ifdef __cplusplus
}
#endif

#endif
