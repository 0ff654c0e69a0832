// Every GetValue and SetValue that a class's Load and ToMsg make on their own
// generic message fails in turn, for every class of the dictionary: absent
// (-1) and failing (another negative code) results take their field kind's
// rule, the code is passed up, the text names class, message and tag, and the
// fields before the failure are read while those after it are untouched.
#include <gtest/gtest.h>

#include "field_values.h"

namespace {

using callzor_testing::Call;
using callzor_testing::ScopedFailure;

constexpr int kFailureCode = -5;

class CallFailure : public ::testing::TestWithParam<TypeEntry> {};

std::string FailText(const TypeEntry &type, const char *what, int tag) {
    char text[160];
    std::snprintf(text, sizeof text, "%s:%s(M%04d.T%d) fail", type.name, what, type.number, tag);
    return text;
}

TEST_P(CallFailure, EveryGetValueOfLoad) {
    const TypeEntry &type = GetParam();
    std::unique_ptr<CMsgBase> source(type.make()), fresh(type.make());
    Fill(*source, *type.info, 0);
    MsgPtr msg(source->ToMsg());
    ASSERT_TRUE(msg);
    for (int i = 0; i < type.info->fieldCount; ++i) {
        const MsgField &failed = type.info->fields[i];
        const bool member = failed.kind == FieldKind::Msg || failed.kind == FieldKind::MsgArray;
        for (int code : {-1, kFailureCode}) {
            SCOPED_TRACE(std::string(type.info->labels[i]) + " fails with " + std::to_string(code));
            std::unique_ptr<CMsgBase> object(type.make());
            int r;
            {
                ScopedFailure failure(Call::GetValue, failed.tag, code, 1, type.number);
                r = object->Load(msg.get());
                EXPECT_FALSE(callzor_testing::FailureArmed());
            }
            const bool stops = !member && code != -1;
            if (stops) {
                EXPECT_EQ(r, code);
                EXPECT_EQ(LastError(*object), FailText(type, "GET_VAL_ONE", failed.tag));
            } else {
                EXPECT_EQ(r, 0); // absent, or a member that cannot be read: skipped
                EXPECT_EQ(LastError(*object), "");
            }
            for (int j = 0; j < type.info->fieldCount; ++j) {
                const MsgField &f = type.info->fields[j];
                const bool read = j < i || (j > i && !stops);
                EXPECT_TRUE(FieldEquals(*object, read ? *source : *fresh, f))
                    << type.info->labels[j] << (read ? " should be read" : " should be untouched");
            }
        }
    }
}

// Any negative code stops ToMsg: not found, out of memory, or another.
TEST_P(CallFailure, EverySetValueOfToMsg) {
    const TypeEntry &type = GetParam();
    std::unique_ptr<CMsgBase> source(type.make());
    Fill(*source, *type.info, 0);
    for (int i = 0; i < type.info->fieldCount; ++i) {
        const MsgField &failed = type.info->fields[i];
        for (int code : {-1, static_cast<int>(CALLZOR_NO_MEMORY), kFailureCode}) {
            SCOPED_TRACE(std::string(type.info->labels[i]) + " fails with " + std::to_string(code));
            {
                ScopedFailure failure(Call::SetValue, failed.tag, code, 1, type.number);
                EXPECT_EQ(source->ToMsg(), nullptr);
                EXPECT_FALSE(callzor_testing::FailureArmed());
            }
            EXPECT_EQ(LastError(*source), FailText(type, "SET_VAL_ONE", failed.tag));
            MsgPtr again(source->ToMsg()); // the object is still whole
            EXPECT_TRUE(again);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllClasses, CallFailure, ::testing::ValuesIn(kTypes), TypeName);

} // namespace
