// Threads that write one shared const object side by side: writing never
// changes the object, so that they do not race even when the write fails,
// each thread finding its own failure text in MsgJsonLastError(). Run under
// ThreadSanitizer by the tsan preset (label threads).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "MsgJson.h"
#include "eqoption/M_EqStd.h"
#include "market/M_SysReject.h"

namespace {

TEST(JsonThreads, WriteOneSharedConstObject) {
    M_SysReject failing;
    failing.iSysCode = 1;
    failing.sSysReasonText = "\xfe"; // not UTF-8: every write fails
    M_EqStd writable;
    writable.mOptStd.sOptRight = "C";
    writable.mOptStd.dStrike = 100.0;
    const M_SysReject &sharedFailing = failing;
    const M_EqStd &sharedWritable = writable;

    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::vector<std::string> problems(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::string &problem = problems[static_cast<std::size_t>(t)];
            for (int i = 0; i < kRounds && problem.empty(); ++i) {
                CStream stream;
                if (MsgToJson(sharedFailing, &stream) != kMsgJsonNotUtf8 || stream.GetSize() != 0)
                    problem = "the write of the failing object did not fail as it must";
                else if (std::string(MsgJsonLastError()) !=
                         "M_SysReject: the text is not valid UTF-8 at sSysReasonText")
                    problem = std::string("failure text: ") + MsgJsonLastError();
                else if (MsgToJson(sharedWritable, &stream, t % 2 ? MsgJsonStyle::kPretty : MsgJsonStyle::kCompact) !=
                         0)
                    problem = std::string("the write failed: ") + MsgJsonLastError();
                // A success leaves the thread's text as the last failure set it.
                else if (std::string(MsgJsonLastError()) !=
                         "M_SysReject: the text is not valid UTF-8 at sSysReasonText")
                    problem = std::string("failure text after a success: ") + MsgJsonLastError();
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(problems[static_cast<std::size_t>(t)], "") << "thread " << t;
    EXPECT_STREQ(failing.GetLastError().ToStr(), "");
    EXPECT_STREQ(writable.GetLastError().ToStr(), "");
}

// Each thread keeps its own failure text: another thread's different
// failure, met in between, leaves it as it was, in every build.
TEST(JsonThreads, EachThreadKeepsItsOwnFailureText) {
    M_SysReject notUtf8;
    notUtf8.sSysReasonText = "\xfe";
    CStream stream;
    ASSERT_EQ(MsgToJson(notUtf8, &stream), kMsgJsonNotUtf8);
    const std::string mine = MsgJsonLastError();
    ASSERT_EQ(mine, "M_SysReject: the text is not valid UTF-8 at sSysReasonText");
    std::string before, theirs;
    std::thread other([&] {
        before = MsgJsonLastError();
        M_EqStd request;
        MsgFromJson(request, "{\"x\":1}", 7);
        theirs = MsgJsonLastError();
    });
    other.join();
    EXPECT_EQ(before, "");
    EXPECT_EQ(theirs, "M_EqStd: unknown key \"x\" in M_EqStd (byte 1)");
    EXPECT_EQ(std::string(MsgJsonLastError()), mine);
}

} // namespace
