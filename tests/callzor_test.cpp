// The call-library layer: value types, the generic message and its
// dictionary, and the test seams.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "callzor.h"
#include "callzor_testing.h"
#include "market/M_TermData.h"
#include "test_support.h"

namespace {

using callzor_testing::Call;
using callzor_testing::ScopedFailure;

TEST(CString, SmallAndLargeTextsCopyAndMove) {
    const std::string longText(300, 'x');
    for (const std::string &value :
         {std::string(""), std::string("EUR"), std::string(23, 'a'), std::string(24, 'b'), longText}) {
        CString s(value.c_str());
        EXPECT_EQ(Text(s), value);
        EXPECT_EQ(s.IsValid(), !value.empty());
        CString copy(s);
        CString assigned;
        assigned = s;
        CString moved(std::move(copy));
        EXPECT_EQ(Text(assigned), value);
        EXPECT_EQ(Text(moved), value);
        EXPECT_EQ(copy.GetSize(), 0);
        CString &alias = s;
        s = alias; // self-assignment keeps the text
        EXPECT_EQ(Text(s), value);
    }
}

TEST(CString, AssignsFromItsOwnText) {
    CString s(std::string(40, 'q').c_str());
    s = s.ToStr() + 30; // a suffix of its own heap text
    EXPECT_EQ(Text(s), std::string(10, 'q'));
}

// A bad length or a null text with a length is refused and leaves the text
// as it was; a null text of no length is the empty text.
TEST(CString, AssignRefusesABadLengthOrText) {
    struct Case {
        const char *text;
        int size;
        bool assigned;
        std::string after;
    };
    const std::string before(30, 'h'); // on the heap, which a wrong move would free
    for (const Case &c : {Case{"x", -1, false, before}, Case{"x", INT_MIN, false, before},
                          Case{nullptr, 5, false, before}, Case{nullptr, 0, true, ""}}) {
        CString s(before.c_str());
        EXPECT_EQ(s.Assign(c.text, c.size), c.assigned) << c.size;
        EXPECT_EQ(Text(s), c.after) << c.size;
    }
}

// Two strings are equal when they hold the same bytes, as many of them: a
// text is never equal to a longer or shorter one that starts alike.
TEST(CString, EqualityComparesWholeTexts) {
    using namespace std::string_literals;
    struct Case {
        std::string a, b;
        bool equal;
    };
    const std::string heap(30, 'x');
    for (const Case &c : {Case{"EUR", "EUR", true}, Case{"EUR", "EU", false}, Case{"", "E", false}, Case{"", "", true},
                          Case{heap, heap + "y", false}, Case{heap, heap.substr(1), false},
                          Case{"ab\0c"s, "ab\0d"s, false}, Case{"ab\0c"s, "ab"s, false}}) {
        CString a, b;
        ASSERT_TRUE(a.Assign(c.a.data(), static_cast<int>(c.a.size())));
        ASSERT_TRUE(b.Assign(c.b.data(), static_cast<int>(c.b.size())));
        EXPECT_EQ(a == b, c.equal) << '"' << c.a << "\" == \"" << c.b << '"';
        EXPECT_EQ(b == a, c.equal) << '"' << c.b << "\" == \"" << c.a << '"';
    }
}

TEST(CString, FormatTakesValuesAsArguments) {
    CString s;
    EXPECT_EQ(s.Format("%s:%04d", "M_X", 10), 8);
    EXPECT_EQ(Text(s), "M_X:0010");
    EXPECT_EQ(Text(CFormat("%s", "100% sure\n")), "100% sure\n");
    const std::string longText(1000, 'z');
    EXPECT_EQ(Text(CFormat("[%s]", longText.c_str())), "[" + longText + "]");
    const char *none = nullptr; // a null format is the empty text
    EXPECT_EQ(s.Format(none, 0), 0);
    EXPECT_EQ(Text(s), "");
    EXPECT_EQ(Text(CFormat(none, 0)), "");
}

TEST(ValueTypes, StartUnsetAndRenderUnsetValues) {
    CInt i;
    CDbl d;
    CBool b;
    CDate n;
    CString s;
    EXPECT_FALSE(i.isSet || d.isSet || b.isSet || n.isSet || s.IsValid());
    EXPECT_EQ(i.value, 0);
    EXPECT_EQ(d.value, 0.0);
    for (const CString &r : {i.Repr(), d.Repr('f', -1), b.Repr(), n.Repr(), s.Repr()}) EXPECT_EQ(Text(r), kUnsetRepr);
    i = 7;
    d = 2.5;
    b = false;
    n = "20261213";
    EXPECT_EQ(Text(i.Repr()), "7");
    EXPECT_EQ(Text(d.Repr('f', 2)), "2.50");
    EXPECT_EQ(Text(d.Repr('s', 2)), "2.50"); // only floating conversions reach the format
    EXPECT_EQ(Text(b.Repr()), "N");
    EXPECT_EQ(Text(n.Repr()), "20261213");
}

TEST(ValueArrays, ReprJoinsElements) {
    CIntArray ints;
    EXPECT_EQ(Text(ints.Repr(", ", false)), "");
    for (int v : {1, -2, 3}) ints.Add(v);
    EXPECT_EQ(Text(ints.Repr(", ", false)), "1, -2, 3");
    EXPECT_EQ(Text(ints.Repr(";", true)), "{1;-2;3}");
    CDblArray dbls;
    dbls.Add(0.5);
    dbls.Add(2.0);
    EXPECT_EQ(Text(dbls.Repr(", ", false)), "5.000000000000000e-01, 2.000000000000000e+00");
    CIntArray copy = ints;
    copy.Add(4);
    EXPECT_EQ(ints.GetSize(), 3);
    EXPECT_EQ(copy.GetAt(3), 4);
    EXPECT_EQ(copy.GetAt(4), 0);
    EXPECT_EQ(copy.GetAt(-1), 0);
}

// A list's capacity doubles until doubling would pass the most values an int
// counts; then it takes that most, and beyond it refuses to grow.
TEST(ValueArrays, GrowthStopsAtTheLargestInt) {
    struct Case {
        int capacity, grown;
    };
    const Case cases[] = {{0, 4},
                          {4, 8},
                          {1000, 2000},
                          {INT_MAX / 2, INT_MAX - 1},
                          {INT_MAX / 2 + 1, INT_MAX},
                          {1 << 30, INT_MAX},
                          {INT_MAX - 1, INT_MAX},
                          {INT_MAX, 0}};
    for (const Case &c : cases) EXPECT_EQ(CIntArray::GrownCapacity(c.capacity), c.grown) << c.capacity;
    EXPECT_EQ(CDblArray::GrownCapacity(1 << 30), INT_MAX);
    CIntArray ints;
    EXPECT_EQ(ints.Add(1), 0);
}

TEST(CStream, AppendsBytes) {
    CStream stream;
    EXPECT_EQ(stream.AppendData("ab", 2), 0);
    EXPECT_EQ(stream.AppendData("c\0d", 3), 0);
    EXPECT_EQ(stream.GetSize(), 5);
    EXPECT_EQ(std::string(stream.GetData(), 5), std::string("abc\0d", 5));
    EXPECT_EQ(stream.AppendData(nullptr, 1), -1);
    EXPECT_EQ(stream.AppendData("x", -1), -1);
    EXPECT_EQ(stream.GetSize(), 5);
    EXPECT_EQ(stream.AppendData(nullptr, 0), 0);
    EXPECT_EQ(stream.GetSize(), 5);

    // One byte at a time through several sizes of the buffer: the append
    // that would fill its last byte, which the terminating zero needs, grows
    // it first (checked under the sanitizers).
    CStream grown;
    std::string expected;
    for (int i = 0; i < 600; ++i) {
        const char byte = static_cast<char>('a' + i % 26);
        ASSERT_EQ(grown.AppendData(&byte, 1), 0);
        expected += byte;
        ASSERT_EQ(std::string(grown.GetData(), static_cast<std::size_t>(grown.GetSize())), expected);
        ASSERT_EQ(grown.GetData()[grown.GetSize()], '\0');
    }
}

// A length that would take the stream past the largest int is refused
// before a byte is read: the sum of its size and the length must not wrap and
// slip past the growth (the bytes given here are fewer than the lengths
// claim, so any copy would show).
TEST(CStream, RefusesLengthsPastTheLargestStream) {
    CStream stream;
    ASSERT_EQ(stream.AppendData("abc", 3), 0);
    const char bytes[8] = {};
    for (int length : {INT_MAX, INT_MAX - 3, INT_MAX - 4}) {
        EXPECT_EQ(stream.AppendData(bytes, length), -1) << length;
        EXPECT_EQ(stream.GetSize(), 3);
    }
    EXPECT_STREQ(stream.GetData(), "abc");
}

// The bytes to append may be the stream's own, all of them or a part, also
// when the append moves the stream to a larger buffer.
TEST(CStream, AppendsItsOwnBytes) {
    CStream stream;
    std::string expected = "0123456789";
    ASSERT_EQ(stream.AppendData(expected.data(), 10), 0);
    while (expected.size() < 5000) { // through every growth of the buffer, 64 bytes to 8 KB
        ASSERT_EQ(stream.AppendData(stream.GetData(), stream.GetSize()), 0);
        expected += expected;
        ASSERT_EQ(stream.AppendData(stream.GetData() + 3, 5), 0);
        expected += expected.substr(3, 5);
        ASSERT_EQ(std::string(stream.GetData(), static_cast<std::size_t>(stream.GetSize())), expected);
    }
    // Bytes that run into the stream's end overlap where they go.
    ASSERT_EQ(stream.AppendData(stream.GetData() + stream.GetSize() - 1, 2), 0);
    expected += expected.back() + std::string(1, '\0');
    EXPECT_EQ(std::string(stream.GetData(), static_cast<std::size_t>(stream.GetSize())), expected);
}

TEST(CException, KeepsTextAndCode) {
    CException e("M_X_Array::[] out of index (0 <= 3 < 2)", -27);
    CException copy = e;
    EXPECT_STREQ(copy.GetText(), "M_X_Array::[] out of index (0 <= 3 < 2)");
    EXPECT_EQ(copy.GetCode(), -27);
}

TEST(CMsgDic, ValidMessageNumbers) {
    for (int n : {1, 10, 9999}) EXPECT_TRUE(CMsgDic::IsValidMsgNum(n)) << n;
    for (int n : {0, 10000, -1, -10}) EXPECT_FALSE(CMsgDic::IsValidMsgNum(n)) << n;
}

TEST(CMsgDic, KnowsTheDictionaryLabels) {
    CMsgDic *dic = MA_GetMsgDic();
    ASSERT_NE(dic, nullptr);
    EXPECT_EQ(dic, MA_GetMsgDic());
    EXPECT_EQ(dic->FindTag("sSysReasonText"), 7);
    EXPECT_EQ(dic->FindTag("maTrmPeriod"), 4569);
    EXPECT_EQ(dic->FindTag("dCapitalPaymentRatio"), 3634);
    EXPECT_EQ(dic->FindTag("sNoSuchLabel"), -1);
    EXPECT_EQ(dic->FindTag(nullptr), -1);
}

TEST(CMsg, NumbersAndPlaceInTree) {
    CMsg msg(3540);
    EXPECT_EQ(msg.GetSelfNum(), 3540);
    EXPECT_EQ(msg.GetMsgNum(), 3540);
    EXPECT_TRUE(msg.IsEmpty());
    msg.SetRootNum(42);
    EXPECT_EQ(msg.GetMsgNum(), 42);
    EXPECT_EQ(msg.GetSelfNum(), 3540);

    CMsg defaulted;
    EXPECT_EQ(defaulted.GetSelfNum(), 0);

    auto *nested = new CMsg(3404);
    ASSERT_EQ(msg.SetValue(4569, nested), 0);
    EXPECT_EQ(nested->GetParentMsg(), &msg);
    EXPECT_EQ(nested->GetSelfTagNum(), 4569);
    EXPECT_EQ(nested->GetMsgNum(), 42);
    EXPECT_FALSE(msg.IsEmpty());
}

// Assignment takes another message's number and cells but leaves the target
// where it is: a nested target still reports the tag it is nested under and
// its parent, whatever the source's place; a target nested nowhere stays so.
TEST(CMsg, AssignmentKeepsThePlaceInTheTree) {
    CMsg tree(3565), elsewhere(3540);
    auto *target = new CMsg(3404);
    ASSERT_EQ(tree.SetValue(4569, target), 0);
    auto *nestedSource = new CMsg(2258);
    ASSERT_EQ(elsewhere.SetValue(1039, nestedSource), 0);
    CMsg topSource(2143);
    for (const CMsg *source : {static_cast<const CMsg *>(nestedSource), static_cast<const CMsg *>(&topSource)}) {
        *target = *source;
        EXPECT_EQ(target->GetSelfNum(), source->GetSelfNum());
        EXPECT_EQ(target->GetSelfTagNum(), 4569) << source->GetSelfNum();
        EXPECT_EQ(target->GetParentMsg(), &tree);
    }
    CMsg top(1);
    top = *nestedSource;
    EXPECT_EQ(top.GetSelfTagNum(), 0);
    EXPECT_EQ(top.GetParentMsg(), nullptr);
}

// The root number that a message reports after an assignment: one nested
// nowhere takes the number of the source's tree; a nested one keeps its own
// tree's.
TEST(CMsg, AssignmentTakesTheRootNumberOfTheSourcesTree) {
    CMsg tree(3565);
    tree.SetRootNum(77);
    auto *nestedSource = new CMsg(3404);
    ASSERT_EQ(tree.SetValue(4569, nestedSource), 0);
    CMsg topSource(2143);
    topSource.SetRootNum(42);
    CMsg otherTree(10);
    auto *nestedTarget = new CMsg(3);
    ASSERT_EQ(otherTree.SetValue(1, nestedTarget), 0);
    struct Case {
        const CMsg *source;
        int top;    // what a target nested nowhere reports
        int nested; // what the nested target reports
    };
    for (const Case &c : {Case{nestedSource, 77, 10}, Case{&topSource, 42, 10}, Case{&tree, 77, 10}}) {
        CMsg top(1);
        top = *c.source;
        EXPECT_EQ(top.GetMsgNum(), c.top) << c.source->GetSelfNum();
        EXPECT_EQ(top.GetSelfNum(), c.source->GetSelfNum());
        *nestedTarget = *c.source;
        EXPECT_EQ(nestedTarget->GetMsgNum(), c.nested) << c.source->GetSelfNum();
    }
}

// A copied message's nested messages are nested under the copy, each under
// the tag its original was nested under, down the tree.
TEST(CMsg, CopiesNestTheirMessagesUnderTheSameTags) {
    CMsg source(1);
    auto *first = new CMsg(2), *second = new CMsg(3), *inner = new CMsg(4);
    ASSERT_EQ(first->SetValue(9, inner), 0);
    ASSERT_EQ(source.SetValue(5, first), 0);
    ASSERT_EQ(source.SetValue(7, second), 0);
    CMsg copied(source), assigned(6);
    assigned = source;
    for (CMsg *copy : {&copied, &assigned}) {
        CMsg *a = nullptr, *b = nullptr, *c = nullptr;
        ASSERT_EQ(copy->GetValue(5, &a), 0);
        ASSERT_EQ(copy->GetValue(7, &b), 0);
        ASSERT_EQ(a->GetValue(9, &c), 0);
        EXPECT_EQ(a->GetSelfTagNum(), 5);
        EXPECT_EQ(b->GetSelfTagNum(), 7);
        EXPECT_EQ(c->GetSelfTagNum(), 9);
        EXPECT_EQ(a->GetParentMsg(), copy);
        EXPECT_EQ(b->GetParentMsg(), copy);
        EXPECT_EQ(c->GetParentMsg(), a);
        EXPECT_NE(a, first);
    }
}

TEST(CMsg, GetValueByKind) {
    CMsg msg(1);
    CInt unsetInt;
    ASSERT_EQ(msg.SetValue(1, unsetInt), 0);
    ASSERT_EQ(msg.SetValue(2, 2.5), 0);
    ASSERT_EQ(msg.SetValue(3, CBool(true)), 0);
    ASSERT_EQ(msg.SetValue(4, "text"), 0);
    ASSERT_EQ(msg.SetValue(5, CDate("20261213")), 0);

    CInt i = CInt(9);
    EXPECT_EQ(msg.GetValue(1, &i), 0);
    EXPECT_FALSE(i.isSet); // the flag travels with the value
    CDbl d;
    EXPECT_EQ(msg.GetValue(2, &d), 0);
    EXPECT_EQ(d.value, 2.5);
    EXPECT_TRUE(d.isSet);
    CBool b;
    EXPECT_EQ(msg.GetValue(3, &b), 0);
    EXPECT_TRUE(b.value && b.isSet);
    CString s;
    EXPECT_EQ(msg.GetValue(4, &s), 0);
    EXPECT_EQ(Text(s), "text");
    CDate n;
    EXPECT_EQ(msg.GetValue(5, &n), 0);
    EXPECT_EQ(Text(n.text), "20261213");
    EXPECT_TRUE(n.isSet);

    // Nothing under the tag: -1, and the value is left alone.
    CInt kept(5);
    EXPECT_EQ(msg.GetValue(99, &kept), CALLZOR_NOT_FOUND);
    EXPECT_EQ(kept.value, 5);
    // A value of another kind under the tag is a failure, not a conversion.
    EXPECT_EQ(msg.GetValue(4, &kept), CALLZOR_WRONG_KIND);
    CMsg *nested = nullptr;
    EXPECT_EQ(msg.GetValue(1, &nested), CALLZOR_WRONG_KIND);
    EXPECT_EQ(msg.GetValue(1, static_cast<CInt *>(nullptr)), CALLZOR_BAD_ARGUMENT);
}

TEST(CMsg, ListsCollectEveryCellUnderTheTag) {
    for (bool ascending : {true, false}) {
        CMsg msg(1);
        if (!ascending) {
            ASSERT_EQ(msg.SetValue(50, 1), 0);
        }
        for (int v : {1, 2, 3}) ASSERT_EQ(msg.SetValue(10, v), 0);
        ASSERT_EQ(msg.SetValue(20, 1.5), 0);
        if (!ascending) {
            ASSERT_EQ(msg.SetValue(10, 4), 0); // out of order: found all the same
        }
        CIntArray ints;
        ints.Add(99);
        ASSERT_EQ(msg.GetValue(10, &ints), 0);
        ASSERT_EQ(ints.GetSize(), ascending ? 3 : 4);
        EXPECT_EQ(ints.GetAt(0), 1);
        EXPECT_EQ(ints.GetAt(2), 3);
        CDblArray dbls;
        EXPECT_EQ(msg.GetValue(20, &dbls), 0);
        EXPECT_EQ(dbls.GetSize(), 1);
        EXPECT_EQ(msg.GetValue(10, &dbls), CALLZOR_WRONG_KIND);
        EXPECT_EQ(msg.GetValue(30, &dbls), CALLZOR_NOT_FOUND);
        EXPECT_EQ(dbls.GetSize(), 1);
    }
}

TEST(CMsg, NestedMessagesAndLists) {
    CMsg msg(3565);
    CMsg *first = new CMsg(3404);
    CMsg *second = new CMsg(3404);
    ASSERT_EQ(msg.SetValue(4569, first), 0);
    ASSERT_EQ(msg.SetValue(4569, second), 0);
    CMsgArray list;
    ASSERT_EQ(msg.GetValue(4569, &list), 0);
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(list.GetAt(0), first);
    EXPECT_EQ(list.GetAt(1), second);
    EXPECT_EQ(list.GetAt(2), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    CMsgArray copy;
    copy = list; // refers to the same messages, owns none
    EXPECT_EQ(copy.GetAt(1), second);
    CMsg *got = nullptr;
    ASSERT_EQ(msg.GetValue(4569, &got), 0);
    EXPECT_EQ(got, first);
    EXPECT_EQ(msg.GetValue(1, &list), CALLZOR_NOT_FOUND);

    // Written out of tag order: the list still holds every message under the
    // tag, in the order written.
    auto *third = new CMsg(3404);
    ASSERT_EQ(msg.SetValue(558, CDate("20261213")), 0);
    ASSERT_EQ(msg.SetValue(4569, third), 0);
    ASSERT_EQ(msg.GetValue(4569, &list), 0);
    ASSERT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list.GetAt(2), third);
    CMsgArray copied(list);
    EXPECT_EQ(copied.GetAt(2), third);
}

TEST(CMsg, RefusesAttachmentsThatWouldShareOrLoop) {
    CMsg root(1);
    auto *child = new CMsg(2);
    ASSERT_EQ(root.SetValue(5, child), 0);
    CMsg other(3);
    EXPECT_EQ(other.SetValue(5, child), CALLZOR_BAD_ARGUMENT);  // already owned by root
    EXPECT_EQ(child->SetValue(6, &root), CALLZOR_BAD_ARGUMENT); // root would own itself
    EXPECT_EQ(root.SetValue(5, &root), CALLZOR_BAD_ARGUMENT);
    EXPECT_EQ(root.SetValue(5, static_cast<CMsg *>(nullptr)), CALLZOR_BAD_ARGUMENT);
    EXPECT_EQ(root.SetValue(5, static_cast<const char *>(nullptr)), CALLZOR_BAD_ARGUMENT);
}

// A list read from a message lists the nested messages themselves: it stays
// right while the parent's cells move from inside the message to the heap
// or to a larger table, and so do its copies.
TEST(CMsgArray, KeepsListingTheMessagesWhileTheParentGrows) {
    struct Case {
        const char *name;
        int listed; // nested messages under the tag when the list is read
        bool apart; // another tag between them
    };
    for (const Case &c :
         {Case{"inline cells", 2, false}, Case{"heap cells", 20, false}, Case{"cells apart", 4, true}}) {
        SCOPED_TRACE(c.name);
        CMsg msg(3565);
        std::vector<CMsg *> nested;
        for (int i = 0; i < c.listed; ++i) {
            nested.push_back(new CMsg(3404));
            ASSERT_EQ(msg.SetValue(4569, nested.back()), 0);
            if (c.apart) {
                ASSERT_EQ(msg.SetValue(558, i), 0);
            }
        }
        CMsgArray list;
        ASSERT_EQ(msg.GetValue(4569, &list), 0);
        CMsgArray assigned;
        assigned = list;
        CMsgArray copied(list);
        for (int i = 0; i < 200; ++i) ASSERT_EQ(msg.SetValue(9000 + i, i), 0); // moves the cells, twice or more
        for (const CMsgArray *l : {&list, &assigned, &copied}) {
            ASSERT_EQ(l->GetSize(), c.listed);
            for (int i = 0; i < c.listed; ++i) EXPECT_EQ(l->GetAt(i), nested[i]) << i;
        }
    }
}

// Ownership is the library's own record: rewriting the parent pointer gives
// no message a second owner and no tree a cycle, and the walk that looks for
// a cycle ends even when the parent pointers form one.
TEST(CMsg, OwnershipDoesNotFollowTheParentPointer) {
    auto root = std::make_unique<CMsg>(1);
    auto *child = new CMsg(2);
    ASSERT_EQ(root->SetValue(5, child), 0);
    ASSERT_EQ(child->SetValue(6, new CMsg(3)), 0);

    child->SetParentMsg(nullptr);
    EXPECT_EQ(child->GetParentMsg(), nullptr);                       // the pointer is the client's to set
    EXPECT_EQ(child->SetValue(7, root.get()), CALLZOR_BAD_ARGUMENT); // root would own itself
    CMsg other(4);
    EXPECT_EQ(other.SetValue(5, child), CALLZOR_BAD_ARGUMENT); // root still owns it
    child->SetParentMsg(&other);
    EXPECT_EQ(child->GetParentMsg(), &other);
    EXPECT_EQ(other.SetValue(5, child), CALLZOR_BAD_ARGUMENT);

    // Parent pointers in a loop: attaching still ends, and decides by ownership.
    CMsg a(10), b(11);
    a.SetParentMsg(&b);
    b.SetParentMsg(&a);
    auto *withChildren = new CMsg(12);
    ASSERT_EQ(withChildren->SetValue(1, new CMsg(13)), 0);
    EXPECT_EQ(a.SetValue(1, withChildren), 0);
    auto *owned = new CMsg(14);
    ASSERT_EQ(owned->SetValue(1, new CMsg(15)), 0);
    ASSERT_EQ(withChildren->SetValue(2, owned), 0);
    EXPECT_EQ(owned->SetValue(3, withChildren), CALLZOR_BAD_ARGUMENT);
    EXPECT_EQ(b.SetValue(1, withChildren), CALLZOR_BAD_ARGUMENT);
    EXPECT_EQ(withChildren->GetParentMsg(), &a);
    root.reset(); // releases root, child and grandchild once each (checked under the sanitizers)
}

// Every message of a tree reports the outermost message's number, whether it
// was attached before or after its own nested messages; setting the number
// on any of them sets it for the tree.
TEST(CMsg, RootNumberIsTheOutermostMessages) {
    CMsg root(3540);
    auto *bottomUp = new CMsg(3404); // gets its nested message first
    auto *inner = new CMsg(2143);
    ASSERT_EQ(bottomUp->SetValue(1, inner), 0);
    EXPECT_EQ(inner->GetMsgNum(), 3404);
    ASSERT_EQ(root.SetValue(2, bottomUp), 0);
    auto *topDown = new CMsg(3405); // attached first, then given its own
    ASSERT_EQ(root.SetValue(3, topDown), 0);
    auto *late = new CMsg(2144);
    ASSERT_EQ(topDown->SetValue(1, late), 0);
    for (CMsg *m : {&root, bottomUp, inner, topDown, late}) EXPECT_EQ(m->GetMsgNum(), 3540) << m->GetSelfNum();

    inner->SetRootNum(77);
    for (CMsg *m : {&root, bottomUp, inner, topDown, late}) EXPECT_EQ(m->GetMsgNum(), 77) << m->GetSelfNum();
    EXPECT_EQ(inner->GetSelfNum(), 2143);

    CMsg copy(*bottomUp); // a tree of its own, starting with the number it had
    EXPECT_EQ(copy.GetMsgNum(), 77);
    copy.SetRootNum(5);
    EXPECT_EQ(root.GetMsgNum(), 77);

    M_TermData data;
    ASSERT_EQ(data.maUnderTermOut.SetSize(2), 2);
    MsgPtr msg(data.ToMsg());
    ASSERT_TRUE(msg);
    CMsgArray list;
    ASSERT_EQ(msg->GetValue(1039, &list), 0);
    ASSERT_EQ(list.GetSize(), 2);
    for (int i = 0; i < list.GetSize(); ++i) EXPECT_EQ(list.GetAt(i)->GetMsgNum(), 3466);
}

TEST(CMsg, SetValueByLabel) {
    CMsg msg(10);
    ASSERT_EQ(msg.SetValue("sSysReasonText", "bad input"), 0);
    CString value("late");
    ASSERT_EQ(msg.SetValue("sBuySell", value), 0);
    EXPECT_EQ(msg.SetValue("sUnknownLabel", "x"), CALLZOR_BAD_ARGUMENT);
    CString s;
    ASSERT_EQ(msg.GetValue(7, &s), 0);
    EXPECT_EQ(Text(s), "bad input");
    ASSERT_EQ(msg.GetValue(147, &s), 0);
    EXPECT_EQ(Text(s), "late");
    ASSERT_EQ(msg.SetValue(7, value), 0);
}

// Assignment and copy give the target nested messages of its own, so that
// destroying both releases each one once (checked under the sanitizers).
TEST(CMsg, AssignmentCopiesNestedMessages) {
    CMsg source(3565);
    auto *nested = new CMsg(3404);
    ASSERT_EQ(nested->SetValue(205, CDate("20270101")), 0);
    ASSERT_EQ(source.SetValue(4569, nested), 0);
    ASSERT_EQ(source.SetValue(558, CDate("20261213")), 0);

    CMsg target(1);
    ASSERT_EQ(target.SetValue(1, 1), 0);
    target = source;
    CMsg copied(source);
    for (CMsg *m : {&target, &copied}) {
        EXPECT_EQ(m->GetSelfNum(), 3565);
        CMsg *got = nullptr;
        ASSERT_EQ(m->GetValue(4569, &got), 0);
        EXPECT_NE(got, nested);
        EXPECT_EQ(got->GetParentMsg(), m);
        CDate date;
        ASSERT_EQ(got->GetValue(205, &date), 0);
        EXPECT_EQ(Text(date.text), "20270101");
        CInt gone;
        EXPECT_EQ(m->GetValue(1, &gone), CALLZOR_NOT_FOUND);
    }
    CMsg &alias = target;
    target = alias;
    EXPECT_EQ(CallzorInspector::CellCount(target), 2);
}

TEST(CMsg, AssignmentFromOwnDescendant) {
    CMsg root(1);
    auto *child = new CMsg(2);
    ASSERT_EQ(child->SetValue(7, "inner"), 0);
    ASSERT_EQ(root.SetValue(5, child), 0);
    root = *child;
    EXPECT_EQ(root.GetSelfNum(), 2);
    CString s;
    EXPECT_EQ(root.GetValue(7, &s), 0);
    EXPECT_EQ(Text(s), "inner");
}

TEST(CMsg, DeepNestingIsReleasedWithoutRecursion) {
    auto root = std::make_unique<CMsg>(1);
    CMsg *tip = root.get();
    for (int i = 0; i < 100000; ++i) {
        auto *next = new CMsg(1);
        ASSERT_EQ(tip->SetValue(1, next), 0);
        tip = next;
    }
    CMsg copy(*root);
    EXPECT_EQ(CallzorInspector::CellCount(copy), 1);
    root.reset();
}

TEST(CMsgValue, CopiesOwnTheirNestedMessage) {
    CMsg msg(1);
    ASSERT_EQ(msg.SetValue(3, new CMsg(2)), 0);
    ASSERT_EQ(msg.SetValue(4, "a text longer than the inline storage"), 0);
    const CMsgValue *cell = CallzorInspector::CellAt(msg, 0);
    ASSERT_NE(cell, nullptr);
    CMsgValue copy(*cell);
    ASSERT_NE(copy.GetMsg(), nullptr);
    EXPECT_NE(copy.GetMsg(), cell->GetMsg());
    copy = *CallzorInspector::CellAt(msg, 1);
    EXPECT_EQ(copy.GetMsg(), nullptr);
    EXPECT_STREQ(copy.GetText(), "a text longer than the inline storage");
    EXPECT_EQ(copy.GetKind(), CMsgValue::kStr);
}

TEST(Inspector, EnumeratesCellsInOrder) {
    CMsg msg(1);
    ASSERT_EQ(msg.SetValue(8, CInt()), 0);
    ASSERT_EQ(msg.SetValue(6, CDbl(1.0)), 0);
    ASSERT_EQ(msg.SetValue(7, ""), 0);
    ASSERT_EQ(CallzorInspector::CellCount(msg), 3);
    const CMsgValue *c0 = CallzorInspector::CellAt(msg, 0);
    const CMsgValue *c1 = CallzorInspector::CellAt(msg, 1);
    const CMsgValue *c2 = CallzorInspector::CellAt(msg, 2);
    EXPECT_EQ(c0->GetTag(), 8);
    EXPECT_EQ(c0->GetKind(), CMsgValue::kInt);
    EXPECT_FALSE(c0->IsSet());
    EXPECT_EQ(c1->GetTag(), 6);
    EXPECT_TRUE(c1->IsSet());
    EXPECT_EQ(c2->GetKind(), CMsgValue::kStr);
    EXPECT_EQ(CallzorInspector::CellAt(msg, 3), nullptr);
    // Reading still finds values written out of tag order.
    CInt i;
    EXPECT_EQ(msg.GetValue(8, &i), 0);
}

TEST(Injection, FailsTheChosenCall) {
    CMsg msg(1);
    ASSERT_EQ(msg.SetValue(1, 1), 0);
    ASSERT_EQ(msg.SetValue(2, 2), 0);
    {
        ScopedFailure failure(Call::GetValue, 2, -5);
        CInt v;
        EXPECT_EQ(msg.GetValue(1, &v), 0); // another tag
        EXPECT_EQ(msg.GetValue(2, &v), -5);
        EXPECT_EQ(msg.GetValue(2, &v), 0); // once only
    }
    {
        ScopedFailure failure(Call::SetValue, -1, -9, 2);
        EXPECT_EQ(msg.SetValue(3, 3), 0);
        EXPECT_EQ(msg.SetValue(4, 4), -9); // the second call, any tag
        EXPECT_EQ(CallzorInspector::CellCount(msg), 3);
    }
    {
        ScopedFailure failure(Call::SetValue, 5, -7);
        auto *nested = new CMsg(2);
        EXPECT_EQ(msg.SetValue(5, nested), -7);
        EXPECT_EQ(nested->GetParentMsg(), nullptr); // still the caller's
        delete nested;
    }
}

} // namespace
