// The C interface's thread rule: different handles from different threads
// at once. Each thread fills, writes, reads and compares objects of its own,
// makes failures of its own, and finds its own failure texts, per thread and
// per object, whatever the other threads did meanwhile, and its freed
// handles freed. Meant for ThreadSanitizer too; it prints "N passed, M
// failed".
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "c_api_texts.h"
#include "msglib_c.h"

namespace {

std::atomic<int> g_passed{0};
std::atomic<int> g_failed{0};

void Check(bool ok, int thread, int line, const std::string &what) {
    if (ok) {
        ++g_passed;
        return;
    }
    ++g_failed;
    std::printf("c_api_threads.cpp:%d: thread %d: %s\n", line, thread, what.c_str());
}
#define CHECK(condition, what) Check((condition), thread, __LINE__, (what))

void Work(int thread, int rounds) {
    const std::string unknown = "M_Thread" + std::to_string(thread);
    for (int round = 0; round < rounds; ++round) {
        msglib_c_object *request = nullptr, *read = nullptr;
        CHECK(msglib_c_new("M_EqStd", &request) == MSGLIB_C_OK, LastError());
        const double strike = thread * 1000 + round;
        CHECK(msglib_c_set_double(request, "mOptStd.dStrike", strike) == MSGLIB_C_OK, LastError());
        CHECK(msglib_c_resize(request, "maUnderSpecB", 1 + thread % 3) == MSGLIB_C_OK, LastError());
        CHECK(msglib_c_set_string(request, "maUnderSpecB[0].sCcy", unknown.c_str()) == MSGLIB_C_OK, LastError());
        const std::string json = Json(request);
        CHECK(msglib_c_new("M_EqStd", &read) == MSGLIB_C_OK, LastError());
        CHECK(msglib_c_from_json(read, json.c_str(), -1, 0) == MSGLIB_C_OK, LastError());
        int same = 0;
        CHECK(msglib_c_equal(request, read, &same) == MSGLIB_C_OK && same == 1, json);
        double back = 0;
        CHECK(msglib_c_get_double(read, "mOptStd.dStrike", &back) == MSGLIB_C_OK && back == strike, LastError());

        // Failures: this thread's texts, on the thread and on the object.
        msglib_c_object *none = nullptr;
        CHECK(msglib_c_new(unknown.c_str(), &none) == MSGLIB_C_UNKNOWN_CLASS, "an unknown class");
        const std::string expected = "msglib_c_new: no class \"" + unknown + "\" in the catalogue";
        std::this_thread::yield();
        CHECK(LastError() == expected, LastError());
        const std::string path = "maUnderSpecB[" + std::to_string(3 + thread) + "].sCcy";
        CHECK(msglib_c_set_string(read, path.c_str(), "x") == MSGLIB_C_INDEX_OUT_OF_RANGE, LastError());
        std::this_thread::yield();
        const std::string outOfRange = "msglib_c_set_string: M_EqStd: index " + std::to_string(3 + thread) +
                                       " out of range (0 <= index < " + std::to_string(1 + thread % 3) + ") at " +
                                       path.substr(0, path.size() - 5);
        CHECK(ObjectError(read) == outOfRange, ObjectError(read));
        CHECK(LastError() == outOfRange, LastError());
        msglib_c_free(request);
        msglib_c_free(read);
        // Its freed handles, while the other threads make and free theirs in
        // the same table, perhaps in the same slots.
        CHECK(msglib_c_set_double(request, "mOptStd.dStrike", 1.0) == MSGLIB_C_MISUSE, LastError());
        CHECK(msglib_c_free(read) == MSGLIB_C_MISUSE, LastError());
    }
}

} // namespace

int main() {
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(Work, t, 200);
    for (std::thread &t : threads) t.join();
    std::printf("%d passed, %d failed\n", g_passed.load(), g_failed.load());
    return g_failed == 0 ? 0 : 1;
}
