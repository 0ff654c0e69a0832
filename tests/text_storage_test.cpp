// Texts at every storage boundary, through every layer: a string keeps 23
// bytes inline and 24 on the heap, a generic message's text cell likewise,
// and Dump builds a line in a 256-byte work buffer (a line of a 232-byte
// text is 257 bytes long).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "market/market.h"
#include "test_support.h"

namespace {

using ::testing::HasSubstr;

// Around each boundary: empty, inline, heap, a dump line that fills the work
// buffer exactly and ones that overflow it, and a long text.
const std::size_t kLengths[] = {0, 1, 22, 23, 24, 25, 230, 231, 232, 233, 1000};

std::string TextOf(std::size_t length, char fill) {
    std::string text(length, fill);
    for (std::size_t i = 0; i < length; i += 10) text[i] = static_cast<char>('0' + i / 10 % 10);
    return text;
}

TEST(TextStorage, StringsCopyAssignAndFormatAcrossTheBoundary) {
    for (std::size_t length : kLengths) {
        const std::string value = TextOf(length, 'a');
        SCOPED_TRACE("a text of " + std::to_string(length) + " bytes");
        const CString source(value.c_str());
        EXPECT_EQ(Text(source), value);
        EXPECT_EQ(source.GetSize(), static_cast<int>(length));
        const CString copy(source);
        EXPECT_EQ(Text(copy), value);
        EXPECT_NE(copy.ToStr(), source.ToStr());
        // Over targets of every length: inline to heap, heap to inline, a
        // heap text into a smaller and a larger heap buffer.
        for (std::size_t before : kLengths) {
            CString target(TextOf(before, 'b').c_str());
            target = source;
            EXPECT_EQ(Text(target), value) << "over " << before << " bytes";
            CString fromText(TextOf(before, 'b').c_str());
            fromText = value.c_str();
            EXPECT_EQ(Text(fromText), value) << "over " << before << " bytes";
            CString moved(TextOf(before, 'b').c_str());
            CString donor(source);
            moved = std::move(donor);
            EXPECT_EQ(Text(moved), value) << "over " << before << " bytes";
        }
        CString formatted;
        EXPECT_EQ(formatted.Format("%s", value.c_str()), static_cast<int>(length));
        EXPECT_EQ(Text(formatted), value);
        EXPECT_EQ(Text(CFormat("%s", value.c_str())), value);
    }
}

TEST(TextStorage, GenericMessageTextCells) {
    for (std::size_t length : kLengths) {
        const std::string value = TextOf(length, 'c');
        SCOPED_TRACE("a text of " + std::to_string(length) + " bytes");
        CMsg msg(10);
        ASSERT_EQ(msg.SetValue(7, value.c_str()), 0);
        ASSERT_EQ(msg.SetValue(8, CDate(value.c_str())), 0);
        const CMsg copy(msg);
        CMsg assigned(1);
        assigned = msg;
        for (const CMsg *m : {static_cast<const CMsg *>(&msg), &copy, static_cast<const CMsg *>(&assigned)}) {
            CString text("previous text, longer than the inline storage");
            ASSERT_EQ(m->GetValue(7, &text), 0);
            EXPECT_EQ(Text(text), value);
            CDate date("20261213");
            ASSERT_EQ(m->GetValue(8, &date), 0);
            EXPECT_EQ(Text(date.text), value);
            EXPECT_TRUE(date.isSet);
            EXPECT_EQ(std::string(CallzorInspector::CellAt(*m, 0)->GetText()), value);
        }
        EXPECT_NE(CallzorInspector::CellAt(copy, 0)->GetText(), CallzorInspector::CellAt(msg, 0)->GetText());
    }
}

// A cell copies a short text with a few fixed-size moves that overlap one
// another: every byte of a text of every length up to well past the inline
// storage must arrive, into a cell that held other bytes before, through
// SetValue, a copy of the message, and ToMsg.
TEST(TextStorage, EveryByteOfEveryShortLength) {
    for (int length = 0; length <= 64; ++length) {
        std::string value;
        for (int i = 0; i < length; ++i) value += static_cast<char>('!' + i); // no two bytes alike
        SCOPED_TRACE("a text of " + std::to_string(length) + " bytes");
        CMsg msg(10);
        ASSERT_EQ(msg.SetValue(7, std::string(23, '#').c_str()), 0);
        msg = CMsg(10); // the emptied cell keeps the old text's bytes
        ASSERT_EQ(msg.SetValue(7, value.c_str()), 0);
        const CMsg copy(msg);
        M_SysReject reject;
        reject.sSysReasonText = value.c_str();
        MsgPtr written(reject.ToMsg());
        ASSERT_TRUE(written);
        for (const CMsg *m : {static_cast<const CMsg *>(&msg), &copy, static_cast<const CMsg *>(written.get())}) {
            const CMsgValue *cell = CallzorInspector::CellAt(*m, m == written.get() ? 1 : 0);
            ASSERT_EQ(cell->GetTag(), 7);
            EXPECT_EQ(std::string(cell->GetText()), value);
            CString text;
            ASSERT_EQ(m->GetValue(7, &text), 0);
            EXPECT_EQ(Text(text), value);
        }
    }
}

// A string may hold a zero byte. The text that travels and the text that a
// dump shows are its C text, up to that byte, as every text that goes
// through a const char * or printf's "%s" is; and a string holds a value when
// that text is not empty, so that one whose first byte is zero dumps as an
// unset string does, before a round trip as after it. A date holds a value
// by its flag and shows its C text when set, empty or not.
TEST(TextStorage, AZeroByteEndsTheTextThatTravelsAndIsDumped) {
    using namespace std::string_literals;
    for (const std::string &held : {"bad\0input"s, "a text past the inline storage\0and more"s, "\0abc"s, "\0"s,
                                    "\0 a text past the inline storage"s}) {
        const std::string shown = held.substr(0, held.find('\0'));
        SCOPED_TRACE(shown.empty() ? "a zero first byte, " + std::to_string(held.size()) + " bytes" : shown);
        CString text;
        ASSERT_TRUE(text.Assign(held.data(), static_cast<int>(held.size())));
        EXPECT_EQ(text.IsValid(), !shown.empty());
        EXPECT_EQ(Text(text.Repr()), shown.empty() ? std::string(kUnsetRepr) : held);
        M_SysReject reject;
        reject.sSysReasonText = text;
        M_Period period;
        period.nEndDate.text = text;
        period.nEndDate.isSet = true;
        MsgPtr msg(reject.ToMsg()), periodMsg(period.ToMsg());
        ASSERT_TRUE(msg && periodMsg);
        CString travelled;
        ASSERT_EQ(msg->GetValue(7, &travelled), 0);
        EXPECT_EQ(Text(travelled), shown);
        CDate date;
        ASSERT_EQ(periodMsg->GetValue(205, &date), 0);
        EXPECT_EQ(Text(date.text), shown);
        CMsg direct(10);
        ASSERT_EQ(direct.SetValue(8, period.nEndDate), 0);
        ASSERT_EQ(direct.GetValue(8, &date), 0);
        EXPECT_EQ(Text(date.text), shown);

        const std::string reason = shown.empty() ? std::string(kUnsetRepr) : shown;
        EXPECT_THAT(DumpText(reject), HasSubstr(DumpLine("sSysReasonText", "[" + reason + "]") + "\n"));
        EXPECT_THAT(DumpText(period), HasSubstr(DumpLine("nEndDate", "[" + shown + "]") + "\n"));
        M_SysReject rejectBack;
        M_Period periodBack;
        ASSERT_EQ(rejectBack.Load(msg.get()), 0);
        ASSERT_EQ(periodBack.Load(periodMsg.get()), 0);
        EXPECT_EQ(rejectBack.sSysReasonText.IsValid(), text.IsValid());
        EXPECT_EQ(DumpText(rejectBack), DumpText(reject));
        EXPECT_EQ(DumpText(periodBack), DumpText(period));
    }
}

// Wherever the zero byte stands in a text of any length around the inline
// storage, the cell's text ends there.
TEST(TextStorage, AZeroByteAnywhereEndsACellsText) {
    for (int length = 1; length <= 40; ++length) {
        for (int zero = 0; zero < length; ++zero) {
            std::string held;
            for (int i = 0; i < length; ++i) held += static_cast<char>('!' + i);
            held[static_cast<std::size_t>(zero)] = '\0';
            SCOPED_TRACE(std::to_string(length) + " bytes, zero at " + std::to_string(zero));
            CDate date;
            ASSERT_TRUE(date.text.Assign(held.data(), length));
            date.isSet = true;
            M_SysReject reject;
            reject.sSysReasonText = date.text;
            CMsg msg(10);
            ASSERT_EQ(msg.SetValue(8, date), 0);
            MsgPtr written(reject.ToMsg());
            ASSERT_TRUE(written);
            CString text;
            ASSERT_EQ(msg.GetValue(8, &date), 0);
            ASSERT_EQ(written->GetValue(7, &text), 0);
            EXPECT_EQ(Text(date.text), held.substr(0, static_cast<std::size_t>(zero)));
            EXPECT_EQ(Text(text), held.substr(0, static_cast<std::size_t>(zero)));
        }
    }
}

TEST(TextStorage, MessageClassRoundTripCopyAndDump) {
    for (std::size_t length : kLengths) {
        const std::string value = TextOf(length, 'd');
        SCOPED_TRACE("a text of " + std::to_string(length) + " bytes");
        M_SysReject reject;
        reject.sSysReasonText = value.c_str();
        M_Period period;
        period.nEndDate = value.c_str();

        MsgPtr msg(reject.ToMsg()), periodMsg(period.ToMsg());
        ASSERT_TRUE(msg && periodMsg);
        // Into a text of every storage: none, inline (shorter and longer
        // than the new one), and heap.
        for (const char *previous :
             {"", "abc", "a previous text, inline", "previous text, longer than the inline storage"}) {
            M_SysReject loaded;
            loaded.sSysReasonText = previous;
            ASSERT_EQ(loaded.Load(msg.get()), 0);
            EXPECT_EQ(Text(loaded.sSysReasonText), value) << "over \"" << previous << '"';
            EXPECT_EQ(loaded.sSysReasonText.GetSize(), static_cast<int>(length));
        }
        M_Period periodBack;
        ASSERT_EQ(periodBack.Load(periodMsg.get()), 0);
        EXPECT_EQ(Text(periodBack.nEndDate.text), value);
        EXPECT_TRUE(periodBack.nEndDate.isSet);

        M_SysReject copy;
        copy.Copy(reject);
        EXPECT_EQ(Text(copy.sSysReasonText), value);

        // The whole line, however long, and the lines after it.
        const std::string shown = length ? value : std::string(kUnsetRepr);
        EXPECT_EQ(DumpText(reject), "\n            <msgnum> : 10"
                                    "\n           <msgname> : M_SysReject"
                                    "\n            iSysCode : [(unset)]"
                                    "\n      sSysReasonText : [" +
                                        shown +
                                        "]"
                                        "\n        iSysRefMsgNo : [(unset)]"
                                        "\n--------------------------------------");
        EXPECT_THAT(DumpText(period),
                    HasSubstr("\n            nEndDate : [" + value + "]\n          nStartDate : [(unset)]\n"));
    }
}

} // namespace
