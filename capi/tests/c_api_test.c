/* The C interface from C: every function of msglib_c.h, and each of its
 * failures with its code and text. Plain C99, linked by the C compiler.
 *
 * Built with MSGLIB_C_TEST_BY_NAME (Windows), it calls every function
 * through a __stdcall pointer that GetProcAddress found under the plain name,
 * as VBA's Declare does (msglib_c_by_name.h, which the build writes from the
 * header). It prints each failed check and a closing line "N passed, M
 * failed", and exits with 1 on any failure. */
#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "msglib_c.h"

#ifdef MSGLIB_C_TEST_BY_NAME
#include "msglib_c_by_name.h"
#endif

/* Count of checks that held, summed over every test function; main prints it beside failed and
   returns 1 when failed is not zero. */
static int passed;
static int failed;

/* Records one check: a true ok adds one to passed, a false one adds one to failed and prints the
   source line and the stringized condition, so a run goes on past a failure and reports every
   failed check before the closing line. */
static void check(int ok, const char *what, int line) {
    if (ok) {
        ++passed;
        return;
    }
    ++failed;
    printf("c_api_test.c:%d: check failed: %s\n", line, what);
}
/* The condition becomes 0 or 1 and its own source text, so the printed line names the expression
   that failed, for example "check failed: number == 3540", with the line of the CHECK itself. */
#define CHECK(condition) check((condition) != 0, #condition, __LINE__)

/* The calling thread's last failure text. */
static const char *last_error(void) {
    /* Static so that the returned pointer stays valid after the function returns; the next call
       overwrites it, so a caller that needs the text after another last_error call must copy it
       first. */
    static char text[2048];
    int length = -1;
    /* When the call fails, for example because the text does not fit in 2048 bytes, a fixed marker
       comes back instead; no expected text equals it, so the comparing check fails rather than
       reading a partial buffer. */
    if (msglib_c_last_error(text, (int)sizeof text, &length) != MSGLIB_C_OK) return "(msglib_c_last_error failed)";
    return text;
}

/* Reads the failure text stored on one object rather than the thread's; msglib_c_error takes a
   NULL length pointer here, and an object that has never failed yields the empty text
   (test_error_texts). */
static const char *object_error(msglib_c_object *object) {
    static char text[2048];
    if (msglib_c_error(object, text, (int)sizeof text, NULL) != MSGLIB_C_OK) return "(msglib_c_error failed)";
    return text;
}

/* A call's code, and the thread's text after it. */
static void check_code(int code, int expected, const char *text, const char *call, int line) {
    /* The code is compared first and the text only when the code matches, so each call adds
       exactly one to passed or to failed, never to both. */
    if (code != expected) {
        ++failed;
        printf("c_api_test.c:%d: %s returned %d, not %d (%s)\n", line, call, code, expected, last_error());
    } else if (text && strcmp(last_error(), text) != 0) {
        ++failed;
        printf("c_api_test.c:%d: %s: the text is\n    %s\nnot\n    %s\n", line, call, last_error(), text);
    } else {
        ++passed;
    }
}
/* CHECK_OK passes no text: a successful call is judged by its code alone, since success leaves the
   thread's failure text as it was (test_error_texts) and comparing it would test nothing. */
#define CHECK_OK(call) check_code((call), MSGLIB_C_OK, NULL, #call, __LINE__)
#define CHECK_FAILS(call, code, text) check_code((call), (code), (text), #call, __LINE__)

/* Compares two zero-terminated texts; on a mismatch it prints both, the actual one under the
   stringized expression that produced it. */
static void check_text(const char *actual, const char *expected, const char *what, int line) {
    if (strcmp(actual, expected) == 0) {
        ++passed;
        return;
    }
    ++failed;
    printf("c_api_test.c:%d: %s is\n    %s\nnot\n    %s\n", line, what, actual, expected);
}
#define CHECK_TEXT(actual, expected) check_text((actual), (expected), #actual, __LINE__)

/* Makes an object or ends the whole run with status 1, since every test that uses the object would
   otherwise go on with a NULL handle and report a cascade of unrelated failures. */
static msglib_c_object *new_object(const char *class_name) {
    msglib_c_object *object = NULL;
    if (msglib_c_new(class_name, &object) != MSGLIB_C_OK) {
        printf("cannot make a %s: %s\n", class_name, last_error());
        exit(1);
    }
    return object;
}

/* Compact JSON (flags 0) in a 64 KiB static buffer that each call rewrites, so one result must be
   used before the next json_of; a failing call, such as on a text that is not UTF-8, gives "(no
   JSON)", which no expected document equals. */
static const char *json_of(msglib_c_object *object) {
    static char text[65536];
    if (msglib_c_to_json(object, 0, text, (int)sizeof text, NULL) != MSGLIB_C_OK) return "(no JSON)";
    return text;
}

/* Gives 1 or 0 as msglib_c_equal reports it, and -1 when the call itself fails, so that both
   CHECK(equal(...) == 1) and CHECK(equal(...) == 0) count a failing call as a failed check. */
static int equal(msglib_c_object *a, msglib_c_object *b) {
    int same = -1;
    if (msglib_c_equal(a, b, &same) != MSGLIB_C_OK) return -1;
    return same;
}

/* The request that the JSON checks pin. */
static void fill_request(msglib_c_object *request) {
    /* The two values for daCorrCoeff; kRequestJson shows 1.0 written as 1 and 0.3 as 0.3. */
    double correlations[2] = {1.0, 0.3};
    CHECK_OK(msglib_c_set_string(request, "mOptStd.sOptRight", "CALL"));
    CHECK_OK(msglib_c_set_double(request, "mOptStd.dStrike", 100.5));
    CHECK_OK(msglib_c_set_bool(request, "mSensitivityB.bZorGreeksCalcYN", 1));
    /* Resizing to 2 and then setting only element 1 leaves element 0 fresh, which kRequestJson
       shows as {}: an element stays in its list with nothing set. */
    CHECK_OK(msglib_c_resize(request, "maUnderSpecB", 2));
    CHECK_OK(msglib_c_set_double(request, "maUnderSpecB[1].dBasePrice", 101.5));
    /* A NULL element appends a fresh element, index 0 of the new list, whose daCorrCoeff the next
       line fills with the two values above. */
    CHECK_OK(msglib_c_append_message(request, "maUnderData", NULL));
    CHECK_OK(msglib_c_set_doubles(request, "maUnderData[0].daCorrCoeff", correlations, 2));
    CHECK_OK(msglib_c_set_int(request, "mDcntCrv.mZorRateCrvB.iRateCrvId", 7));
    /* A date goes in as a text through msglib_c_set_date and comes back in the JSON as the same
       string, "20271215". */
    CHECK_OK(msglib_c_set_date(request, "mOptSched.nEndDate", "20271215"));
}

/* The compact JSON of a request that fill_request filled, its fields in the order shown;
   test_objects, test_json, test_bad_paths, test_generic_messages and test_misuse compare against
   it, so a change to fill_request needs this text changed with it. */
static const char kRequestJson[] =
    "{\"mOptStd\":{\"sOptRight\":\"CALL\",\"dStrike\":100.5},\"mSensitivityB\":{\"bZorGreeksCalcYN\":true},"
    "\"maUnderSpecB\":[{},{\"dBasePrice\":101.5}],\"maUnderData\":[{\"daCorrCoeff\":[1,0.3]}],"
    "\"mDcntCrv\":{\"mZorRateCrvB\":{\"iRateCrvId\":7}},\"mOptSched\":{\"nEndDate\":\"20271215\"}}";

/* The library's number must equal the header's MSGLIB_C_VERSION, so a test built against one
   header and run against a library built from another fails here. */
static void test_version(void) { CHECK(msglib_c_version() == MSGLIB_C_VERSION); }

/* A failure sets a new handle's place to NULL, whatever it held. */
static msglib_c_object *not_null(void) {
    /* The address of a static byte: never NULL and never a value the library gave out, so a call
       that leaves the place untouched is told apart from one that writes NULL into it. */
    static char byte;
    return (msglib_c_object *)(void *)&byte;
}
/* Seeds place with a non-null value, runs the failing call, then checks that the call wrote NULL
   into place; the do-while(0) makes the three statements a single statement, so the macro works
   after an unbraced if. */
#define CHECK_FAILS_NULLED(place, call, code, text)                                                                    \
    do {                                                                                                               \
        place = not_null();                                                                                            \
        CHECK_FAILS(call, code, text);                                                                                 \
        CHECK(place == NULL);                                                                                          \
    } while (0)

static void test_objects(void) {
    msglib_c_object *request = NULL, *by_number = NULL, *copy = NULL, *other = NULL, *none = NULL;
    int number = 0, same = -1;
    /* The same class made by name and by its number, 3540, must give equal fresh objects, and
       class_of must report that number for both. */
    CHECK_OK(msglib_c_new("M_EqStd", &request));
    CHECK_OK(msglib_c_class_of(request, &number));
    CHECK(number == 3540);
    CHECK_OK(msglib_c_new_number(3540, &by_number));
    CHECK_OK(msglib_c_class_of(by_number, &number));
    CHECK(number == 3540);
    CHECK(equal(request, by_number) == 1);

    fill_request(request);
    /* fill_request changed request only, so the still fresh by_number now differs from it. */
    CHECK(equal(request, by_number) == 0);
    CHECK_OK(msglib_c_copy(request, &copy));
    CHECK(equal(request, copy) == 1);
    CHECK_TEXT(json_of(copy), kRequestJson);
    /* The copy is deep: a change to it leaves the original as it was. */
    CHECK_OK(msglib_c_set_double(copy, "maUnderSpecB[1].dBasePrice", 7.0));
    /* After the change to the copy the two differ, and the original's JSON is still kRequestJson,
       which shows that the copy holds its own elements rather than sharing them. */
    CHECK(equal(request, copy) == 0);
    CHECK_TEXT(json_of(request), kRequestJson);
    /* Clearing returns the copy to a fresh object: it equals by_number, which was never filled,
       and its JSON is {}. */
    CHECK_OK(msglib_c_clear(copy));
    CHECK(equal(copy, by_number) == 1);
    CHECK_TEXT(json_of(copy), "{}");

    /* Objects of two classes are not equal, and are no failure. */
    CHECK_OK(msglib_c_new("M_OptStd", &other));
    /* Objects of two classes compare as unequal with MSGLIB_C_OK and same set to 0; a class
       mismatch is no failure code here. */
    CHECK_OK(msglib_c_equal(request, other, &same));
    CHECK(same == 0);

    /* Each failing constructor must also write NULL into the handle's place, checked from a
       non-null start by CHECK_FAILS_NULLED. */
    CHECK_FAILS_NULLED(none, msglib_c_new("M_Nothing", &none), MSGLIB_C_UNKNOWN_CLASS,
                       "msglib_c_new: no class \"M_Nothing\" in the catalogue");
    CHECK_FAILS_NULLED(none, msglib_c_new(NULL, &none), MSGLIB_C_NO_INPUT,
                       "msglib_c_new: no class name given (a null pointer)");
    /* With no place for the handle there is nothing to set to NULL, so plain CHECK_FAILS is used
       and only code and text are checked. */
    CHECK_FAILS(msglib_c_new("M_EqStd", NULL), MSGLIB_C_NO_INPUT,
                "msglib_c_new: no place for the object given (a null pointer)");
    /* Numbers 0 and 10002 both lie outside the catalogue: an unknown number is UNKNOWN_CLASS, with
       the number quoted in the text. */
    CHECK_FAILS_NULLED(none, msglib_c_new_number(0, &none), MSGLIB_C_UNKNOWN_CLASS,
                       "msglib_c_new_number: no class of number 0 in the catalogue");
    CHECK_FAILS_NULLED(none, msglib_c_new_number(10002, &none), MSGLIB_C_UNKNOWN_CLASS,
                       "msglib_c_new_number: no class of number 10002 in the catalogue");
    CHECK_FAILS(msglib_c_new_number(3540, NULL), MSGLIB_C_NO_INPUT,
                "msglib_c_new_number: no place for the object given (a null pointer)");
    /* A NULL source handle is NULL_HANDLE, while a NULL place for the result in the next call is
       NO_INPUT: the two codes tell a missing object from a missing pointer argument. */
    CHECK_FAILS_NULLED(none, msglib_c_copy(NULL, &none), MSGLIB_C_NULL_HANDLE,
                       "msglib_c_copy: no object (a null handle)");
    CHECK_FAILS(msglib_c_copy(request, NULL), MSGLIB_C_NO_INPUT,
                "msglib_c_copy: no place for the copy given (a null pointer)");
    /* The text names which argument was NULL: "no object" for the first, "no second object" for
       the second. */
    CHECK_FAILS(msglib_c_equal(NULL, request, &same), MSGLIB_C_NULL_HANDLE,
                "msglib_c_equal: no object (a null handle)");
    CHECK_FAILS(msglib_c_equal(request, NULL, &same), MSGLIB_C_NULL_HANDLE,
                "msglib_c_equal: no second object (a null handle)");
    CHECK_FAILS(msglib_c_equal(request, copy, NULL), MSGLIB_C_NO_INPUT,
                "msglib_c_equal: no place for the result given (a null pointer)");
    CHECK_FAILS(msglib_c_clear(NULL), MSGLIB_C_NULL_HANDLE, "msglib_c_clear: no object (a null handle)");
    CHECK_FAILS(msglib_c_class_of(NULL, &number), MSGLIB_C_NULL_HANDLE, "msglib_c_class_of: no object (a null handle)");
    CHECK_FAILS(msglib_c_class_of(request, NULL), MSGLIB_C_NO_INPUT,
                "msglib_c_class_of: no place for the number given (a null pointer)");
    /* Freeing a NULL handle succeeds and does nothing, so cleanup may free a handle whose making
       failed. */
    CHECK_OK(msglib_c_free(NULL));

    CHECK_OK(msglib_c_free(request));
    CHECK_OK(msglib_c_free(by_number));
    CHECK_OK(msglib_c_free(copy));
    CHECK_OK(msglib_c_free(other));
}

static void test_values(void) {
    msglib_c_object *request = new_object("M_EqStd");
    /* Outputs start at -1 so that a get returning OK without writing its result fails the checks
       for zero below. */
    int i = -1, flag = -1, length = -1;
    double d = -1.0;
    /* 64 bytes: room for the 43-byte text used below and its terminating zero. */
    char text[64];

    /* Unset fields read as zero and as empty texts. */
    CHECK_OK(msglib_c_get_double(request, "mOptStd.dStrike", &d));
    CHECK(d == 0.0);
    CHECK_OK(msglib_c_get_int(request, "mDcntCrv.mZorRateCrvB.iRateCrvId", &i));
    CHECK(i == 0);
    CHECK_OK(msglib_c_get_bool(request, "mSensitivityB.bZorGreeksCalcYN", &flag));
    CHECK(flag == 0);
    CHECK_OK(msglib_c_get_string(request, "mOptStd.sOptRight", text, (int)sizeof text, &length));
    /* An unset string reads as the empty text: length 0 and a zero in the first byte; the date
       below reads the same. */
    CHECK(length == 0 && text[0] == '\0');
    CHECK_OK(msglib_c_get_date(request, "mOptSched.nEndDate", text, (int)sizeof text, &length));
    CHECK(length == 0 && text[0] == '\0');

    CHECK_OK(msglib_c_set_double(request, "mOptStd.dStrike", -0.125));
    CHECK_OK(msglib_c_get_double(request, "mOptStd.dStrike", &d));
    CHECK(d == -0.125);
    /* DBL_MAX round-trips exactly, and the JSON below writes it as 1.7976931348623157e+308, 17
       significant digits. */
    CHECK_OK(msglib_c_set_double(request, "mOptStd.dStrike", DBL_MAX));
    CHECK_OK(msglib_c_get_double(request, "mOptStd.dStrike", &d));
    CHECK(d == DBL_MAX);
    /* INT_MIN written as -2147483647 - 1 because 2147483648 does not fit an int, so -2147483648
       would not be of type int. */
    CHECK_OK(msglib_c_set_int(request, "mDcntCrv.mZorRateCrvB.iRateCrvId", -2147483647 - 1));
    CHECK_OK(msglib_c_get_int(request, "mDcntCrv.mZorRateCrvB.iRateCrvId", &i));
    CHECK(i == -2147483647 - 1);
    /* Any non-zero int sets the flag, and it reads back as 1, not as 42. */
    CHECK_OK(msglib_c_set_bool(request, "mSensitivityB.bZorGreeksCalcYN", 42));
    CHECK_OK(msglib_c_get_bool(request, "mSensitivityB.bZorGreeksCalcYN", &flag));
    CHECK(flag == 1);
    /* 43 bytes, longer than 23, so the text cannot sit in inline storage of that size; reading it
       back needs 44 bytes with the zero. */
    CHECK_OK(msglib_c_set_string(request, "mOptStd.sOptRight", "a text longer than the inline storage of 23"));
    CHECK_OK(msglib_c_get_string(request, "mOptStd.sOptRight", text, (int)sizeof text, &length));
    CHECK_TEXT(text, "a text longer than the inline storage of 23");
    CHECK(length == 43);
    CHECK_OK(msglib_c_set_date(request, "mOptSched.nEndDate", "20271215"));
    /* A NULL length pointer is accepted: the length is optional when the buffer is large enough. */
    CHECK_OK(msglib_c_get_date(request, "mOptSched.nEndDate", text, (int)sizeof text, NULL));
    CHECK_TEXT(text, "20271215");
    CHECK_TEXT(json_of(request), "{\"mOptStd\":{\"sOptRight\":\"a text longer than the inline storage of 23\","
                                 "\"dStrike\":1.7976931348623157e+308},\"mSensitivityB\":{\"bZorGreeksCalcYN\":true},"
                                 "\"mDcntCrv\":{\"mZorRateCrvB\":{\"iRateCrvId\":-2147483648}},"
                                 "\"mOptSched\":{\"nEndDate\":\"20271215\"}}");

    /* A text too long for the buffer: its length, and as much as fits. */
    CHECK_FAILS(msglib_c_get_string(request, "mOptStd.sOptRight", text, 8, &length), MSGLIB_C_BUFFER_TOO_SMALL,
                "msglib_c_get_string: the text needs a buffer of 44 bytes, not 8");
    /* The length, 43, is reported even on failure, and the 8-byte buffer holds the first 7 bytes,
       "a text ", and a zero. */
    CHECK(length == 43);
    CHECK_TEXT(text, "a text ");
    /* Its size asked (size 0): the length; the failure's text stays. */
    CHECK_FAILS(msglib_c_get_date(request, "mOptSched.nEndDate", NULL, 0, &length), MSGLIB_C_BUFFER_TOO_SMALL,
                "msglib_c_get_string: the text needs a buffer of 44 bytes, not 8");
    /* "20271215" is 8 bytes, so length 8; the thread's text is still that of the get_string
       failure above, since a size query with size 0 stores no text of its own. */
    CHECK(length == 8);
    /* A NULL buffer is a size query only with size 0; with size 9 it is NO_INPUT, as is a negative
       size with a real buffer in the next call, and the text quotes the size. */
    CHECK_FAILS(msglib_c_get_date(request, "mOptSched.nEndDate", NULL, 9, &length), MSGLIB_C_NO_INPUT,
                "msglib_c_get_date: a null buffer or a negative size (9)");
    CHECK_FAILS(msglib_c_get_string(request, "mOptStd.sOptRight", text, -1, &length), MSGLIB_C_NO_INPUT,
                "msglib_c_get_string: a null buffer or a negative size (-1)");

    /* A field of another kind: each typed call refuses the others. */
    CHECK_FAILS(msglib_c_get_int(request, "mOptStd.dStrike", &i), MSGLIB_C_WRONG_KIND,
                "msglib_c_get_int: M_EqStd: mOptStd.dStrike is a field of kind double, not integer");
    CHECK_FAILS(msglib_c_set_int(request, "mOptStd.sOptRight", 1), MSGLIB_C_WRONG_KIND,
                "msglib_c_set_int: M_EqStd: mOptStd.sOptRight is a field of kind string, not integer");
    CHECK_FAILS(msglib_c_get_double(request, "mDcntCrv.mZorRateCrvB.iRateCrvId", &d), MSGLIB_C_WRONG_KIND,
                "msglib_c_get_double: M_EqStd: mDcntCrv.mZorRateCrvB.iRateCrvId is a field of kind integer, not "
                "double");
    /* A sub-message is of kind "message" and a list of them "messages"; neither takes a scalar
       call. */
    CHECK_FAILS(msglib_c_set_double(request, "mOptStd", 1.0), MSGLIB_C_WRONG_KIND,
                "msglib_c_set_double: M_EqStd: mOptStd is a field of kind message, not double");
    CHECK_FAILS(msglib_c_get_bool(request, "mOptStd.sOptRight", &flag), MSGLIB_C_WRONG_KIND,
                "msglib_c_get_bool: M_EqStd: mOptStd.sOptRight is a field of kind string, not boolean");
    CHECK_FAILS(msglib_c_set_bool(request, "maUnderSpecB", 1), MSGLIB_C_WRONG_KIND,
                "msglib_c_set_bool: M_EqStd: maUnderSpecB is a field of kind messages, not boolean");
    CHECK_FAILS(msglib_c_get_string(request, "mOptSched.nEndDate", text, (int)sizeof text, &length),
                MSGLIB_C_WRONG_KIND,
                "msglib_c_get_string: M_EqStd: mOptSched.nEndDate is a field of kind date, not string");
    CHECK_FAILS(msglib_c_set_string(request, "mOptSched.nEndDate", "x"), MSGLIB_C_WRONG_KIND,
                "msglib_c_set_string: M_EqStd: mOptSched.nEndDate is a field of kind date, not string");
    CHECK_FAILS(msglib_c_get_date(request, "mOptStd.sOptRight", text, (int)sizeof text, &length), MSGLIB_C_WRONG_KIND,
                "msglib_c_get_date: M_EqStd: mOptStd.sOptRight is a field of kind string, not date");
    CHECK_FAILS(msglib_c_set_date(request, "mOptStd.dStrike", "20271215"), MSGLIB_C_WRONG_KIND,
                "msglib_c_set_date: M_EqStd: mOptStd.dStrike is a field of kind double, not date");

    /* Null results and texts. */
    CHECK_FAILS(msglib_c_get_int(request, "mDcntCrv.mZorRateCrvB.iRateCrvId", NULL), MSGLIB_C_NO_INPUT,
                "msglib_c_get_int: no value given (a null pointer)");
    CHECK_FAILS(msglib_c_get_double(request, "mOptStd.dStrike", NULL), MSGLIB_C_NO_INPUT,
                "msglib_c_get_double: no value given (a null pointer)");
    CHECK_FAILS(msglib_c_get_bool(request, "mSensitivityB.bZorGreeksCalcYN", NULL), MSGLIB_C_NO_INPUT,
                "msglib_c_get_bool: no value given (a null pointer)");
    CHECK_FAILS(msglib_c_set_string(request, "mOptStd.sOptRight", NULL), MSGLIB_C_NO_INPUT,
                "msglib_c_set_string: no text given (a null pointer)");
    CHECK_FAILS(msglib_c_set_date(request, "mOptSched.nEndDate", NULL), MSGLIB_C_NO_INPUT,
                "msglib_c_set_date: no text given (a null pointer)");

    /* A null handle, for each function on an object. */
    CHECK_FAILS(msglib_c_get_int(NULL, "x", &i), MSGLIB_C_NULL_HANDLE, "msglib_c_get_int: no object (a null handle)");
    CHECK_FAILS(msglib_c_set_int(NULL, "x", 1), MSGLIB_C_NULL_HANDLE, "msglib_c_set_int: no object (a null handle)");
    CHECK_FAILS(msglib_c_get_double(NULL, "x", &d), MSGLIB_C_NULL_HANDLE,
                "msglib_c_get_double: no object (a null handle)");
    CHECK_FAILS(msglib_c_set_double(NULL, "x", 1.0), MSGLIB_C_NULL_HANDLE,
                "msglib_c_set_double: no object (a null handle)");
    CHECK_FAILS(msglib_c_get_bool(NULL, "x", &flag), MSGLIB_C_NULL_HANDLE,
                "msglib_c_get_bool: no object (a null handle)");
    CHECK_FAILS(msglib_c_set_bool(NULL, "x", 1), MSGLIB_C_NULL_HANDLE, "msglib_c_set_bool: no object (a null handle)");
    CHECK_FAILS(msglib_c_get_string(NULL, "x", text, 8, &length), MSGLIB_C_NULL_HANDLE,
                "msglib_c_get_string: no object (a null handle)");
    CHECK_FAILS(msglib_c_set_string(NULL, "x", "y"), MSGLIB_C_NULL_HANDLE,
                "msglib_c_set_string: no object (a null handle)");
    CHECK_FAILS(msglib_c_get_date(NULL, "x", text, 8, &length), MSGLIB_C_NULL_HANDLE,
                "msglib_c_get_date: no object (a null handle)");
    CHECK_FAILS(msglib_c_set_date(NULL, "x", "y"), MSGLIB_C_NULL_HANDLE,
                "msglib_c_set_date: no object (a null handle)");
    CHECK_FAILS(msglib_c_is_set(NULL, "x", &flag), MSGLIB_C_NULL_HANDLE, "msglib_c_is_set: no object (a null handle)");
    CHECK_FAILS(msglib_c_unset(NULL, "x"), MSGLIB_C_NULL_HANDLE, "msglib_c_unset: no object (a null handle)");
    CHECK_OK(msglib_c_free(request));
}

/* Each bad path, through a function of each kind: its code and text, and
 * the object as it was. */
static void test_bad_paths(void) {
    /* A path longer than any field: the texts quote its first 80 bytes. */
    static char long_path[5000], long_text[300];
    /* One case: the path, the code expected, and the text that follows the function's name;
       BAD_PATH puts the name of each function in front. */
    struct bad_path {
        const char *path;
        int code;
        const char *text; /* after "<function>: " */
    };
    /* long_path and long_text are static so that their addresses are address constants, which C99
       requires in this initializer list; their bytes are filled at run time before the loop reads
       them. Byte positions count from 0: in "mOptStd..x" byte 8 is the second dot, and
       "maUnderSpecB[1" ends at byte 14. */
    static const struct bad_path cases[] = {
        {NULL, MSGLIB_C_NO_INPUT, "M_EqStd: no path given"},
        {"", MSGLIB_C_BAD_PATH, "M_EqStd: a label expected at byte 0 of the path"},
        {"mOptStd..x", MSGLIB_C_BAD_PATH, "M_EqStd: a label expected at byte 8 of the path at mOptStd."},
        {"maUnderSpecB[1", MSGLIB_C_BAD_PATH,
         "M_EqStd: an index of decimal digits and \"]\" expected at byte 14 of the path at maUnderSpecB[1"},
        {"maUnderSpecB[-1].dBasePrice", MSGLIB_C_INDEX_OUT_OF_RANGE,
         "M_EqStd: index -1 out of range at maUnderSpecB[-1]"},
        {"maUnderSpecB[99999999999].dBasePrice", MSGLIB_C_INDEX_OUT_OF_RANGE,
         "M_EqStd: index 99999999999 out of range at maUnderSpecB[99999999999]"},
        {"maUnderSpecB[2].dBasePrice", MSGLIB_C_INDEX_OUT_OF_RANGE,
         "M_EqStd: index 2 out of range (0 <= index < 2) at maUnderSpecB[2]"},
        {"mOptStd.dStrik", MSGLIB_C_UNKNOWN_FIELD, "M_EqStd: no field \"dStrik\" in M_OptStd at mOptStd.dStrik"},
        /* An unknown label that the path goes on past. */
        {"mOptStdX.dStrike", MSGLIB_C_UNKNOWN_FIELD, "M_EqStd: no field \"mOptStdX\" in M_EqStd at mOptStdX"},
        {"mOptSched.mX.dStrike", MSGLIB_C_UNKNOWN_FIELD, "M_EqStd: no field \"mX\" in M_OptSched at mOptSched.mX"},
        {"maUnderSpec[1].dBasePrice", MSGLIB_C_UNKNOWN_FIELD,
         "M_EqStd: no field \"maUnderSpec\" in M_EqStd at maUnderSpec"},
        {"m\xe9", MSGLIB_C_BAD_PATH, "M_EqStd: a byte that no label has (0xE9) at byte 1 of the path at m"},
        {"mOptStd.dStrike\xe9", MSGLIB_C_BAD_PATH,
         "M_EqStd: \".\" or the end expected at byte 15 of the path at mOptStd.dStrike\xe9"},
        {long_path, MSGLIB_C_UNKNOWN_FIELD, long_text},
        {"mOptStd.dStrike.x", MSGLIB_C_WRONG_KIND,
         "M_EqStd: dStrike is a field of kind double, not a message at mOptStd.dStrike"},
        {"mOptStd[0].dStrike", MSGLIB_C_WRONG_KIND,
         "M_EqStd: mOptStd is a field of kind message, not a list of messages at mOptStd"},
        {"maUnderSpecB.dBasePrice", MSGLIB_C_WRONG_KIND,
         "M_EqStd: maUnderSpecB is a list of messages: a step into it needs an index at maUnderSpecB"},
    };
    /* element is an M_UnderSpecB, the argument for the four message calls; for every case the
       path's failure is reported, not a class mismatch. */
    msglib_c_object *request = new_object("M_EqStd");
    msglib_c_object *before = NULL, *element = new_object("M_UnderSpecB");
    char text[1200], expected[1200];
    /* values is zero-filled; no set call gets to store it, since every path here fails. */
    double d = 0.0, values[4] = {0};
    int i = 0, count = 0;
    size_t k;

    /* Static storage left the last byte zero, so 4999 bytes of 'd' follow; with "mOptStd" over the
       first 7, the path is one label of 4999 bytes, "mOptStdddd...", that no class has. */
    memset(long_path, 'd', sizeof long_path - 1);
    memcpy(long_path, "mOptStd", 7);
    /* %.80s cuts the label and the path at 80 bytes, as the library's text does, with "..." after
       the path. */
    snprintf(long_text, sizeof long_text, "M_EqStd: no field \"%.80s\" in M_EqStd at %.80s...", long_path, long_path);
    fill_request(request);
    /* A copy taken before any bad call, so that after each case the request can be checked as
       unchanged. */
    CHECK_OK(msglib_c_copy(request, &before));
    /* Each case goes through 22 calls by BAD_PATH and then msglib_c_unset. */
    for (k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const struct bad_path *c = &cases[k];
/* Builds "<function>: <case text>", checks the call's code and the thread's text, then checks that
   the same text was stored on request; __VA_ARGS__ carries the arguments after the path. */
#define BAD_PATH(function, ...)                                                                                        \
    do {                                                                                                               \
        snprintf(expected, sizeof expected, "%s: %s", #function, c->text);                                             \
        check_code(function(request, c->path, __VA_ARGS__), c->code, expected, #function, __LINE__);                   \
        CHECK_TEXT(object_error(request), expected);                                                                   \
    } while (0)
        BAD_PATH(msglib_c_get_double, &d);
        BAD_PATH(msglib_c_set_double, 1.0);
        BAD_PATH(msglib_c_get_int, &i);
        BAD_PATH(msglib_c_set_int, 1);
        /* get_bool writes its result into the int i. */
        BAD_PATH(msglib_c_get_bool, &i);
        BAD_PATH(msglib_c_set_bool, 1);
        BAD_PATH(msglib_c_get_string, text, (int)sizeof text, &i);
        BAD_PATH(msglib_c_set_string, "x");
        BAD_PATH(msglib_c_get_date, text, (int)sizeof text, &i);
        BAD_PATH(msglib_c_set_date, "20271215");
        BAD_PATH(msglib_c_is_set, &i);
        BAD_PATH(msglib_c_get_ints, &i, 1, &count);
        BAD_PATH(msglib_c_set_ints, &i, 1);
        BAD_PATH(msglib_c_append_int, 1);
        BAD_PATH(msglib_c_get_doubles, values, 4, &count);
        BAD_PATH(msglib_c_set_doubles, values, 4);
        BAD_PATH(msglib_c_append_double, 1.0);
        BAD_PATH(msglib_c_count, &count);
        BAD_PATH(msglib_c_resize, 3);
        BAD_PATH(msglib_c_append_message, element);
        BAD_PATH(msglib_c_get_message, element);
        BAD_PATH(msglib_c_set_message, element);
#undef BAD_PATH
        /* msglib_c_unset takes nothing after the path, and a C99 variadic macro needs at least one
           argument for the ..., so its call is written out here. */
        snprintf(expected, sizeof expected, "msglib_c_unset: %s", c->text);
        check_code(msglib_c_unset(request, c->path), c->code, expected, "msglib_c_unset", __LINE__);
        /* After all 23 failing calls of a case the object must still equal the copy: no failing
           set, append, resize or unset leaves a change behind. */
        CHECK(equal(request, before) == 1);
    }
    /* After every case the JSON is still that of fill_request. */
    CHECK_TEXT(json_of(request), kRequestJson);
    CHECK_OK(msglib_c_free(request));
    CHECK_OK(msglib_c_free(before));
    CHECK_OK(msglib_c_free(element));
}

static void test_set_and_unset(void) {
    /* Each kind: whether it holds a value, before and after an unset. */
    static const char *const paths[] = {
        "mOptStd.sOptRight",
        "mOptStd.dStrike",
        "mSensitivityB",
        "maUnderSpecB[1]",
        "maUnderSpecB",
        "maUnderData[0].daCorrCoeff",
        "mDcntCrv.mZorRateCrvB.iRateCrvId",
        "mOptSched.nEndDate",
    };
    /* fresh is never filled; the request must equal it once every filled field has been unset and
       the remaining list emptied. */
    msglib_c_object *request = new_object("M_EqStd"), *fresh = new_object("M_EqStd");
    int held = -1, count = -1;
    size_t k;
    fill_request(request);
    /* The order of paths matters: maUnderSpecB[1] is unset before maUnderSpecB, and the list still
       reads as held then, with two fresh elements; only its own unset makes it read as not held. */
    for (k = 0; k < sizeof paths / sizeof paths[0]; ++k) {
        /* held is reset to -1 before each is_set, so a call that returns OK without writing fails
           the check. */
        held = -1;
        CHECK_OK(msglib_c_is_set(request, paths[k], &held));
        CHECK(held == 1);
        CHECK_OK(msglib_c_unset(request, paths[k]));
        held = -1;
        CHECK_OK(msglib_c_is_set(request, paths[k], &held));
        CHECK(held == 0);
    }
    /* An element unset stays in its list, as a fresh one. */
    CHECK_OK(msglib_c_count(request, "maUnderData", &count));
    /* maUnderData keeps its only element after the unset of that element's daCorrCoeff, so the
       JSON shows it as {}; resizing the list to 0 removes it, and only then does the request equal
       a fresh one. */
    CHECK(count == 1);
    CHECK_TEXT(json_of(request), "{\"maUnderData\":[{}]}");
    CHECK_OK(msglib_c_resize(request, "maUnderData", 0));
    CHECK(equal(request, fresh) == 1);
    /* A fresh string and the empty string hold no value; a date set to ""
     * does (its flag). */
    CHECK_OK(msglib_c_set_string(request, "mOptStd.sOptRight", ""));
    CHECK_OK(msglib_c_is_set(request, "mOptStd.sOptRight", &held));
    CHECK(held == 0);
    CHECK_OK(msglib_c_set_date(request, "mOptSched.nEndDate", ""));
    CHECK_OK(msglib_c_is_set(request, "mOptSched.nEndDate", &held));
    /* The date set to "" reads as held while the string set to "" did not, because a date keeps a
       flag of its own. */
    CHECK(held == 1);
    /* is_set checks its output pointer even when the path is valid. */
    CHECK_FAILS(msglib_c_is_set(request, "mOptStd", NULL), MSGLIB_C_NO_INPUT,
                "msglib_c_is_set: no place for the result given (a null pointer)");
    CHECK_OK(msglib_c_free(request));
    CHECK_OK(msglib_c_free(fresh));
}

static void test_value_lists(void) {
    /* coupon holds the integer list iaAppPeriodNo and data the double list daCorrCoeff; each list
       call runs on a field of its own kind first, then on fields of other kinds below. */
    msglib_c_object *coupon = new_object("M_IrFloaterCombiCpnU"), *data = new_object("M_UnderData");
    int ints[8] = {0}, count = -1, k;
    double doubles[8] = {0};
    /* 2147483647 is INT_MAX, checked to survive in the list and in the JSON. */
    static const int some_ints[3] = {3, -1, 2147483647};
    static const double some_doubles[2] = {0.5, -1e300};

    /* An empty list: count 0 with a buffer, and also with a NULL buffer and capacity 0, which
       succeeds because 0 values fit in a capacity of 0. */
    CHECK_OK(msglib_c_get_ints(coupon, "iaAppPeriodNo", ints, 8, &count));
    CHECK(count == 0);
    CHECK_OK(msglib_c_get_ints(coupon, "iaAppPeriodNo", NULL, 0, &count));
    CHECK(count == 0);
    CHECK_OK(msglib_c_set_ints(coupon, "iaAppPeriodNo", some_ints, 3));
    CHECK_OK(msglib_c_append_int(coupon, "iaAppPeriodNo", 9));
    CHECK_OK(msglib_c_count(coupon, "iaAppPeriodNo", &count));
    /* 3 values set and 1 appended: count 4, the list [3,-1,2147483647,9]. */
    CHECK(count == 4);
    CHECK_OK(msglib_c_get_ints(coupon, "iaAppPeriodNo", ints, 8, &count));
    CHECK(count == 4 && ints[0] == 3 && ints[1] == -1 && ints[2] == 2147483647 && ints[3] == 9);
    CHECK_TEXT(json_of(coupon), "{\"iaAppPeriodNo\":[3,-1,2147483647,9]}");
    /* Too small: the count needed and the first values. */
    memset(ints, 0, sizeof ints);
    CHECK_FAILS(msglib_c_get_ints(coupon, "iaAppPeriodNo", ints, 2, &count), MSGLIB_C_BUFFER_TOO_SMALL,
                "msglib_c_get_ints: the list needs a buffer of 4 values, not 2");
    /* With capacity 2 only the first two values are written, ints[2] stays 0 from the memset, and
       count reports 4, the capacity needed. */
    CHECK(count == 4 && ints[0] == 3 && ints[1] == -1 && ints[2] == 0);
    /* The count asked (capacity 0): the failure's text stays. */
    CHECK_FAILS(msglib_c_get_ints(coupon, "iaAppPeriodNo", NULL, 0, &count), MSGLIB_C_BUFFER_TOO_SMALL,
                "msglib_c_get_ints: the list needs a buffer of 4 values, not 2");
    /* A NULL buffer with capacity 4 is NO_INPUT, as is a real buffer with capacity -1; the text
       quotes the capacity given. */
    CHECK_FAILS(msglib_c_get_ints(coupon, "iaAppPeriodNo", NULL, 4, &count), MSGLIB_C_NO_INPUT,
                "msglib_c_get_ints: a null buffer or a negative capacity (4)");
    CHECK_FAILS(msglib_c_get_ints(coupon, "iaAppPeriodNo", ints, -1, &count), MSGLIB_C_NO_INPUT,
                "msglib_c_get_ints: a null buffer or a negative capacity (-1)");
    /* A negative count is BAD_ARGUMENT, while a NULL values pointer with count 2 in the next call
       is NO_INPUT. */
    CHECK_FAILS(msglib_c_set_ints(coupon, "iaAppPeriodNo", some_ints, -1), MSGLIB_C_BAD_ARGUMENT,
                "msglib_c_set_ints: a negative count (-1)");
    CHECK_FAILS(msglib_c_set_ints(coupon, "iaAppPeriodNo", NULL, 2), MSGLIB_C_NO_INPUT,
                "msglib_c_set_ints: no values given (a null pointer)");
    /* Resized: the first kept, zeros added. */
    CHECK_OK(msglib_c_resize(coupon, "iaAppPeriodNo", 2));
    /* Shrinking to 2 kept [3,-1]; growing to 3 adds a zero: [3,-1,0]. */
    CHECK_OK(msglib_c_resize(coupon, "iaAppPeriodNo", 3));
    CHECK_TEXT(json_of(coupon), "{\"iaAppPeriodNo\":[3,-1,0]}");
    /* A NULL pointer with count 0 is accepted and empties the list; an empty list is left out of
       the JSON, which is {} again. */
    CHECK_OK(msglib_c_set_ints(coupon, "iaAppPeriodNo", NULL, 0));
    CHECK_TEXT(json_of(coupon), "{}");
    CHECK_FAILS(msglib_c_resize(coupon, "iaAppPeriodNo", -1), MSGLIB_C_BAD_ARGUMENT,
                "msglib_c_resize: a negative count (-1)");

    /* 0.5 and -1e300 set, then 0.25 appended: three values. */
    CHECK_OK(msglib_c_set_doubles(data, "daCorrCoeff", some_doubles, 2));
    CHECK_OK(msglib_c_append_double(data, "daCorrCoeff", 0.25));
    CHECK_OK(msglib_c_get_doubles(data, "daCorrCoeff", doubles, 8, &count));
    /* Against the stored double: on 32-bit x86, C evaluates -1e300 in long double. */
    CHECK(count == 3 && doubles[0] == 0.5 && doubles[1] == some_doubles[1] && doubles[2] == 0.25);
    CHECK_FAILS(msglib_c_get_doubles(data, "daCorrCoeff", doubles, 1, &count), MSGLIB_C_BUFFER_TOO_SMALL,
                "msglib_c_get_doubles: the list needs a buffer of 3 values, not 1");
    /* With capacity 1 the count needed, 3, is still reported. */
    CHECK(count == 3);
    CHECK_FAILS(msglib_c_set_doubles(data, "daCorrCoeff", NULL, 1), MSGLIB_C_NO_INPUT,
                "msglib_c_set_doubles: no values given (a null pointer)");
    CHECK_FAILS(msglib_c_set_doubles(data, "daCorrCoeff", doubles, -2), MSGLIB_C_BAD_ARGUMENT,
                "msglib_c_set_doubles: a negative count (-2)");
    /* Growing 3 values to 5 adds two zeros, so the JSON reads [0.5,-1e+300,0.25,0,0]. */
    CHECK_OK(msglib_c_resize(data, "daCorrCoeff", 5));
    CHECK_OK(msglib_c_count(data, "daCorrCoeff", &count));
    CHECK(count == 5);
    CHECK_TEXT(json_of(data), "{\"daCorrCoeff\":[0.5,-1e+300,0.25,0,0]}");
    /* The int k is converted to double on each append: 100 more values, 105 in all. */
    for (k = 0; k < 100; ++k) CHECK_OK(msglib_c_append_double(data, "daCorrCoeff", k));
    /* The size query reports 105 and leaves the thread's text, still the negative-count failure of
       msglib_c_set_doubles above, because the successful calls in between did not replace it. */
    CHECK_FAILS(msglib_c_get_doubles(data, "daCorrCoeff", NULL, 0, &count), MSGLIB_C_BUFFER_TOO_SMALL,
                "msglib_c_set_doubles: a negative count (-2)");
    CHECK(count == 105);

    /* The kinds: a list call on a field that is no list of its values. */
    CHECK_FAILS(msglib_c_get_ints(data, "daCorrCoeff", ints, 8, &count), MSGLIB_C_WRONG_KIND,
                "msglib_c_get_ints: M_UnderData: daCorrCoeff is a field of kind doubles, not integers");
    CHECK_FAILS(msglib_c_set_ints(data, "dCurrentPrice", ints, 1), MSGLIB_C_WRONG_KIND,
                "msglib_c_set_ints: M_UnderData: dCurrentPrice is a field of kind double, not integers");
    CHECK_FAILS(msglib_c_append_int(data, "daCorrCoeff", 1), MSGLIB_C_WRONG_KIND,
                "msglib_c_append_int: M_UnderData: daCorrCoeff is a field of kind doubles, not integers");
    CHECK_FAILS(msglib_c_get_doubles(coupon, "iaAppPeriodNo", doubles, 8, &count), MSGLIB_C_WRONG_KIND,
                "msglib_c_get_doubles: M_IrFloaterCombiCpnU: iaAppPeriodNo is a field of kind integers, not doubles");
    CHECK_FAILS(msglib_c_set_doubles(data, "mVolData", doubles, 1), MSGLIB_C_WRONG_KIND,
                "msglib_c_set_doubles: M_UnderData: mVolData is a field of kind message, not doubles");
    CHECK_FAILS(msglib_c_append_double(coupon, "iaAppPeriodNo", 1.0), MSGLIB_C_WRONG_KIND,
                "msglib_c_append_double: M_IrFloaterCombiCpnU: iaAppPeriodNo is a field of kind integers, not "
                "doubles");
    /* count and resize take a list of any kind, so their texts say "not a list" without naming
       one. */
    CHECK_FAILS(msglib_c_count(data, "dCurrentPrice", &count), MSGLIB_C_WRONG_KIND,
                "msglib_c_count: M_UnderData: dCurrentPrice is a field of kind double, not a list");
    CHECK_FAILS(msglib_c_resize(data, "mVolData", 1), MSGLIB_C_WRONG_KIND,
                "msglib_c_resize: M_UnderData: mVolData is a field of kind message, not a list");
    CHECK_FAILS(msglib_c_count(data, "daCorrCoeff", NULL), MSGLIB_C_NO_INPUT,
                "msglib_c_count: no place for the count given (a null pointer)");

    /* A NULL handle for each list call is NULL_HANDLE, the path "x" never being looked at. */
    CHECK_FAILS(msglib_c_get_ints(NULL, "x", ints, 8, &count), MSGLIB_C_NULL_HANDLE,
                "msglib_c_get_ints: no object (a null handle)");
    CHECK_FAILS(msglib_c_set_ints(NULL, "x", ints, 1), MSGLIB_C_NULL_HANDLE,
                "msglib_c_set_ints: no object (a null handle)");
    CHECK_FAILS(msglib_c_append_int(NULL, "x", 1), MSGLIB_C_NULL_HANDLE,
                "msglib_c_append_int: no object (a null handle)");
    CHECK_FAILS(msglib_c_get_doubles(NULL, "x", doubles, 8, &count), MSGLIB_C_NULL_HANDLE,
                "msglib_c_get_doubles: no object (a null handle)");
    CHECK_FAILS(msglib_c_set_doubles(NULL, "x", doubles, 1), MSGLIB_C_NULL_HANDLE,
                "msglib_c_set_doubles: no object (a null handle)");
    CHECK_FAILS(msglib_c_append_double(NULL, "x", 1.0), MSGLIB_C_NULL_HANDLE,
                "msglib_c_append_double: no object (a null handle)");
    CHECK_FAILS(msglib_c_count(NULL, "x", &count), MSGLIB_C_NULL_HANDLE, "msglib_c_count: no object (a null handle)");
    CHECK_FAILS(msglib_c_resize(NULL, "x", 1), MSGLIB_C_NULL_HANDLE, "msglib_c_resize: no object (a null handle)");
    CHECK_OK(msglib_c_free(coupon));
    CHECK_OK(msglib_c_free(data));
}

static void test_messages(void) {
    /* option and spec serve as targets of get_message and sources of set_message; other is of a
       third class, for the class checks. */
    msglib_c_object *request = new_object("M_EqStd"), *option = new_object("M_OptStd");
    msglib_c_object *spec = new_object("M_UnderSpecB"), *other = new_object("M_UnderData");
    int count = -1;
    double d = 0.0;

    /* A sub-message out and in, as copies. */
    fill_request(request);
    /* get_message copies the sub-message into option: changing option's dStrike to 90 leaves the
       request's 100.5. */
    CHECK_OK(msglib_c_get_message(request, "mOptStd", option));
    CHECK_TEXT(json_of(option), "{\"sOptRight\":\"CALL\",\"dStrike\":100.5}");
    CHECK_OK(msglib_c_set_double(option, "dStrike", 90.0));
    CHECK_OK(msglib_c_get_double(request, "mOptStd.dStrike", &d));
    CHECK(d == 100.5);
    /* set_message copies option in: the request reads 90, and option set to 80 afterwards leaves
       the request at 90. */
    CHECK_OK(msglib_c_set_message(request, "mOptStd", option));
    CHECK_OK(msglib_c_get_double(request, "mOptStd.dStrike", &d));
    CHECK(d == 90.0);
    CHECK_OK(msglib_c_set_double(option, "dStrike", 80.0));
    CHECK_OK(msglib_c_get_double(request, "mOptStd.dStrike", &d));
    CHECK(d == 90.0);

    /* Elements: out, in, appended as copies or fresh. */
    CHECK_OK(msglib_c_get_message(request, "maUnderSpecB[1]", spec));
    CHECK_TEXT(json_of(spec), "{\"dBasePrice\":101.5}");
    CHECK_OK(msglib_c_set_string(spec, "sCcy", "KRW"));
    CHECK_OK(msglib_c_set_message(request, "maUnderSpecB[0]", spec));
    CHECK_OK(msglib_c_append_message(request, "maUnderSpecB", spec));
    CHECK_OK(msglib_c_append_message(request, "maUnderSpecB", NULL));
    CHECK_OK(msglib_c_count(request, "maUnderSpecB", &count));
    CHECK(count == 4);
    /* spec is changed after the append, yet element 2 keeps 101.5: the append stored a copy. */
    CHECK_OK(msglib_c_set_double(spec, "dBasePrice", 1.0));
    CHECK_OK(msglib_c_get_double(request, "maUnderSpecB[2].dBasePrice", &d));
    CHECK(d == 101.5);
    /* Resizing from 4 to 3 drops the fresh last element; the JSON below shows
       [{101.5,KRW},{101.5},{101.5,KRW}]. */
    CHECK_OK(msglib_c_resize(request, "maUnderSpecB", 3));
    CHECK_OK(msglib_c_count(request, "maUnderSpecB", &count));
    CHECK(count == 3);
    /* A list path without an index is of kind messages, and get_message needs a single message. */
    CHECK_FAILS(msglib_c_get_message(request, "maUnderSpecB", spec), MSGLIB_C_WRONG_KIND,
                "msglib_c_get_message: M_EqStd: maUnderSpecB is a field of kind messages, not message");
    CHECK_TEXT(json_of(request),
               "{\"mOptStd\":{\"sOptRight\":\"CALL\",\"dStrike\":90},\"mSensitivityB\":{\"bZorGreeksCalcYN\":true},"
               "\"maUnderSpecB\":[{\"dBasePrice\":101.5,\"sCcy\":\"KRW\"},{\"dBasePrice\":101.5},"
               "{\"dBasePrice\":101.5,\"sCcy\":\"KRW\"}],\"maUnderData\":[{\"daCorrCoeff\":[1,0.3]}],"
               "\"mDcntCrv\":{\"mZorRateCrvB\":{\"iRateCrvId\":7}},\"mOptSched\":{\"nEndDate\":\"20271215\"}}");

    /* Objects of another class, null ones, fields of another kind. */
    CHECK_FAILS(msglib_c_get_message(request, "mOptStd", spec), MSGLIB_C_WRONG_MESSAGE,
                "msglib_c_get_message: M_EqStd: mOptStd holds M_OptStd, not M_UnderSpecB");
    CHECK_FAILS(msglib_c_set_message(request, "maUnderSpecB[0]", other), MSGLIB_C_WRONG_MESSAGE,
                "msglib_c_set_message: M_EqStd: maUnderSpecB[0] holds M_UnderSpecB, not M_UnderData");
    CHECK_FAILS(msglib_c_set_message(request, "maUnderSpecB[0]", request), MSGLIB_C_WRONG_MESSAGE,
                "msglib_c_set_message: M_EqStd: maUnderSpecB[0] holds M_UnderSpecB, not M_EqStd");
    CHECK_FAILS(msglib_c_append_message(request, "maUnderSpecB", option), MSGLIB_C_WRONG_MESSAGE,
                "msglib_c_append_message: M_EqStd: maUnderSpecB holds M_UnderSpecB, not M_OptStd");
    /* A NULL target or source is NULL_HANDLE, named as the target or the source object, unlike a
       NULL first object below. */
    CHECK_FAILS(msglib_c_get_message(request, "mOptStd", NULL), MSGLIB_C_NULL_HANDLE,
                "msglib_c_get_message: no target object (a null handle)");
    CHECK_FAILS(msglib_c_set_message(request, "mOptStd", NULL), MSGLIB_C_NULL_HANDLE,
                "msglib_c_set_message: no source object (a null handle)");
    CHECK_FAILS(msglib_c_set_message(request, "mOptStd.dStrike", option), MSGLIB_C_WRONG_KIND,
                "msglib_c_set_message: M_EqStd: mOptStd.dStrike is a field of kind double, not message");
    /* append_message needs a list of messages, even when its element argument is NULL. */
    CHECK_FAILS(msglib_c_append_message(request, "mOptStd", NULL), MSGLIB_C_WRONG_KIND,
                "msglib_c_append_message: M_EqStd: mOptStd is a field of kind message, not messages");
    CHECK_FAILS(msglib_c_get_message(NULL, "mOptStd", option), MSGLIB_C_NULL_HANDLE,
                "msglib_c_get_message: no object (a null handle)");
    CHECK_FAILS(msglib_c_set_message(NULL, "mOptStd", option), MSGLIB_C_NULL_HANDLE,
                "msglib_c_set_message: no object (a null handle)");
    CHECK_FAILS(msglib_c_append_message(NULL, "maUnderSpecB", NULL), MSGLIB_C_NULL_HANDLE,
                "msglib_c_append_message: no object (a null handle)");
    CHECK_OK(msglib_c_free(request));
    CHECK_OK(msglib_c_free(option));
    CHECK_OK(msglib_c_free(spec));
    CHECK_OK(msglib_c_free(other));
}

static void test_json(void) {
    /* 8 KiB, static like the other text buffers, for the JSON of a filled request. */
    static char text[8192];
    static const char pretty_option[] = "{\n  \"sOptRight\": \"CALL\",\n  \"dStrike\": 100.5\n}";
    /* The second maUnderData element holds an unknown key inside mVolData; byte 32 of this text is
       the quote that opens "dVolatility". */
    static const char bad_document[] = "{\"maUnderData\":[{},{\"mVolData\":{\"dVolatility\":0.2}}]}";
    msglib_c_object *request = new_object("M_EqStd"), *read = new_object("M_EqStd");
    msglib_c_object *option = new_object("M_OptStd");
    int length = -1;

    fill_request(request);
    /* The length given back counts the text without its zero, so it equals strlen. */
    CHECK_OK(msglib_c_to_json(request, 0, text, (int)sizeof text, &length));
    CHECK_TEXT(text, kRequestJson);
    CHECK(length == (int)strlen(kRequestJson));
    /* Reading back with the exact length gives an object equal to request; after a clear, a size
       of -1 reads the document up to its zero with the same result. */
    CHECK_OK(msglib_c_from_json(read, text, length, 0));
    CHECK(equal(request, read) == 1);
    CHECK_OK(msglib_c_clear(read));
    CHECK_OK(msglib_c_from_json(read, kRequestJson, -1, 0));
    CHECK(equal(request, read) == 1);

    CHECK_OK(msglib_c_get_message(request, "mOptStd", option));
    /* MSGLIB_C_JSON_PRETTY puts each field on its own line, indented by two spaces, with ": "
       after each key. */
    CHECK_OK(msglib_c_to_json(option, MSGLIB_C_JSON_PRETTY, text, (int)sizeof text, &length));
    CHECK_TEXT(text, pretty_option);
    /* Too small: the length needed, then the text. */
    CHECK_FAILS(msglib_c_to_json(option, 0, text, 10, &length), MSGLIB_C_BUFFER_TOO_SMALL,
                "msglib_c_to_json: the text needs a buffer of 37 bytes, not 10");
    /* The compact text is 36 bytes and needs 37 with the zero; the 10-byte buffer gets the first
       9, {"sOptRig, and a zero. */
    CHECK(length == 36);
    CHECK_TEXT(text, "{\"sOptRig");
    /* A size query afterwards gives the same length and leaves the thread's text, still that of
       the failure just above. */
    CHECK_FAILS(msglib_c_to_json(option, 0, NULL, 0, &length), MSGLIB_C_BUFFER_TOO_SMALL,
                "msglib_c_to_json: the text needs a buffer of 37 bytes, not 10");
    CHECK(length == 36);
    /* length + 1 = 37 bytes is exactly enough, and the length pointer may be NULL. */
    CHECK_OK(msglib_c_to_json(option, 0, text, length + 1, NULL));
    CHECK_TEXT(text, "{\"sOptRight\":\"CALL\",\"dStrike\":100.5}");
    /* A flag far from any the header has, so that a new one keeps this a failure. */
    CHECK_FAILS(msglib_c_to_json(option, 1 << 30, text, (int)sizeof text, &length), MSGLIB_C_BAD_ARGUMENT,
                "msglib_c_to_json: unknown flags (1073741824)");

    /* A text that is not UTF-8 is refused, with the JSON add-on's text. */
    CHECK_OK(msglib_c_set_string(option, "sOptRight", "\xff"));
    /* This text has no "msglib_c_to_json: " in front, and the same text is stored on the object. */
    CHECK_FAILS(msglib_c_to_json(option, 0, text, (int)sizeof text, &length), MSGLIB_C_NOT_UTF8,
                "M_OptStd: the text is not valid UTF-8 at sOptRight");
    CHECK_TEXT(object_error(option), "M_OptStd: the text is not valid UTF-8 at sOptRight");

    /* A bad document leaves every field as it was. */
    CHECK_FAILS(msglib_c_from_json(read, bad_document, -1, 0), MSGLIB_C_BAD_JSON,
                "M_EqStd: unknown key \"dVolatility\" in M_VolData at maUnderData[1].mVolData (byte 32)");
    /* read still equals request after the failure, though the document's first element came before
       the unknown key. */
    CHECK(equal(request, read) == 1);
    /* A document cut off inside an object fails as BAD_JSON; its text is left open. */
    CHECK_FAILS(msglib_c_from_json(read, "{\"mOptStd\":", -1, 0), MSGLIB_C_BAD_JSON, NULL);
    /* A size of -1 reads up to the zero, but -2 is refused as a negative size. */
    CHECK_FAILS(msglib_c_from_json(read, "{}", -2, 0), MSGLIB_C_NO_INPUT, "msglib_c_from_json: a negative size (-2)");
    CHECK_FAILS(msglib_c_from_json(read, NULL, 0, 0), MSGLIB_C_NO_INPUT,
                "msglib_c_from_json: no document given (a null pointer)");
    CHECK_FAILS(msglib_c_from_json(read, "{}", 2, 1 << 30), MSGLIB_C_BAD_ARGUMENT,
                "msglib_c_from_json: unknown flags (1073741824)");
    /* Skipping unknown keys: the key goes, the rest of the document reads. */
    CHECK_OK(msglib_c_from_json(read, bad_document, -1, MSGLIB_C_JSON_SKIP_UNKNOWN));
    /* A successful read replaces the whole object: the fields read before are gone, and the second
       element's mVolData, left with nothing set once its key was skipped, does not show. */
    CHECK_TEXT(json_of(read), "{\"maUnderData\":[{},{}]}");
    /* Skipping unknown keys does not excuse a document that is not JSON: it fails, and read keeps
       what the previous read gave it. */
    CHECK_FAILS(msglib_c_from_json(read, "{\"x\":1,\"x\":[}", -1, MSGLIB_C_JSON_SKIP_UNKNOWN), MSGLIB_C_BAD_JSON, NULL);
    CHECK_TEXT(json_of(read), "{\"maUnderData\":[{},{}]}");
    /* json_of's static buffer is read as the document, bringing read back to the request's
       contents. */
    CHECK_OK(msglib_c_from_json(read, json_of(request), -1, 0));
    /* A size that ends the document early. */
    CHECK_OK(msglib_c_from_json(read, "{}xyz", 2, 0));
    /* Only the first 2 bytes, "{}", are read; the bytes past the size are never seen, and the
       object is empty. */
    CHECK_TEXT(json_of(read), "{}");

    /* NULL handles for both JSON directions are NULL_HANDLE. */
    CHECK_FAILS(msglib_c_to_json(NULL, 0, text, 8, &length), MSGLIB_C_NULL_HANDLE,
                "msglib_c_to_json: no object (a null handle)");
    CHECK_FAILS(msglib_c_from_json(NULL, "{}", -1, 0), MSGLIB_C_NULL_HANDLE,
                "msglib_c_from_json: no object (a null handle)");
    CHECK_OK(msglib_c_free(request));
    CHECK_OK(msglib_c_free(read));
    CHECK_OK(msglib_c_free(option));
}

static void test_dump(void) {
    static char text[8192];
    msglib_c_object *option = new_object("M_OptStd");
    int length = -1, needed = -1;
    CHECK_OK(msglib_c_set_string(option, "sOptRight", "CALL"));
    CHECK_OK(msglib_c_set_double(option, "dStrike", 100.5));
    /* The dump's layout is not pinned: only that it names the class, a field and its value, and
       that its length equals strlen. */
    CHECK_OK(msglib_c_dump(option, text, (int)sizeof text, &length));
    CHECK(length == (int)strlen(text));
    CHECK(strstr(text, "M_OptStd") != NULL && strstr(text, "sOptRight") != NULL && strstr(text, "CALL") != NULL);
    /* A 4-byte buffer is too small; needed must equal the full length found above, and the text is
       left open. */
    CHECK_FAILS(msglib_c_dump(option, text, 4, &needed), MSGLIB_C_BUFFER_TOO_SMALL, NULL);
    CHECK(needed == length);
    CHECK_FAILS(msglib_c_dump(NULL, text, 4, &needed), MSGLIB_C_NULL_HANDLE,
                "msglib_c_dump: no object (a null handle)");
    CHECK_OK(msglib_c_free(option));

    /* Texts that hold line feeds, which the whole dump's count of lines
     * takes in: in a string, a date, and in a sub-message and an element. */
    {
        /* Each row is a path and a text with line feeds; row 1 is a date field, so it is set with
           msglib_c_set_date. */
        static const char *const texts[][2] = {
            {"mOptStd.sOptRight", "CALL\nPUT\n"},
            {"mOptSched.nEndDate", "2027\n12\n15"},
            {"maUnderSpecB[1].sCcy", "\nKRW"},
        };
        msglib_c_object *request = new_object("M_EqStd");
        size_t k;
        /* Two elements, so that maUnderSpecB[1] exists for the third row. */
        CHECK_OK(msglib_c_resize(request, "maUnderSpecB", 2));
        for (k = 0; k < sizeof texts / sizeof texts[0]; ++k) {
            if (k == 1)
                CHECK_OK(msglib_c_set_date(request, texts[k][0], texts[k][1]));
            else
                CHECK_OK(msglib_c_set_string(request, texts[k][0], texts[k][1]));
            /* The request is dumped again after each set, holding one, two and then three texts
               with line feeds; each time the length must match strlen and the text must appear
               whole. */
            CHECK_OK(msglib_c_dump(request, text, (int)sizeof text, &length));
            CHECK(length == (int)strlen(text) && strstr(text, texts[k][1]) != NULL);
        }
        CHECK_OK(msglib_c_free(request));
    }
}

static void test_generic_messages(void) {
    msglib_c_object *request = new_object("M_EqStd"), *loaded = new_object("M_EqStd");
    msglib_c_object *option = new_object("M_OptStd");
    /* A generic message from msglib_c_to_msg, given back with msglib_c_msg_free rather than
       msglib_c_free. */
    msglib_c_msg *msg = NULL;
    fill_request(request);
    CHECK_OK(msglib_c_to_msg(request, &msg));
    CHECK(msg != NULL);
    /* Loading into a fresh object of the same class gives an object equal to the one the message
       came from. */
    CHECK_OK(msglib_c_load(loaded, msg));
    CHECK(equal(request, loaded) == 1);
    /* Loading into another class is WRONG_MESSAGE, with a text that has no "msglib_c_load: " in
       front; the same text is stored on option. */
    CHECK_FAILS(msglib_c_load(option, msg), MSGLIB_C_WRONG_MESSAGE, "invalid input message of service(3540,3435)");
    CHECK_TEXT(object_error(option), "invalid input message of service(3540,3435)");
    CHECK_OK(msglib_c_msg_free(msg));
    /* Freeing a NULL generic message succeeds. */
    CHECK_OK(msglib_c_msg_free(NULL));
    /* A message without lists (ToMsg writes none for an empty list), loaded
     * into a filled object, as Load does: the values and sub-messages that
     * the message holds are read, the lists that it lacks keep theirs. */
    CHECK_OK(msglib_c_clear(option));
    /* option is cleared and given only dStrike 90, then set into a cleared loaded, so the message
       made from loaded holds mOptStd and no list. */
    CHECK_OK(msglib_c_set_double(option, "dStrike", 90.0));
    CHECK_OK(msglib_c_clear(loaded));
    CHECK_OK(msglib_c_set_message(loaded, "mOptStd", option));
    CHECK_OK(msglib_c_to_msg(loaded, &msg));
    CHECK_TEXT(json_of(request), kRequestJson);
    /* The expected JSON: mOptStd is replaced whole (sOptRight gone, dStrike 90), mSensitivityB,
       mDcntCrv and mOptSched are gone, and both lists keep their elements. */
    CHECK_OK(msglib_c_load(request, msg));
    CHECK_TEXT(json_of(request), "{\"mOptStd\":{\"dStrike\":90},\"maUnderSpecB\":[{},{\"dBasePrice\":101.5}],"
                                 "\"maUnderData\":[{\"daCorrCoeff\":[1,0.3]}]}");
    CHECK_OK(msglib_c_msg_free(msg));
    /* A NULL message and a NULL place for one are NO_INPUT; a NULL object is NULL_HANDLE. */
    CHECK_FAILS(msglib_c_load(loaded, NULL), MSGLIB_C_NO_INPUT,
                "msglib_c_load: no generic message given (a null pointer)");
    CHECK_FAILS(msglib_c_to_msg(request, NULL), MSGLIB_C_NO_INPUT,
                "msglib_c_to_msg: no place for the message given (a null pointer)");
    CHECK_FAILS(msglib_c_to_msg(NULL, &msg), MSGLIB_C_NULL_HANDLE, "msglib_c_to_msg: no object (a null handle)");
    CHECK_FAILS(msglib_c_load(NULL, msg), MSGLIB_C_NULL_HANDLE, "msglib_c_load: no object (a null handle)");
    CHECK_OK(msglib_c_free(request));
    CHECK_OK(msglib_c_free(loaded));
    CHECK_OK(msglib_c_free(option));
}

/* Thousands of generic messages made and freed in one process, while some
 * of them stay alive, so that the library's record of the messages it made
 * sees many come and go: each message loads back and is freed once; a freed
 * one is refused. */
static void test_many_generic_messages(void) {
    /* 3000 rounds per pass; every 3000 / 60 = 50th message is kept, 60 in all. */
    enum { kRounds = 3000, kKept = 60 };
    static msglib_c_msg *kept[kKept];
    msglib_c_object *option = new_object("M_OptStd"), *back = new_object("M_OptStd");
    msglib_c_msg *msg = NULL;
    /* made, loaded and freed start at 1 and drop to 0 on any failing round, so 3000 rounds add
       three checks rather than thousands of lines. */
    int pass, k, made = 1, loaded = 1, freed = 1;
    double d = -1.0;
    /* Two passes: the second makes and frees messages after the first has freed all of its own,
       the kept ones included. */
    for (pass = 0; pass < 2; ++pass) {
        for (k = 0; k < kRounds; ++k) {
            msg = NULL;
            /* dStrike is set to the round number, so each loaded message can be told from the
               others. */
            if (msglib_c_set_double(option, "dStrike", k) != MSGLIB_C_OK ||
                msglib_c_to_msg(option, &msg) != MSGLIB_C_OK) {
                made = 0;
                /* break ends this pass's rounds, and the check on made below then fails. */
                break;
            }
            /* Rounds 0, 50, ..., 2950 fill kept[0] to kept[59]; round 150, for example, goes to
               kept[3]. */
            if (k % (kRounds / kKept) == 0) {
                kept[k / (kRounds / kKept)] = msg;
                continue;
            }
            /* Each message not kept is loaded back at once, its dStrike compared with k, and
               freed. */
            if (msglib_c_load(back, msg) != MSGLIB_C_OK || msglib_c_get_double(back, "dStrike", &d) != MSGLIB_C_OK ||
                d != k)
                loaded = 0;
            if (msglib_c_msg_free(msg) != MSGLIB_C_OK) freed = 0;
        }
        CHECK(made);
        CHECK(loaded);
        CHECK(freed);
        /* The kept ones, freed now, each once. */
        for (k = 0; k < kKept; ++k) {
            CHECK_OK(msglib_c_load(back, kept[k]));
            CHECK_OK(msglib_c_get_double(back, "dStrike", &d));
            /* kept[k] came from round k * 50, so kept[3] must read 150. */
            CHECK(d == k * (kRounds / kKept));
            CHECK_OK(msglib_c_msg_free(kept[k]));
        }
        /* kept[30] was freed in the loop above; a second free is MISUSE. */
        CHECK_FAILS(msglib_c_msg_free(kept[kKept / 2]), MSGLIB_C_MISUSE,
                    "msglib_c_msg_free: no generic message of msglib_c_to_msg's that is not freed already");
    }
    CHECK_OK(msglib_c_free(option));
    CHECK_OK(msglib_c_free(back));
}

/* Every class of the catalogue, in name order: a fresh object of it, and
 * each field's kind as its path gives it. */
static int field_index(int class_number, const char *wanted) {
    char label[256];
    int fields = 0, k;
    /* Gives -1 when the class is unknown or no label matches; a field whose label does not fit in
       256 bytes fails field_label and is passed over. */
    if (msglib_c_field_count(class_number, &fields) != MSGLIB_C_OK) return -1;
    /* A search by label, so the test does not depend on the index at which the class places the
       field. */
    for (k = 0; k < fields; ++k)
        if (msglib_c_field_label(class_number, k, label, (int)sizeof label, NULL) == MSGLIB_C_OK &&
            strcmp(label, wanted) == 0)
            return k;
    return -1;
}

static void test_catalogue(void) {
    char name[256], previous[256] = "", label[256], expected[256];
    int count = 0, index, number = 0, fields = 0, field, tag, kind, member, path_kind, path_member, length;
    int objects_ok = 1, kinds_ok = 1, order_ok = 1;
    CHECK_OK(msglib_c_class_count(&count));
    /* More than 1000 classes. */
    CHECK(count > 1000);
    /* Each index in turn: the names in order, a fresh object per class, and each field's label,
       tag, kind and member class. */
    for (index = 0; index < count; ++index) {
        msglib_c_object *object = NULL;
        int made = 0;
        CHECK_OK(msglib_c_class_at(index, &number));
        CHECK_OK(msglib_c_class_name(number, name, (int)sizeof name, &length));
        /* previous starts as "", so the first name must be non-empty, and each next name must
           compare strictly greater, which also refuses a name that appears twice. */
        if (strcmp(previous, name) >= 0) order_ok = 0;
        strcpy(previous, name);
        /* Making the class by its number must give an object that reports the same number and
           whose JSON is {}. */
        if (msglib_c_new_number(number, &object) != MSGLIB_C_OK || msglib_c_class_of(object, &made) != MSGLIB_C_OK ||
            made != number || strcmp(json_of(object), "{}") != 0)
            objects_ok = 0;
        /* object is NULL when making it failed; freeing NULL succeeds. */
        msglib_c_free(object);
        CHECK_OK(msglib_c_field_count(number, &fields));
        for (field = 0; field < fields; ++field) {
            /* Per field: the kind and member class from field_info must equal those found by path
               with the field's label, the tag must be positive, and member must be non-zero
               exactly when the kind is MSGLIB_C_KIND_MESSAGE or above. */
            if (msglib_c_field_label(number, field, label, (int)sizeof label, &length) != MSGLIB_C_OK ||
                msglib_c_field_info(number, field, &tag, &kind, &member) != MSGLIB_C_OK ||
                msglib_c_path_kind(number, label, &path_kind, &path_member) != MSGLIB_C_OK || path_kind != kind ||
                path_member != member || tag <= 0 || (member != 0) != (kind >= MSGLIB_C_KIND_MESSAGE))
                kinds_ok = 0;
        }
    }
    /* Three flags gathered over every class give three checks, not one per field. */
    CHECK(order_ok);
    CHECK(objects_ok);
    CHECK(kinds_ok);

    CHECK_OK(msglib_c_class_by_name("M_EqStd", &number));
    CHECK(number == 3540);
    CHECK_OK(msglib_c_class_name(3540, name, (int)sizeof name, &length));
    CHECK_TEXT(name, "M_EqStd");
    CHECK(length == 7);
    /* A field found by its label, wherever the dictionary puts it. */
    CHECK_OK(msglib_c_field_count(3540, &fields));
    CHECK(fields > 0);
    /* maUnderSpecB of 3540: tag 4533, kind messages, its member class named M_UnderSpecB. */
    CHECK((field = field_index(3540, "maUnderSpecB")) >= 0);
    CHECK_OK(msglib_c_field_info(3540, field, &tag, &kind, &member));
    CHECK(tag == 4533 && kind == MSGLIB_C_KIND_MESSAGES);
    CHECK_OK(msglib_c_class_name(member, name, (int)sizeof name, &length));
    CHECK_TEXT(name, "M_UnderSpecB");
    /* dStrike of class 3435: tag 928, kind double, and member 0, as for every kind below message. */
    CHECK((field = field_index(3435, "dStrike")) >= 0);
    CHECK_OK(msglib_c_field_info(3435, field, &tag, &kind, &member));
    CHECK(tag == 928 && kind == MSGLIB_C_KIND_DOUBLE && member == 0);
    CHECK_OK(msglib_c_kind_name(kind, name, (int)sizeof name, &length));
    CHECK_TEXT(name, "double");
    CHECK_OK(msglib_c_kind_name(MSGLIB_C_KIND_MESSAGES, name, (int)sizeof name, &length));
    CHECK_TEXT(name, "messages");
    /* An indexed element of a list of messages is of kind message, its member the element class;
       index 7 is accepted, since no object is read to count the list. */
    CHECK_OK(msglib_c_path_kind(3540, "maUnderData[7].mVolData.maVolSurface[2]", &kind, &member));
    CHECK(kind == MSGLIB_C_KIND_MESSAGE);
    CHECK_OK(msglib_c_class_name(member, name, (int)sizeof name, &length));
    CHECK_TEXT(name, "M_VolElmt");
    CHECK_OK(msglib_c_path_kind(3540, "maUnderSpecB[0]", &kind, &member));
    CHECK(kind == MSGLIB_C_KIND_MESSAGE);
    CHECK_OK(msglib_c_class_name(member, name, (int)sizeof name, &length));
    CHECK_TEXT(name, "M_UnderSpecB");
    CHECK_FAILS(msglib_c_path_kind(3540, "m\xe9", &kind, &member), MSGLIB_C_BAD_PATH,
                "msglib_c_path_kind: M_EqStd: a byte that no label has (0xE9) at byte 1 of the path at m");
    /* A list of doubles has member 0. */
    CHECK_OK(msglib_c_path_kind(3540, "maUnderData[7].daCorrCoeff", &kind, &member));
    CHECK(kind == MSGLIB_C_KIND_DOUBLES && member == 0);

    CHECK_FAILS(msglib_c_class_count(NULL), MSGLIB_C_NO_INPUT,
                "msglib_c_class_count: no place for the count given (a null pointer)");
    /* count is one past the last index; the text is left open since it holds the class count. */
    CHECK_FAILS(msglib_c_class_at(count, &number), MSGLIB_C_INDEX_OUT_OF_RANGE, NULL);
    CHECK_FAILS(msglib_c_class_at(-1, &number), MSGLIB_C_INDEX_OUT_OF_RANGE, NULL);
    /* Only the first 55 bytes, up to and including "index < ", are compared, leaving the class
       count that follows open. */
    CHECK(strncmp(last_error(), "msglib_c_class_at: index -1 out of range (0 <= index < ", 55) == 0);
    CHECK_FAILS(msglib_c_class_at(0, NULL), MSGLIB_C_NO_INPUT,
                "msglib_c_class_at: no place for the number given (a null pointer)");
    /* A trailing space is not trimmed: the name must match exactly. */
    CHECK_FAILS(msglib_c_class_by_name("M_EqStd ", &number), MSGLIB_C_UNKNOWN_CLASS,
                "msglib_c_class_by_name: no class \"M_EqStd \" in the catalogue");
    CHECK_FAILS(msglib_c_class_by_name(NULL, &number), MSGLIB_C_NO_INPUT,
                "msglib_c_class_by_name: no class name given (a null pointer)");
    CHECK_FAILS(msglib_c_class_by_name("M_EqStd", NULL), MSGLIB_C_NO_INPUT,
                "msglib_c_class_by_name: no place for the number given (a null pointer)");
    CHECK_FAILS(msglib_c_class_name(-5, name, (int)sizeof name, &length), MSGLIB_C_UNKNOWN_CLASS,
                "msglib_c_class_name: no class of number -5 in the catalogue");
    /* "M_EqStd" is 7 bytes and needs 8; the 3-byte buffer gets "M_" and a zero, and length still
       reports 7. */
    CHECK_FAILS(msglib_c_class_name(3540, name, 3, &length), MSGLIB_C_BUFFER_TOO_SMALL,
                "msglib_c_class_name: the text needs a buffer of 8 bytes, not 3");
    CHECK(length == 7);
    CHECK_TEXT(name, "M_");
    CHECK_FAILS(msglib_c_field_count(1, &fields), MSGLIB_C_UNKNOWN_CLASS,
                "msglib_c_field_count: no class of number 1 in the catalogue");
    CHECK_FAILS(msglib_c_field_count(3540, NULL), MSGLIB_C_NO_INPUT,
                "msglib_c_field_count: no place for the count given (a null pointer)");
    /* fields is the first index past the end; the text quotes it and the bounds. */
    snprintf(expected, sizeof expected, "msglib_c_field_label: M_EqStd has no field of index %d (0 <= index < %d)",
             fields, fields);
    CHECK_FAILS(msglib_c_field_label(3540, fields, label, (int)sizeof label, &length), MSGLIB_C_INDEX_OUT_OF_RANGE,
                expected);
    CHECK_FAILS(msglib_c_field_label(1, 0, label, (int)sizeof label, &length), MSGLIB_C_UNKNOWN_CLASS,
                "msglib_c_field_label: no class of number 1 in the catalogue");
    /* A NULL buffer with size 8 is NO_INPUT, as for the other text calls. */
    CHECK_FAILS(msglib_c_field_label(3540, 0, NULL, 8, &length), MSGLIB_C_NO_INPUT,
                "msglib_c_field_label: a null buffer or a negative size (8)");
    snprintf(expected, sizeof expected, "msglib_c_field_info: M_EqStd has no field of index -1 (0 <= index < %d)",
             fields);
    CHECK_FAILS(msglib_c_field_info(3540, -1, &tag, &kind, &member), MSGLIB_C_INDEX_OUT_OF_RANGE, expected);
    CHECK_FAILS(msglib_c_field_info(99999, 0, &tag, &kind, &member), MSGLIB_C_UNKNOWN_CLASS,
                "msglib_c_field_info: no class of number 99999 in the catalogue");
    CHECK_FAILS(msglib_c_field_info(3540, 0, &tag, NULL, &member), MSGLIB_C_NO_INPUT,
                "msglib_c_field_info: no place for a result given (a null pointer)");
    /* Kinds 9 and -1 are refused as BAD_ARGUMENT, with the number in the text. */
    CHECK_FAILS(msglib_c_kind_name(9, name, (int)sizeof name, &length), MSGLIB_C_BAD_ARGUMENT,
                "msglib_c_kind_name: no kind 9");
    CHECK_FAILS(msglib_c_kind_name(-1, name, (int)sizeof name, &length), MSGLIB_C_BAD_ARGUMENT,
                "msglib_c_kind_name: no kind -1");
    /* Kind 0 has a 7-byte name and needs 8 bytes, so 2 is too small. */
    CHECK_FAILS(msglib_c_kind_name(0, name, 2, &length), MSGLIB_C_BUFFER_TOO_SMALL,
                "msglib_c_kind_name: the text needs a buffer of 8 bytes, not 2");
    /* path_kind gives the same path failures as the calls on objects, with the class named in
       front. */
    CHECK_FAILS(msglib_c_path_kind(3540, "mOptStd..x", &kind, &member), MSGLIB_C_BAD_PATH,
                "msglib_c_path_kind: M_EqStd: a label expected at byte 8 of the path at mOptStd.");
    CHECK_FAILS(msglib_c_path_kind(3540, "maUnderSpecB[-1]", &kind, &member), MSGLIB_C_INDEX_OUT_OF_RANGE,
                "msglib_c_path_kind: M_EqStd: index -1 out of range at maUnderSpecB[-1]");
    CHECK_FAILS(msglib_c_path_kind(3540, "mOptStd.x", &kind, &member), MSGLIB_C_UNKNOWN_FIELD,
                "msglib_c_path_kind: M_EqStd: no field \"x\" in M_OptStd at mOptStd.x");
    /* A NULL path's text carries the class name, unlike the other NULL arguments. */
    CHECK_FAILS(msglib_c_path_kind(3540, NULL, &kind, &member), MSGLIB_C_NO_INPUT,
                "msglib_c_path_kind: M_EqStd: no path given");
    CHECK_FAILS(msglib_c_path_kind(7, "x", &kind, &member), MSGLIB_C_UNKNOWN_CLASS,
                "msglib_c_path_kind: no class of number 7 in the catalogue");
    CHECK_FAILS(msglib_c_path_kind(3540, "mOptStd", NULL, &member), MSGLIB_C_NO_INPUT,
                "msglib_c_path_kind: no place for a result given (a null pointer)");
}

/* Misuse: a freed handle, one freed twice, a generic message given as an
 * object and an object as a generic message, for every function that takes
 * them; each is MSGLIB_C_MISUSE with its text, found without reading the
 * memory the handle named (AddressSanitizer would see that). */
static void test_misuse(void) {
    static char text[256];
    static const char freed[] = "the object is the handle of an object freed already";
    static const char not_object[] = "the object is no object's handle (a generic message, or another pointer)";
    /* stale is a copy of live, freed at once; its handle is then used after its slot may hold a
       live object. */
    msglib_c_object *live = new_object("M_EqStd"), *spec = new_object("M_UnderSpecB"), *stale = NULL;
    /* 1100 objects are more than the 1,024 other frees after which a freed slot is given out again
       in a build with the full table, so stale's slot can be in use when the checks run. */
    msglib_c_object *none = NULL, *as_object = NULL, *many[1100];
    msglib_c_msg *msg = NULL, *out = NULL;
    const char *expected_tail;
    char expected[300];
    int i = 0, count = 0, pass;
    double d = 0.0, values[2] = {0};
    msglib_c_object *bad[3];

    fill_request(live);
    CHECK_OK(msglib_c_copy(live, &stale));
    /* A live generic message, passed below as an object in pass 1 and loaded in pass 0. */
    CHECK_OK(msglib_c_to_msg(live, &msg));
    CHECK_OK(msglib_c_free(stale));
    /* Freed twice. */
    CHECK_FAILS(msglib_c_free(stale), MSGLIB_C_MISUSE,
                "msglib_c_free: the object is the handle of an object freed already");
    /* Slots used again after many objects came and went: the old handle stays freed. */
    for (i = 0; i < 1100; ++i) many[i] = new_object("M_OptStd");
    for (i = 0; i < 1100; ++i) CHECK_OK(msglib_c_free(many[i]));
    for (i = 0; i < 1100; ++i) many[i] = new_object("M_EqStd"); /* one of them in the stale handle's slot */

    as_object = (msglib_c_object *)(void *)msg;
    bad[0] = stale;
    bad[1] = as_object;
    /* A live handle's index and generation without the handles' mark. */
    bad[2] = (msglib_c_object *)(void *)((uintptr_t)(void *)many[0] & ~(uintptr_t)1);
    /* Pass 0 is a freed handle, pass 1 a generic message, pass 2 a live handle with its mark
       cleared; only pass 0 gets the text of a freed handle. */
    for (pass = 0; pass < 3; ++pass) {
        msglib_c_object *handle = bad[pass];
        expected_tail = pass == 0 ? freed : not_object;
/* Takes the function's name from the stringized call: %.*s prints the bytes before the first '(',
   so "msglib_c_free(handle)" gives "msglib_c_free"; the call must return MISUSE with that name and
   the tail. */
#define MISUSED(call)                                                                                                  \
    do {                                                                                                               \
        const char *name = #call;                                                                                      \
        snprintf(expected, sizeof expected, "%.*s: %s", (int)(strchr(name, '(') - name), name, expected_tail);         \
        check_code(call, MSGLIB_C_MISUSE, expected, #call, __LINE__);                                                  \
    } while (0)
        /* msglib_c_error, which reads an object's own text, refuses the bad handle as well. */
        MISUSED(msglib_c_error(handle, text, (int)sizeof text, &i));
        MISUSED(msglib_c_free(handle));
        MISUSED(msglib_c_clear(handle));
        MISUSED(msglib_c_class_of(handle, &i));
        MISUSED(msglib_c_equal(handle, live, &i));
        MISUSED(msglib_c_get_int(handle, "x", &i));
        MISUSED(msglib_c_set_int(handle, "x", 1));
        MISUSED(msglib_c_get_double(handle, "x", &d));
        MISUSED(msglib_c_set_double(handle, "x", 1.0));
        MISUSED(msglib_c_get_bool(handle, "x", &i));
        MISUSED(msglib_c_set_bool(handle, "x", 1));
        MISUSED(msglib_c_get_string(handle, "x", text, (int)sizeof text, &i));
        MISUSED(msglib_c_set_string(handle, "x", "y"));
        MISUSED(msglib_c_get_date(handle, "x", text, (int)sizeof text, &i));
        MISUSED(msglib_c_set_date(handle, "x", "y"));
        MISUSED(msglib_c_is_set(handle, "x", &i));
        MISUSED(msglib_c_unset(handle, "x"));
        MISUSED(msglib_c_get_ints(handle, "x", &i, 1, &count));
        MISUSED(msglib_c_set_ints(handle, "x", &i, 1));
        MISUSED(msglib_c_append_int(handle, "x", 1));
        MISUSED(msglib_c_get_doubles(handle, "x", values, 2, &count));
        MISUSED(msglib_c_set_doubles(handle, "x", values, 2));
        MISUSED(msglib_c_append_double(handle, "x", 1.0));
        MISUSED(msglib_c_count(handle, "x", &count));
        MISUSED(msglib_c_resize(handle, "x", 1));
        MISUSED(msglib_c_append_message(handle, "x", NULL));
        MISUSED(msglib_c_get_message(handle, "x", spec));
        MISUSED(msglib_c_set_message(handle, "x", spec));
        MISUSED(msglib_c_to_json(handle, 0, text, (int)sizeof text, &i));
        MISUSED(msglib_c_from_json(handle, "{}", -1, 0));
        MISUSED(msglib_c_dump(handle, text, (int)sizeof text, &i));
        /* The bad handle is refused although msg is a live generic message. */
        MISUSED(msglib_c_load(handle, msg));
        /* copy must write NULL into none, seeded non-null. */
        none = not_null();
        MISUSED(msglib_c_copy(handle, &none));
        CHECK(none == NULL);
        /* to_msg must write NULL into out, seeded with a non-null value. */
        out = (msglib_c_msg *)not_null();
        MISUSED(msglib_c_to_msg(handle, &out));
        CHECK(out == NULL);
#undef MISUSED
        /* As the second object: the text goes on the first, which is live. */
        expected_tail = pass == 0 ? "is the handle of an object freed already"
                                  : "is no object's handle (a generic message, or another pointer)";
/* The first object, live, is valid and the second one bad; the text names the bad argument
   ("second object", "target object", "source object" or "element") and is stored on live as well. */
#define MISUSED_SECOND(call, function, which)                                                                          \
    do {                                                                                                               \
        snprintf(expected, sizeof expected, "%s: the %s %s", function, which, expected_tail);                          \
        check_code(call, MSGLIB_C_MISUSE, expected, #call, __LINE__);                                                  \
        CHECK_TEXT(object_error(live), expected);                                                                      \
    } while (0)
        MISUSED_SECOND(msglib_c_equal(live, handle, &i), "msglib_c_equal", "second object");
        MISUSED_SECOND(msglib_c_get_message(live, "maUnderSpecB[0]", handle), "msglib_c_get_message", "target object");
        MISUSED_SECOND(msglib_c_set_message(live, "maUnderSpecB[0]", handle), "msglib_c_set_message", "source object");
        MISUSED_SECOND(msglib_c_append_message(live, "maUnderSpecB", handle), "msglib_c_append_message", "element");
#undef MISUSED_SECOND
    }
    /* After all three passes live's contents are still those of fill_request. */
    CHECK_TEXT(json_of(live), kRequestJson);
    for (i = 0; i < 1100; ++i) CHECK_OK(msglib_c_free(many[i]));

    /* An object's handle given as a generic message. */
    CHECK_FAILS(msglib_c_load(live, (msglib_c_msg *)(void *)spec), MSGLIB_C_MISUSE,
                "msglib_c_load: the generic message is an object's handle");
    /* An object's handle given to msg_free is not taken for a generic message; spec stays live, as
       the class_of that follows shows. */
    CHECK_FAILS(msglib_c_msg_free((msglib_c_msg *)(void *)spec), MSGLIB_C_MISUSE,
                "msglib_c_msg_free: no generic message of msglib_c_to_msg's that is not freed already");
    CHECK_OK(msglib_c_class_of(spec, &i));
    /* A generic message freed twice. */
    CHECK_OK(msglib_c_msg_free(msg));
    /* Freeing msg twice: the second free is MISUSE with the same text. */
    CHECK_FAILS(msglib_c_msg_free(msg), MSGLIB_C_MISUSE,
                "msglib_c_msg_free: no generic message of msglib_c_to_msg's that is not freed already");
    CHECK_TEXT(json_of(live), kRequestJson);
    CHECK_OK(msglib_c_free(live));
    CHECK_OK(msglib_c_free(spec));
}

/* What a handle's value tells. On 64-bit systems every handle changes when
 * cut to 32 bits, zero- or sign-extended back, as a binding that keeps it in
 * an int does: the cut value fails at once, with a text that names the
 * likely cause; so for new slots and for slots used again. A value that the
 * library never gave out is no handle, not one freed already: also a freed
 * handle with junk in the bits between its index and its generation (bits
 * 27 to 31 on 64-bit systems; 32-bit ones have none), and the handle that
 * the freed one's slot gives out next, a generation ahead. */
static void test_handle_values(void) {
    enum { kLive = 3000 };
#if UINTPTR_MAX > 0xFFFFFFFFu
    /* (1 << 27) - 2 sets bits 1 through 26, the index field; on 32-bit systems (1 << 21) - 2 sets
       bits 1 through 20. */
    const uintptr_t kIndexBits = ((uintptr_t)1 << 27) - 2;
    /* 1 << 32, one step of the generation on 64-bit systems; on 32-bit systems 1 << 21, the first
       bit above the index. */
    const uintptr_t kGeneration = (uintptr_t)1 << 16 << 16;
#else
    const uintptr_t kIndexBits = ((uintptr_t)1 << 21) - 2;
    const uintptr_t kGeneration = (uintptr_t)1 << 21;
#endif
    static const char never_given[] =
        "msglib_c_class_of: the object is no object's handle (the library never gave out this value)";
    static msglib_c_object *live[kLive];
    /* never has every bit set, a value the library never gave out. */
    msglib_c_object *never = (msglib_c_object *)(void *)~(uintptr_t)0, *freed;
    uintptr_t value;
    int pass, k, number = 0, changed = 1, refused = 1;
    CHECK_FAILS(msglib_c_class_of(never, &number), MSGLIB_C_MISUSE, never_given);
    /* Two passes: the first takes new slots, the second takes slots used again after 3000 frees. */
    for (pass = 0; pass < 2; ++pass) {
        for (k = 0; k < kLive; ++k) live[k] = new_object("M_OptStd");
        /* A live handle's index bits all set (bits 1 to 26, 1 to 20 on 32-bit
         * systems): a slot that no object has had. */
        CHECK_FAILS(msglib_c_clear((msglib_c_object *)(void *)((uintptr_t)(void *)live[0] | kIndexBits)),
                    MSGLIB_C_MISUSE,
                    "msglib_c_clear: the object is no object's handle (the library never gave out this value)");
#if UINTPTR_MAX > 0xFFFFFFFFu
        for (k = 0; k < kLive; ++k) {
            const uintptr_t value = (uintptr_t)(void *)live[k];
            /* cut is the low 32 bits zero-extended; extended is the same 32 bits sign-extended, as
               from an int32. */
            msglib_c_object *cut = (msglib_c_object *)(void *)(uintptr_t)(uint32_t)value;
            msglib_c_object *extended = (msglib_c_object *)(void *)(intptr_t)(int32_t)(uint32_t)value;
            /* changed drops to 0 if either value equals the handle, which would mean the handle's
               high 32 bits were zero. */
            if (cut == live[k] || extended == live[k]) changed = 0;
            /* Both values must be refused as MISUSE. */
            if (msglib_c_class_of(cut, &number) != MSGLIB_C_MISUSE ||
                msglib_c_set_double(extended, "dStrike", 1.0) != MSGLIB_C_MISUSE)
                refused = 0;
        }
        /* The loop's last call was set_double on the extended value; its text names zero high
           bits, which the sign-extended value has when bit 31 of the handle is clear. */
        CHECK_TEXT(last_error(), "msglib_c_set_double: the object is no object's handle (its high 32 bits are zero: "
                                 "a handle cut to 32 bits, kept in an int?)");
        /* A live handle a generation ahead. */
        CHECK_FAILS(msglib_c_free((msglib_c_object *)(void *)((uintptr_t)(void *)live[0] + ((uintptr_t)1 << 16 << 16))),
                    MSGLIB_C_MISUSE,
                    "msglib_c_free: the object is no object's handle (the library never gave out "
                    "this value)");
#endif
        for (k = 0; k < kLive; ++k) CHECK_OK(msglib_c_free(live[k]));
    }
    /* Checked after both passes, so a failure in either shows here. */
    CHECK(changed);
    CHECK(refused);

    /* A freed handle, and values beside it that were never given out. */
    freed = new_object("M_OptStd");
    /* The numeric value is kept, so that values beside the handle can be built after it is freed. */
    value = (uintptr_t)(void *)freed;
    CHECK_OK(msglib_c_free(freed));
    CHECK_FAILS(msglib_c_class_of(freed, &number), MSGLIB_C_MISUSE,
                "msglib_c_class_of: the object is the handle of an object freed already");
    /* The freed slot one generation ahead: never given out, not freed. */
    CHECK_FAILS(msglib_c_class_of((msglib_c_object *)(void *)(value + kGeneration), &number), MSGLIB_C_MISUSE,
                never_given);
#if UINTPTR_MAX > 0xFFFFFFFFu
    /* Each of bits 27 through 31 set alone on the freed handle gives a value never given out, not
       a freed one. */
    for (k = 27; k < 32; ++k)
        CHECK_FAILS(msglib_c_class_of((msglib_c_object *)(void *)(value | (uintptr_t)1 << k), &number), MSGLIB_C_MISUSE,
                    never_given);
#endif
}

/* A buffer of exactly the text's length, with no room for the zero, on the
 * heap so that AddressSanitizer sees a byte written past it: every function
 * that gives a text says BUFFER_TOO_SMALL and fills it with the text's
 * first bytes and a zero. */
static void test_exact_buffers(void) {
    msglib_c_object *option = new_object("M_EqStd");
    char full[4096];
    int length = -1, needed = -1, k;
    /* "CALL and a tail" is 15 bytes: the 15-byte buffer gets "CALL and a tai" and a zero, and
       needed reports 15. */
    CHECK_OK(msglib_c_set_string(option, "mOptStd.sOptRight", "CALL and a tail"));
    CHECK_OK(msglib_c_set_date(option, "mOptSched.nEndDate", "20271215"));
    /* A failure with its text left open, so that msglib_c_error and msglib_c_last_error have a
       text to give at k == 8 and 9. */
    CHECK_FAILS(msglib_c_get_int(option, "x", &k), MSGLIB_C_UNKNOWN_FIELD, NULL);
    /* k picks one of ten calls that give texts, through TEXT_CALL. */
    for (k = 0; k < 10; ++k) {
        char *buffer;
        int code;
        /* The whole text first, then into a buffer of its length. */
#define TEXT_CALL(b, size, len)                                                                                        \
    (k == 0   ? msglib_c_get_string(option, "mOptStd.sOptRight", b, size, len)                                         \
     : k == 1 ? msglib_c_get_date(option, "mOptSched.nEndDate", b, size, len)                                          \
     : k == 2 ? msglib_c_to_json(option, 0, b, size, len)                                                              \
     : k == 3 ? msglib_c_dump(option, b, size, len)                                                                    \
     : k == 4 ? msglib_c_class_name(3435, b, size, len)                                                                \
     : k == 5 ? msglib_c_field_label(3435, 0, b, size, len)                                                            \
     : k == 6 ? msglib_c_kind_name(MSGLIB_C_KIND_MESSAGES, b, size, len)                                               \
     : k == 7 ? msglib_c_code_text(MSGLIB_C_MISUSE, b, size, len)                                                      \
     : k == 8 ? msglib_c_error(option, b, size, len)                                                                   \
              : msglib_c_last_error(b, size, len))
        /* Fails again just before the thread's text is read, so that text is this failure's and
           not a too-small text that an earlier round stored. */
        if (k == 9) CHECK_FAILS(msglib_c_get_int(option, "x", &code), MSGLIB_C_UNKNOWN_FIELD, NULL);
        /* The whole text first, into 4096 bytes: length is its size without the zero. */
        CHECK_OK(TEXT_CALL(full, (int)sizeof full, &length));
        /* length > 1 leaves at least one byte before the zero to compare. */
        CHECK(length > 1 && length == (int)strlen(full));
        /* Exactly length bytes: one short of the text with its zero. */
        buffer = (char *)malloc((size_t)length);
        /* If malloc fails the round is skipped. */
        if (!buffer) continue;
        /* Filled with 'x', so a byte the call left unwritten shows in the comparison. */
        memset(buffer, 'x', (size_t)length);
        code = TEXT_CALL(buffer, length, &needed);
#undef TEXT_CALL
        if (code != MSGLIB_C_BUFFER_TOO_SMALL) printf("c_api_test.c: text call %d returned %d\n", k, code);
        CHECK(code == MSGLIB_C_BUFFER_TOO_SMALL);
        CHECK(needed == length);
        /* The first length - 1 bytes must be the text's, followed by a zero in the last byte. */
        CHECK(memcmp(buffer, full, (size_t)length - 1) == 0 && buffer[length - 1] == '\0');
        free(buffer);
    }
    CHECK_OK(msglib_c_free(option));
}

/* Each code's fixed text, whatever failed; a code the header does not list
 * is refused. Neither stores a failure text: the failure's own stays to be
 * read, and nothing is written for a refused code. */
static void test_code_texts(void) {
    static const char failure[] = "msglib_c_new: no class \"M_X\" in the catalogue";
    /* Values the header does not list, the int extremes among them. */
    static const int unlisted[] = {-1, 1, -5, -13, -67, INT_MIN, INT_MAX};
    static const struct {
        int code;
        const char *text;
    } cases[] = {
        {MSGLIB_C_OK, "no failure"},
        {MSGLIB_C_BAD_ARGUMENT, "a bad argument: a negative count, an unknown kind or flag"},
        {MSGLIB_C_OUT_OF_MEMORY, "out of memory"},
        {MSGLIB_C_NO_INPUT, "no input: a null pointer argument, or a negative size"},
        {MSGLIB_C_INDEX_OUT_OF_RANGE, "an index out of range"},
        {MSGLIB_C_WRONG_MESSAGE, "an object of another class, or a message of another number"},
        {MSGLIB_C_BAD_JSON, "not JSON, or not a document of the class"},
        {MSGLIB_C_NOT_UTF8, "a text that is not UTF-8"},
        {MSGLIB_C_UNKNOWN_CLASS, "a class that the catalogue does not hold"},
        {MSGLIB_C_JSON_TOO_LARGE, "a JSON document larger than a stream holds"},
        {MSGLIB_C_BAD_PATH, "not a path"},
        {MSGLIB_C_UNKNOWN_FIELD, "no field of that label in the class"},
        {MSGLIB_C_WRONG_KIND, "a field of another kind than the call's"},
        {MSGLIB_C_NULL_HANDLE, "a null handle"},
        {MSGLIB_C_BUFFER_TOO_SMALL, "a buffer too small"},
        {MSGLIB_C_MISUSE, "a handle freed already, no handle, or of the other kind"},
        {MSGLIB_C_INTERNAL_ERROR, "an unexpected failure inside the library"},
    };
    msglib_c_object *none = NULL;
    char text[128];
    int length = -1;
    size_t k;
    /* A stored failure that each code_text call below must leave as the thread's text. */
    CHECK_FAILS(msglib_c_new("M_X", &none), MSGLIB_C_UNKNOWN_CLASS, failure);
    for (k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        CHECK_OK(msglib_c_code_text(cases[k].code, text, (int)sizeof text, &length));
        CHECK_TEXT(text, cases[k].text);
        CHECK(length == (int)strlen(cases[k].text));
    }
    for (k = 0; k < sizeof unlisted / sizeof unlisted[0]; ++k) {
        /* text and length are seeded, and a refused code must leave both untouched. */
        strcpy(text, "as it was");
        length = -1;
        CHECK_FAILS(msglib_c_code_text(unlisted[k], text, (int)sizeof text, &length), MSGLIB_C_BAD_ARGUMENT, failure);
        CHECK_TEXT(text, "as it was");
        CHECK(length == -1);
    }
    /* Too small: the length, and the failure's text stays to be read. */
    CHECK_FAILS(msglib_c_code_text(MSGLIB_C_NULL_HANDLE, text, 3, &length), MSGLIB_C_BUFFER_TOO_SMALL, failure);
    /* "a null handle" is 13 bytes; 3 bytes get "a " and a zero. */
    CHECK(length == 13);
    CHECK_TEXT(text, "a ");
}

/* The failure texts: the thread's and an object's, read without changing
 * them. */
static void test_error_texts(void) {
    msglib_c_object *request = new_object("M_EqStd"), *other = new_object("M_EqStd"), *none = NULL;
    /* 16 bytes, too small for either failure text. */
    char text[16];
    int length = -1;
    double d;
    /* Stores a failure on request and as the thread's text. */
    CHECK_FAILS(msglib_c_get_double(request, "mOptStd.x", &d), MSGLIB_C_UNKNOWN_FIELD,
                "msglib_c_get_double: M_EqStd: no field \"x\" in M_OptStd at mOptStd.x");
    /* A failure without the object leaves its text. */
    CHECK_FAILS(msglib_c_new("M_X", &none), MSGLIB_C_UNKNOWN_CLASS, "msglib_c_new: no class \"M_X\" in the catalogue");
    CHECK_TEXT(object_error(request), "msglib_c_get_double: M_EqStd: no field \"x\" in M_OptStd at mOptStd.x");
    /* other has never failed, so its text is empty. */
    CHECK_TEXT(object_error(other), "");
    /* Success leaves it too. */
    CHECK_OK(msglib_c_set_double(request, "mOptStd.dStrike", 1.0));
    CHECK_TEXT(object_error(request), "msglib_c_get_double: M_EqStd: no field \"x\" in M_OptStd at mOptStd.x");
    CHECK_TEXT(last_error(), "msglib_c_new: no class \"M_X\" in the catalogue");

    /* Too small buffers: the length needed; the texts stay. */
    CHECK(msglib_c_last_error(text, (int)sizeof text, &length) == MSGLIB_C_BUFFER_TOO_SMALL);
    /* The 16-byte buffer gets the first 15 bytes, "msglib_c_new: n", and a zero. */
    CHECK(length == (int)strlen("msglib_c_new: no class \"M_X\" in the catalogue"));
    CHECK_TEXT(text, "msglib_c_new: n");
    /* A NULL buffer with size 0 is a size query; with size 5 it is NO_INPUT. */
    CHECK(msglib_c_last_error(NULL, 0, &length) == MSGLIB_C_BUFFER_TOO_SMALL);
    CHECK(msglib_c_last_error(NULL, 5, &length) == MSGLIB_C_NO_INPUT);
    /* The object's text is read into 4 bytes (too small) and with size -1 (NO_INPUT). */
    CHECK(msglib_c_error(request, text, 4, &length) == MSGLIB_C_BUFFER_TOO_SMALL);
    CHECK(length == (int)strlen("msglib_c_get_double: M_EqStd: no field \"x\" in M_OptStd at mOptStd.x"));
    CHECK(msglib_c_error(request, text, -1, &length) == MSGLIB_C_NO_INPUT);
    /* None of the failing reads above replaced either text. */
    CHECK_TEXT(last_error(), "msglib_c_new: no class \"M_X\" in the catalogue");
    CHECK_TEXT(object_error(request), "msglib_c_get_double: M_EqStd: no field \"x\" in M_OptStd at mOptStd.x");
    CHECK_FAILS(msglib_c_error(NULL, text, (int)sizeof text, &length), MSGLIB_C_NULL_HANDLE,
                "msglib_c_error: no object (a null handle)");
    CHECK_OK(msglib_c_free(request));
    CHECK_OK(msglib_c_free(other));
}

/* A size query, a size of 0 with or without a buffer, of every function
 * that fills one: MSGLIB_C_BUFFER_TOO_SMALL and the length, the buffer
 * untouched, and the failure texts, the thread's and the objects', as they
 * were, so that a binding can ask the size of the failure's text, or read a
 * code's, before it reads the failure's. */
static int text_call(int k, msglib_c_object *request, msglib_c_object *coupon, char *buffer, int size, int *length) {
    /* For k 5 and 6 a char buffer cannot carry doubles or ints, so a non-null buffer maps to these
       one-element arrays and NULL stays NULL; with size 0 nothing is written into them. */
    static double doubles[1];
    static int ints[1];
    /* k from 0 to 12 picks the call; 12 and above fall through to msglib_c_last_error. */
    switch (k) {
    case 0: return msglib_c_get_string(request, "mOptStd.sOptRight", buffer, size, length);
    case 1: return msglib_c_get_date(request, "mOptSched.nEndDate", buffer, size, length);
    case 2: return msglib_c_to_json(request, 0, buffer, size, length);
    case 3: return msglib_c_to_json(request, MSGLIB_C_JSON_PRETTY, buffer, size, length);
    case 4: return msglib_c_dump(request, buffer, size, length);
    case 5: return msglib_c_get_doubles(request, "maUnderData[0].daCorrCoeff", buffer ? doubles : NULL, size, length);
    case 6: return msglib_c_get_ints(coupon, "iaAppPeriodNo", buffer ? ints : NULL, size, length);
    case 7: return msglib_c_class_name(3540, buffer, size, length);
    case 8: return msglib_c_field_label(3540, 0, buffer, size, length);
    case 9: return msglib_c_kind_name(MSGLIB_C_KIND_MESSAGES, buffer, size, length);
    case 10: return msglib_c_code_text(MSGLIB_C_UNKNOWN_FIELD, buffer, size, length);
    case 11: return msglib_c_error(request, buffer, size, length);
    default: return msglib_c_last_error(buffer, size, length);
    }
}

static void test_size_queries(void) {
    static const char failure[] = "msglib_c_get_double: M_EqStd: no field \"x\" in M_OptStd at mOptStd.x";
    static const int three[3] = {1, 2, 3};
    msglib_c_object *request = new_object("M_EqStd"), *coupon = new_object("M_IrFloaterCombiCpnU");
    char full[4096], byte;
    int k, pass, length, expected, code;
    double d;
    /* fill_request puts 2 values in daCorrCoeff, and iaAppPeriodNo gets 3. */
    fill_request(request);
    CHECK_OK(msglib_c_set_ints(coupon, "iaAppPeriodNo", three, 3));
    /* A failure stored on request and as the thread's text; each size query below must leave both. */
    CHECK_FAILS(msglib_c_get_double(request, "mOptStd.x", &d), MSGLIB_C_UNKNOWN_FIELD, failure);
    for (k = 0; k <= 12; ++k) {
        expected = -1;
        /* The list counts are known, 2 and 3; every other call runs once into 4096 bytes to learn
           its length. */
        if (k == 5 || k == 6)
            expected = k == 5 ? 2 : 3;
        else if (text_call(k, request, coupon, full, (int)sizeof full, &expected) != MSGLIB_C_OK)
            printf("c_api_test.c: text call %d failed\n", k);
        for (pass = 0; pass < 2; ++pass) {
            /* byte is seeded with 'x'; pass 1 gives its address with size 0, and it must stay 'x'. */
            byte = 'x';
            length = -1;
            /* Pass 0 gives a NULL buffer, pass 1 a real one, both with size 0. */
            code = text_call(k, request, coupon, pass ? &byte : NULL, 0, &length);
            if (code != MSGLIB_C_BUFFER_TOO_SMALL || length != expected || byte != 'x')
                printf("c_api_test.c: size query %d (%s buffer): %d, length %d, not %d\n", k, pass ? "a" : "no", code,
                       length, expected);
            CHECK(code == MSGLIB_C_BUFFER_TOO_SMALL && length == expected && byte == 'x');
            CHECK_TEXT(last_error(), failure);
            CHECK_TEXT(object_error(request), failure);
            /* coupon never failed: its text stays empty, also after k 6 asked for its list's
               count. */
            CHECK_TEXT(object_error(coupon), "");
        }
    }
    /* A code's fixed text into too small a buffer: its first bytes, and the
     * failure's text stays. Other too small buffers are failures with texts
     * of their own (test_values). */
    CHECK(msglib_c_code_text(MSGLIB_C_UNKNOWN_FIELD, full, 5, &length) == MSGLIB_C_BUFFER_TOO_SMALL);
    /* 5 bytes: "no f" and a zero. */
    CHECK_TEXT(full, "no f");
    CHECK_TEXT(last_error(), failure);
    CHECK_OK(msglib_c_free(request));
    CHECK_OK(msglib_c_free(coupon));
}

int main(void) {
#ifdef MSGLIB_C_TEST_BY_NAME
    /* With calls by name the function pointers are found first; if that fails, main returns 1
       before any test runs. */
    if (!msglib_c_load_by_name()) return 1;
#endif
    /* Each test frees what it made; the tests run in this order. */
    test_version();
    test_objects();
    test_values();
    test_bad_paths();
    test_set_and_unset();
    test_value_lists();
    test_messages();
    test_json();
    test_dump();
    test_generic_messages();
    test_many_generic_messages();
    test_catalogue();
    test_error_texts();
    test_size_queries();
    test_misuse();
    test_handle_values();
    test_code_texts();
    test_exact_buffers();
    /* The closing line that the run's report ends with. */
    printf("%d passed, %d failed\n", passed, failed);
    /* Exit status 0 only when no check failed. */
    return failed == 0 ? 0 : 1;
}
