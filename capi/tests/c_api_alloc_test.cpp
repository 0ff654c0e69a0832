// Every allocation of every function of the C interface fails in turn
// (counting_allocator.h): the function returns 0, or MSGLIB_C_OUT_OF_MEMORY
// with "Out of memory" as the thread's text and the object's alike; a new
// handle's place is then NULL; load, from_json and the list and text setters
// leave the object as it was; dump never hands out a text cut short; and
// nothing leaks. The library's allocations reach the program's operator new,
// which the allocator replaces, as every ELF program's do.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CMsg.h"
#include "c_api_texts.h"
#include "counting_allocator.h"
#include "msglib_c.h"

namespace {

constexpr char kOutOfMemory[] = "Out of memory";
constexpr char kLong[] = "a text much longer than the inline storage of a string";

std::string Dump(msglib_c_object *object) {
    std::vector<char> text(65536);
    int length = 0;
    EXPECT_EQ(msglib_c_dump(object, text.data(), static_cast<int>(text.size()), &length), MSGLIB_C_OK);
    return std::string(text.data(), static_cast<std::size_t>(length));
}

// A request whose copies, documents and generic messages need memory of
// every sort: long texts, lists, elements, nested messages.
msglib_c_object *Request() {
    msglib_c_object *request = nullptr;
    EXPECT_EQ(msglib_c_new("M_EqStd", &request), MSGLIB_C_OK);
    const double correlations[3] = {1.0, 0.3, 0.2};
    EXPECT_EQ(msglib_c_set_string(request, "mOptStd.sOptRight", kLong), MSGLIB_C_OK);
    EXPECT_EQ(msglib_c_set_double(request, "mOptStd.dStrike", 100.5), MSGLIB_C_OK);
    EXPECT_EQ(msglib_c_resize(request, "maUnderSpecB", 3), MSGLIB_C_OK);
    EXPECT_EQ(msglib_c_set_string(request, "maUnderSpecB[2].sCcy", kLong), MSGLIB_C_OK);
    EXPECT_EQ(msglib_c_resize(request, "maUnderData", 2), MSGLIB_C_OK);
    EXPECT_EQ(msglib_c_set_doubles(request, "maUnderData[1].daCorrCoeff", correlations, 3), MSGLIB_C_OK);
    EXPECT_EQ(msglib_c_set_date(request, "mOptSched.nEndDate", "20271215 and a long tail"), MSGLIB_C_OK);
    return request;
}

// What a case's call may do to its object when it fails.
enum class OnFailure { kUnchanged, kAnyChange };

struct Case {
    const char *name;
    OnFailure onFailure;
    // Calls the function on object (a filled request); returns its code. On
    // success it checks what came out itself.
    std::function<int(msglib_c_object *object)> call;
};

// A call that makes a new handle: NULL on failure, a live object on success.
int NewHandle(const std::function<int(msglib_c_object **)> &make) {
    msglib_c_object *made = reinterpret_cast<msglib_c_object *>(static_cast<std::uintptr_t>(0x10));
    int code = 0;
    Failing([&] { code = make(&made); });
    if (code != MSGLIB_C_OK) {
        EXPECT_EQ(made, nullptr);
        return code;
    }
    int number = 0;
    EXPECT_EQ(msglib_c_class_of(made, &number), MSGLIB_C_OK);
    msglib_c_free(made);
    return code;
}

class CApiAllocationFailure : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The tables of handles and of generic messages make their storage
        // once, at the first use; that is no leak of a call.
        msglib_c_object *object = Request();
        msglib_c_msg *msg = nullptr;
        ASSERT_EQ(msglib_c_to_msg(object, &msg), MSGLIB_C_OK);
        msglib_c_msg_free(msg);
        msglib_c_free(object);
    }
};

TEST_F(CApiAllocationFailure, EveryFunctionReportsItAndKeepsItsRules) {
    msglib_c_object *reference = Request();
    const std::string json = Json(reference);
    const std::string dump = Dump(reference);
    msglib_c_msg *referenceMsg = nullptr;
    ASSERT_EQ(msglib_c_to_msg(reference, &referenceMsg), MSGLIB_C_OK);
    const std::vector<Case> cases = {
        {"new", OnFailure::kAnyChange,
         [](msglib_c_object *) {
             return NewHandle([](msglib_c_object **made) { return msglib_c_new("M_EqStd", made); });
         }},
        {"new_number", OnFailure::kAnyChange,
         [](msglib_c_object *) {
             return NewHandle([](msglib_c_object **made) { return msglib_c_new_number(3540, made); });
         }},
        {"copy", OnFailure::kUnchanged,
         [](msglib_c_object *o) { return NewHandle([o](msglib_c_object **made) { return msglib_c_copy(o, made); }); }},
        {"clear", OnFailure::kUnchanged,
         [](msglib_c_object *o) {
             int code = 0;
             Failing([&] { code = msglib_c_clear(o); });
             if (code == MSGLIB_C_OK) {
                 EXPECT_EQ(Json(o), "{}");
             }
             return code;
         }},
        {"set_string", OnFailure::kUnchanged,
         [](msglib_c_object *o) {
             int code = 0;
             Failing([&] { code = msglib_c_set_string(o, "maUnderSpecB[0].sCcy", kLong); });
             return code;
         }},
        {"set_date", OnFailure::kUnchanged,
         [](msglib_c_object *o) {
             int code = 0;
             Failing([&] { code = msglib_c_set_date(o, "mOptSched.nEndDate", kLong); });
             return code;
         }},
        {"set_doubles", OnFailure::kUnchanged,
         [](msglib_c_object *o) {
             const double values[5] = {1, 2, 3, 4, 5};
             int code = 0;
             Failing([&] { code = msglib_c_set_doubles(o, "maUnderData[0].daCorrCoeff", values, 5); });
             return code;
         }},
        {"append_double", OnFailure::kUnchanged,
         [](msglib_c_object *o) {
             int code = 0;
             Failing([&] { code = msglib_c_append_double(o, "maUnderData[0].daCorrCoeff", 0.5); });
             return code;
         }},
        {"resize a value list", OnFailure::kUnchanged,
         [](msglib_c_object *o) {
             int code = 0;
             Failing([&] { code = msglib_c_resize(o, "maUnderData[1].daCorrCoeff", 40); });
             return code;
         }},
        {"resize a list of messages", OnFailure::kUnchanged,
         [](msglib_c_object *o) {
             int code = 0;
             Failing([&] { code = msglib_c_resize(o, "maUnderSpecB", 6); });
             return code;
         }},
        {"append_message", OnFailure::kUnchanged,
         [](msglib_c_object *o) {
             msglib_c_object *element = nullptr;
             EXPECT_EQ(msglib_c_new("M_UnderSpecB", &element), MSGLIB_C_OK);
             EXPECT_EQ(msglib_c_set_string(element, "sCcy", kLong), MSGLIB_C_OK);
             int code = 0;
             Failing([&] { code = msglib_c_append_message(o, "maUnderSpecB", element); });
             msglib_c_free(element);
             return code;
         }},
        {"get_message", OnFailure::kUnchanged,
         [](msglib_c_object *o) {
             msglib_c_object *element = nullptr;
             EXPECT_EQ(msglib_c_new("M_UnderSpecB", &element), MSGLIB_C_OK);
             int code = 0;
             Failing([&] { code = msglib_c_get_message(o, "maUnderSpecB[2]", element); });
             msglib_c_free(element);
             return code;
         }},
        {"set_message", OnFailure::kAnyChange,
         [](msglib_c_object *o) {
             msglib_c_object *element = nullptr;
             EXPECT_EQ(msglib_c_new("M_UnderSpecB", &element), MSGLIB_C_OK);
             EXPECT_EQ(msglib_c_set_string(element, "sCcy", kLong), MSGLIB_C_OK);
             int code = 0;
             Failing([&] { code = msglib_c_set_message(o, "maUnderSpecB[0]", element); });
             msglib_c_free(element);
             return code;
         }},
        {"unset", OnFailure::kAnyChange,
         [](msglib_c_object *o) {
             int code = 0;
             Failing([&] { code = msglib_c_unset(o, "maUnderSpecB[2]"); });
             return code;
         }},
        {"to_json", OnFailure::kUnchanged,
         [&json](msglib_c_object *o) {
             std::vector<char> text(65536);
             int length = 0, code = 0;
             Failing([&] { code = msglib_c_to_json(o, 0, text.data(), static_cast<int>(text.size()), &length); });
             if (code == MSGLIB_C_OK) {
                 EXPECT_EQ(std::string(text.data(), static_cast<std::size_t>(length)), json);
             }
             return code;
         }},
        {"from_json", OnFailure::kAnyChange, // its own test below
         [&json](msglib_c_object *o) {
             int code = 0;
             EXPECT_EQ(msglib_c_clear(o), MSGLIB_C_OK);
             EXPECT_EQ(msglib_c_set_double(o, "mOptStd.dStrike", 7.0), MSGLIB_C_OK);
             Failing([&] { code = msglib_c_from_json(o, json.c_str(), -1, 0); });
             if (code == MSGLIB_C_OK) {
                 EXPECT_EQ(Json(o), json);
             }
             return code;
         }},
        {"dump", OnFailure::kUnchanged,
         [&dump](msglib_c_object *o) {
             std::vector<char> text(65536);
             int length = 0, code = 0;
             Failing([&] { code = msglib_c_dump(o, text.data(), static_cast<int>(text.size()), &length); });
             if (code == MSGLIB_C_OK) {
                 EXPECT_EQ(std::string(text.data(), static_cast<std::size_t>(length)), dump);
             }
             return code;
         }},
        {"dump into a small buffer", OnFailure::kUnchanged,
         [&dump](msglib_c_object *o) {
             char text[16];
             int length = 0, code = 0;
             Failing([&] { code = msglib_c_dump(o, text, sizeof text, &length); });
             if (code == MSGLIB_C_BUFFER_TOO_SMALL) {
                 EXPECT_EQ(length, static_cast<int>(dump.size()));
                 return MSGLIB_C_OK;
             }
             EXPECT_NE(code, MSGLIB_C_OK);
             return code;
         }},
        {"to_msg", OnFailure::kUnchanged,
         [](msglib_c_object *o) {
             msglib_c_msg *msg = reinterpret_cast<msglib_c_msg *>(static_cast<std::uintptr_t>(0x10));
             int code = 0;
             Failing([&] { code = msglib_c_to_msg(o, &msg); });
             if (code != MSGLIB_C_OK) {
                 EXPECT_EQ(msg, nullptr);
                 return code;
             }
             EXPECT_EQ(msglib_c_msg_free(msg), MSGLIB_C_OK);
             return code;
         }},
        {"load", OnFailure::kAnyChange, // its own test below
         [&json, referenceMsg](msglib_c_object *o) {
             int code = 0;
             EXPECT_EQ(msglib_c_clear(o), MSGLIB_C_OK);
             EXPECT_EQ(msglib_c_set_double(o, "mOptStd.dStrike", 7.0), MSGLIB_C_OK);
             EXPECT_EQ(msglib_c_resize(o, "maUnderSpecB", 5), MSGLIB_C_OK);
             Failing([&] { code = msglib_c_load(o, referenceMsg); });
             if (code == MSGLIB_C_OK) {
                 EXPECT_EQ(Json(o), json);
             }
             return code;
         }},
        {"a failure's text kept on the object", OnFailure::kUnchanged,
         [](msglib_c_object *o) {
             int code = 0;
             double d = 0;
             Failing([&] { code = msglib_c_get_double(o, "mOptStd.dStrikeOfAnotherName", &d); });
             if (code == MSGLIB_C_UNKNOWN_FIELD) {
                 const char *text = "msglib_c_get_double: M_EqStd: no field \"dStrikeOfAnotherName\" in M_OptStd at "
                                    "mOptStd.dStrikeOfAnotherName";
                 EXPECT_EQ(LastError(), text);
                 EXPECT_EQ(ObjectError(o), text);
                 return MSGLIB_C_OK;
             }
             return code;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EveryAllocationFails([&] {
            msglib_c_object *object = Request();
            const std::string before = Json(object);
            const int code = c.call(object);
            if (code != MSGLIB_C_OK) {
                EXPECT_EQ(code, MSGLIB_C_OUT_OF_MEMORY) << LastError();
                EXPECT_EQ(LastError(), kOutOfMemory);
                if (std::string(c.name) != "new" && std::string(c.name) != "new_number") {
                    EXPECT_EQ(ObjectError(object), kOutOfMemory);
                }
                if (c.onFailure == OnFailure::kUnchanged) {
                    EXPECT_EQ(Json(object), before);
                }
            }
            msglib_c_free(object);
        });
    }
    msglib_c_msg_free(referenceMsg);
    msglib_c_free(reference);
}

// load and from_json, failing, leave what the object held before them.
TEST_F(CApiAllocationFailure, LoadAndFromJsonLeaveTheObjectAsItWas) {
    msglib_c_object *reference = Request();
    const std::string json = Json(reference);
    msglib_c_msg *msg = nullptr;
    ASSERT_EQ(msglib_c_to_msg(reference, &msg), MSGLIB_C_OK);
    for (int road = 0; road < 2; ++road) {
        SCOPED_TRACE(road == 0 ? "load" : "from_json");
        EveryAllocationFails([&] {
            msglib_c_object *object = nullptr;
            ASSERT_EQ(msglib_c_new("M_EqStd", &object), MSGLIB_C_OK);
            ASSERT_EQ(msglib_c_set_double(object, "mOptStd.dStrike", 7.0), MSGLIB_C_OK);
            ASSERT_EQ(msglib_c_resize(object, "maUnderSpecB", 5), MSGLIB_C_OK);
            ASSERT_EQ(msglib_c_set_string(object, "maUnderSpecB[4].sCcy", kLong), MSGLIB_C_OK);
            const std::string before = Json(object);
            int code = 0;
            Failing([&] {
                code = road == 0 ? msglib_c_load(object, msg) : msglib_c_from_json(object, json.c_str(), -1, 0);
            });
            if (code == MSGLIB_C_OK) {
                EXPECT_NE(Json(object), before);
            } else {
                EXPECT_EQ(code, MSGLIB_C_OUT_OF_MEMORY);
                EXPECT_EQ(ObjectError(object), kOutOfMemory);
                EXPECT_EQ(Json(object), before);
            }
            msglib_c_free(object);
        });
    }
    msglib_c_msg_free(msg);
    msglib_c_free(reference);
}

// A list of messages resized to many more elements makes its table once:
// one allocation for each fresh element and a few for the table, not a
// table again and again as it grows an element at a time.
TEST_F(CApiAllocationFailure, ResizeMakesTheTableOnce) {
    msglib_c_object *request = nullptr;
    ASSERT_EQ(msglib_c_new("M_EqStd", &request), MSGLIB_C_OK);
    ASSERT_EQ(msglib_c_resize(request, "maUnderSpecB", 1), MSGLIB_C_OK);
    const long long before = g_alloc.live;
    g_alloc.counted = 0;
    g_alloc.failAt = 1LL << 60; // counted, never failing
    const int code = msglib_c_resize(request, "maUnderSpecB", 5001);
    const long long made = g_alloc.counted;
    g_alloc.failAt = 0;
    ASSERT_EQ(code, MSGLIB_C_OK);
    const long long elements = g_alloc.live - before; // each fresh element is one block
    EXPECT_EQ(elements, 5000);
    EXPECT_LE(made, elements + 2);
    int count = 0;
    ASSERT_EQ(msglib_c_count(request, "maUnderSpecB", &count), MSGLIB_C_OK);
    EXPECT_EQ(count, 5001);
    msglib_c_free(request);
}

// The tag of a field of a class, as the catalogue gives it; 0 for none.
int Tag(int classNumber, const char *wanted) {
    for (int i = 0, fields = 0; msglib_c_field_count(classNumber, &fields) == MSGLIB_C_OK && i < fields; ++i) {
        char label[64];
        int tag = 0, kind = 0, member = 0;
        if (msglib_c_field_label(classNumber, i, label, sizeof label, nullptr) == MSGLIB_C_OK &&
            msglib_c_field_info(classNumber, i, &tag, &kind, &member) == MSGLIB_C_OK && std::strcmp(label, wanted) == 0)
            return tag;
    }
    return 0;
}

// A C++ program's own generic message, loaded through the interface: a value
// of another kind under a field's tag is a message that is not one of the
// class (the call library's own code for it, which the header does not
// list, never comes out), and the object stays as it was.
TEST(CApiLoad, AnOwnMessageWithAValueOfAnotherKind) {
    msglib_c_object *option = nullptr;
    ASSERT_EQ(msglib_c_new("M_OptStd", &option), MSGLIB_C_OK);
    ASSERT_EQ(msglib_c_set_double(option, "dStrike", 90.0), MSGLIB_C_OK);
    const int dStrike = Tag(3435, "dStrike");
    ASSERT_GT(dStrike, 0);
    CMsg msg(3435);
    ASSERT_EQ(msg.SetValue(dStrike, "not a double"), 0);
    const std::string before = Json(option);
    EXPECT_EQ(msglib_c_load(option, reinterpret_cast<msglib_c_msg *>(&msg)), MSGLIB_C_WRONG_MESSAGE) << LastError();
    EXPECT_EQ(ObjectError(option), LastError());
    EXPECT_EQ(Json(option), before);
    msglib_c_free(option);
}

// A message that lacks sub-messages (ToMsg writes every one; a C++ program's
// own message need not), loaded into a filled object: as Load does, what the
// message holds is read on top of the object, and the sub-messages and lists
// that it lacks keep their contents.
TEST(CApiLoad, AMessageThatLacksSubMessagesKeepsThem) {
    int schedule = 0;
    ASSERT_EQ(msglib_c_class_by_name("M_OptSched", &schedule), MSGLIB_C_OK);
    const int endDate = Tag(schedule, "nEndDate"), scheduleTag = Tag(3540, "mOptSched");
    ASSERT_GT(endDate, 0);
    ASSERT_GT(scheduleTag, 0);
    CMsg msg(3540);
    CMsg *nested = new CMsg(schedule);
    ASSERT_EQ(nested->SetValue(endDate, CDate("20271215")), 0);
    ASSERT_EQ(msg.SetValue(scheduleTag, nested), 0);

    msglib_c_object *filled = Request();
    std::string expected = Json(filled);
    const std::string longDate = "\"20271215 and a long tail\"";
    ASSERT_NE(expected.find(longDate), std::string::npos);
    expected.replace(expected.find(longDate), longDate.size(), "\"20271215\"");
    ASSERT_EQ(msglib_c_load(filled, reinterpret_cast<msglib_c_msg *>(&msg)), MSGLIB_C_OK) << LastError();
    EXPECT_EQ(Json(filled), expected);
    msglib_c_free(filled);
}

} // namespace
