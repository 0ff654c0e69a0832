// Every class of the dictionary and of the test family, as JSON and back: a
// fresh and a filled object, alone and as the elements of an array, written
// compact and pretty, read back to the same fields, the same dump and the
// same JSON.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "MsgJson.h"
#include "field_values.h"
#include "json_test_support.h"
#include "same_fields.h"
#include "test_family.h"

namespace {

// The document without the white space outside its strings: what the
// pretty form must come to.
std::string WithoutSpace(const std::string &json) {
    std::string out;
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            out += c;
            if (c == '\\') out += json[++i];
            if (c == '"') inString = false;
        } else if (c != ' ' && c != '\n') {
            out += c;
            inString = c == '"';
        }
    }
    return out;
}

// A filled object with lists of two elements at every level, down to the
// deepest that the class goes: the documents nest as deep as the class
// allows.
std::unique_ptr<CMsgBase> FilledToTheBottom(const TypeEntry &type, int salt) {
    std::unique_ptr<CMsgBase> object(type.make());
    Fill(*object, *type.info, -20); // Fill gives lists elements down to depth 3
    Rewrite(*object, *type.info, salt);
    return object;
}

class JsonEveryClass : public ::testing::TestWithParam<TypeEntry> {
protected:
    // The object goes to JSON, compact and pretty, and each form reads back
    // into a new object with the same fields, dump and JSON. Returns the
    // compact form.
    std::string RoundTrip(CMsgBase &object) {
        const TypeEntry &type = GetParam();
        const std::string compact = ToJson(object, *type.info);
        const std::string pretty = ToJson(object, *type.info, MsgJsonStyle::kPretty);
        EXPECT_EQ(WithoutSpace(pretty), compact);
        const std::string dump = DumpText(object);
        for (const std::string *json : {&compact, &pretty}) {
            std::unique_ptr<CMsgBase> back(type.make());
            EXPECT_EQ(FromJson(*back, *type.info, *json), 0) << LastError(*back);
            EXPECT_EQ(same_fields::FirstDifference(*back, object, *type.info), "") << "differs first";
            EXPECT_EQ(DumpText(*back), dump);
            EXPECT_EQ(ToJson(*back, *type.info), compact);
        }
        // The catalogue's road writes the same, for the catalogue's classes.
        CStream stream;
        if (MsgClassOf(object) == type.info) {
            EXPECT_EQ(MsgToJson(object, &stream), 0) << ThreadError();
            EXPECT_EQ(StreamText(stream), compact);
        } else {
            EXPECT_EQ(MsgToJson(object, &stream), kMsgJsonUnknownClass);
        }
        return compact;
    }
};

TEST_P(JsonEveryClass, FreshAndFilledObjectsRoundTrip) {
    const TypeEntry &type = GetParam();
    std::unique_ptr<CMsgBase> fresh(type.make());
    EXPECT_EQ(RoundTrip(*fresh), "{}");
    std::unique_ptr<CMsgBase> filled = FilledToTheBottom(type, 1);
    const std::string json = RoundTrip(*filled);
    // Every field of the class is set, so every label is written.
    for (int i = 0; i < type.info->fieldCount; ++i)
        EXPECT_THAT(json, ::testing::HasSubstr(std::string("\"") + type.info->labels[i] + "\":"));
}

// An array of a fresh and a filled element: a JSON array of an empty and a
// full object, read back into an array that held other elements.
TEST_P(JsonEveryClass, ArraysRoundTrip) {
    const TypeEntry &type = GetParam();
    std::unique_ptr<CMsgPtrArray> array(type.makeArray());
    ASSERT_EQ(array->SetSize(2), 2);
    std::unique_ptr<CMsgBase> filled = FilledToTheBottom(type, 2);
    type.copy(*array->GetAt(1), *filled);
    const std::string compact = ToJson(*array, *type.info);
    EXPECT_EQ(compact, "[{}," + ToJson(*filled, *type.info) + "]");
    const std::string pretty = ToJson(*array, *type.info, MsgJsonStyle::kPretty);
    EXPECT_EQ(WithoutSpace(pretty), compact);
    const std::string dump = DumpText(*array);
    for (const std::string *json : {&compact, &pretty}) {
        std::unique_ptr<CMsgPtrArray> back(type.makeArray());
        ASSERT_EQ(back->SetSize(3), 3);
        type.copy(*back->GetAt(0), *filled);
        EXPECT_EQ(FromJson(*back, *type.info, *json), 0) << LastError(*back);
        EXPECT_EQ(DumpText(*back), dump);
        EXPECT_EQ(ToJson(*back, *type.info), compact);
    }
    CStream stream;
    if (MsgElementClassOf(*array) == type.info) {
        EXPECT_EQ(MsgToJson(*array, &stream), 0) << ThreadError();
        EXPECT_EQ(StreamText(stream), compact);
    } else {
        EXPECT_EQ(MsgToJson(*array, &stream), kMsgJsonUnknownClass);
    }
}

INSTANTIATE_TEST_SUITE_P(Dictionary, JsonEveryClass, ::testing::ValuesIn(kTypes), TypeName);
INSTANTIATE_TEST_SUITE_P(TestFamily, JsonEveryClass, ::testing::ValuesIn(kTestFamilyTypes), TypeName);

} // namespace
