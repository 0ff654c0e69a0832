// The table of handles when it is full, in a build of the C interface whose
// table holds kSlots objects (MSGLIB_C_TEST_TABLE_SLOTS) instead of millions:
// new, new_number and copy fail with MSGLIB_C_OUT_OF_MEMORY, a text that
// names the table as the cause, and a NULL handle; a free makes room for one
// more, and the freed handle stays freed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "c_api_texts.h"
#include "msglib_c.h"

namespace {

constexpr int kSlots = MSGLIB_C_TEST_TABLE_SLOTS;

msglib_c_object *NotNull() { return reinterpret_cast<msglib_c_object *>(std::uintptr_t{0x10}); }

std::string Full(const char *function) {
    return std::string(function) + ": the table of handles is full: " + std::to_string(kSlots) +
           " objects live at once, the most that it holds";
}

TEST(CApiHandleTable, WhenFullRefusesNewObjectsWithItsText) {
    std::vector<msglib_c_object *> live(kSlots);
    for (int i = 0; i < kSlots; ++i) ASSERT_EQ(msglib_c_new("M_OptStd", &live[i]), MSGLIB_C_OK) << i << LastError();
    for (int round = 0; round < 3; ++round) {
        msglib_c_object *none = NotNull();
        EXPECT_EQ(msglib_c_new("M_OptStd", &none), MSGLIB_C_OUT_OF_MEMORY);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(LastError(), Full("msglib_c_new"));
        none = NotNull();
        EXPECT_EQ(msglib_c_new_number(3540, &none), MSGLIB_C_OUT_OF_MEMORY);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(LastError(), Full("msglib_c_new_number"));
        none = NotNull();
        EXPECT_EQ(msglib_c_copy(live[1], &none), MSGLIB_C_OUT_OF_MEMORY);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(LastError(), Full("msglib_c_copy"));
        EXPECT_EQ(ObjectError(live[1]), Full("msglib_c_copy"));

        // One freed: room for one, in the freed one's slot, under another
        // handle.
        msglib_c_object *freed = live[round];
        ASSERT_EQ(msglib_c_free(freed), MSGLIB_C_OK);
        ASSERT_EQ(msglib_c_copy(live[kSlots - 1], &live[round]), MSGLIB_C_OK) << LastError();
        EXPECT_NE(live[round], freed);
        EXPECT_EQ(msglib_c_free(freed), MSGLIB_C_MISUSE);
        EXPECT_EQ(LastError(), "msglib_c_free: the object is the handle of an object freed already");
    }
    for (msglib_c_object *object : live) EXPECT_EQ(msglib_c_free(object), MSGLIB_C_OK);
}

} // namespace
