// The table of handles when it is full, in a build of the C interface whose
// table has kSlots slots (MSGLIB_C_TEST_TABLE_SLOTS) instead of millions, and
// gives a freed slot out again after kReuseAfter other frees
// (MSGLIB_C_TEST_TABLE_REUSE_AFTER) instead of 1,024: it holds kLimit objects
// at once. Past that, new, new_number and copy fail with
// MSGLIB_C_OUT_OF_MEMORY, a text that names the table as the cause, and a
// NULL handle; a free makes room for one more, and the freed handle stays
// freed. The wait holds also once the table has been full, when every slot
// has been used.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "c_api_texts.h"
#include "msglib_c.h"

namespace {

constexpr int kSlots = MSGLIB_C_TEST_TABLE_SLOTS;
constexpr int kReuseAfter = MSGLIB_C_TEST_TABLE_REUSE_AFTER;
constexpr int kLimit = kSlots - kReuseAfter;

msglib_c_object *NotNull() { return reinterpret_cast<msglib_c_object *>(std::uintptr_t{0x10}); }

std::string Full(const char *function) {
    return std::string(function) + ": the table of handles is full: " + std::to_string(kLimit) +
           " objects live at once, the most that it holds";
}

// The slot that a handle names: its index, the bits above the low one
// (msglib_c.cpp, HandleTable).
std::uintptr_t SlotOf(const msglib_c_object *handle) {
    constexpr int kIndexBits = sizeof(void *) == 8 ? 26 : 20;
    return reinterpret_cast<std::uintptr_t>(handle) >> 1 & ((std::uintptr_t{1} << kIndexBits) - 1);
}

TEST(CApiHandleTable, WhenFullRefusesNewObjectsWithItsText) {
    std::vector<msglib_c_object *> live(kLimit);
    for (int i = 0; i < kLimit; ++i) ASSERT_EQ(msglib_c_new("M_OptStd", &live[i]), MSGLIB_C_OK) << i << LastError();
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

        // One freed: room for one, under another handle.
        msglib_c_object *freed = live[round];
        ASSERT_EQ(msglib_c_free(freed), MSGLIB_C_OK);
        ASSERT_EQ(msglib_c_copy(live[kLimit - 1], &live[round]), MSGLIB_C_OK) << LastError();
        EXPECT_NE(live[round], freed);
        EXPECT_EQ(msglib_c_free(freed), MSGLIB_C_MISUSE);
        EXPECT_EQ(LastError(), "msglib_c_free: the object is the handle of an object freed already");
    }
    for (msglib_c_object *object : live) EXPECT_EQ(msglib_c_free(object), MSGLIB_C_OK);
}

// Objects made until the table refuses one, then many rounds of one freed
// and one made, more than there are slots, so that every slot has been used
// and is used again: the new object never takes the slot of one of the last
// kReuseAfter freed, the table is full again after it (no slot has waited
// long enough), and every freed handle stays freed, its writes refused, also
// when its slot holds a live object again.
TEST(CApiHandleTable, AFreedSlotWaitsAlsoOnceEverySlotWasUsed) {
    std::vector<msglib_c_object *> live;
    for (msglib_c_object *made = nullptr; msglib_c_new("M_OptStd", &made) == MSGLIB_C_OK;) live.push_back(made);
    EXPECT_EQ(LastError(), Full("msglib_c_new"));
    ASSERT_FALSE(live.empty());
    std::vector<msglib_c_object *> freed; // in the order of the frees
    for (int round = 0; round < 4 * kSlots; ++round) {
        const std::size_t k = static_cast<std::size_t>(round) * 7 % live.size();
        ASSERT_EQ(msglib_c_free(live[k]), MSGLIB_C_OK);
        freed.push_back(live[k]);
        ASSERT_EQ(msglib_c_new("M_OptStd", &live[k]), MSGLIB_C_OK) << "round " << round << ": " << LastError();
        for (std::size_t back = 1; back <= std::size_t{kReuseAfter} && back <= freed.size(); ++back)
            EXPECT_NE(SlotOf(live[k]), SlotOf(freed[freed.size() - back]))
                << "round " << round << ": the slot of the handle freed " << back << " frees ago";
        msglib_c_object *none = NotNull();
        EXPECT_EQ(msglib_c_new("M_OptStd", &none), MSGLIB_C_OUT_OF_MEMORY) << "round " << round;
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(LastError(), Full("msglib_c_new"));
    }
    for (msglib_c_object *handle : freed) {
        EXPECT_EQ(msglib_c_set_double(handle, "dStrike", 1.0), MSGLIB_C_MISUSE);
        EXPECT_EQ(LastError(), "msglib_c_set_double: the object is the handle of an object freed already");
    }
    for (msglib_c_object *object : live) {
        int set = -1;
        EXPECT_EQ(msglib_c_is_set(object, "dStrike", &set), MSGLIB_C_OK);
        EXPECT_EQ(set, 0);
        EXPECT_EQ(msglib_c_free(object), MSGLIB_C_OK);
    }
}

} // namespace
