// The JSON writer's doubles: the shortest text that reads back, byte for
// byte the text of std::to_chars, over the values its own short paths take
// (whole numbers, decimals of up to 8 fractional digits below 1e6, the
// choice between the plain and the exponent form) and values next to them.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "MsgJsonEngine.h"

namespace {

// The values where the two texts differ, the first few shown.
struct Differences {
    int count = 0;
    std::string shown;
    void Check(double value) {
        if (!std::isfinite(value)) return;
        char ours[msgjson::kDoubleTextSize], theirs[64];
        const std::string a(ours, msgjson::FormatShortest(ours, value));
        const std::string b(theirs, std::to_chars(theirs, theirs + sizeof theirs, value).ptr);
        if (a != b && ++count <= 5) shown += "\n  " + b + " written as " + a;
    }
};

TEST(FormatShortest, IsTheTextOfToChars) {
    Differences differences;
    std::mt19937_64 random(2026);
    const double powers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
    // Decimals of k fractional digits, of every length, and values next to
    // them.
    for (int k = 0; k <= 10; ++k) {
        for (int i = 0; i < 3000; ++i) {
            const auto m = static_cast<long long>(random() % 100000000000000ULL) >> (random() % 47);
            const double value = static_cast<double>(m) / powers[k];
            for (double v : {value, std::nextafter(value, 0.0), std::nextafter(value, 1e300), value / 7}) {
                differences.Check(v);
                differences.Check(-v);
            }
        }
    }
    // Any bits between 2^-20 and 2^24, and sums such as a curve's rates.
    std::uniform_real_distribution<double> exponent(-20, 24);
    for (int i = 0; i < 20000; ++i) differences.Check(std::exp2(exponent(random)));
    for (int j = 0; j < 2000; ++j) {
        differences.Check(0.03 + 0.0005 * j);
        differences.Check(0.15 + 0.002 * (j % 20) + 0.001 * (j / 20));
        differences.Check(1e-4 * j);
    }
    // Whole numbers with trailing zeros, and where the plain form gives way
    // to the exponent form, and the bounds.
    for (double m : {1.0, 7.0, 12.0, 45.0, 123.0, 98765.0})
        for (double scale = 1; scale < 1e17; scale *= 10) {
            differences.Check(m * scale);
            differences.Check(-m * scale);
        }
    for (double v : {0.001,
                     0.0008,
                     0.0012,
                     0.00012,
                     0.000123,
                     0.00001,
                     0.1,
                     0.3,
                     0.30000000000000004,
                     999999.9,
                     999999.99999999,
                     1e6 - 1e-9,
                     1e6 + 0.5,
                     123456.78901234,
                     214392227.57142857,
                     5e-324,
                     1e300,
                     9007199254740992.0,
                     1e21,
                     1e22,
                     123e20})
        differences.Check(v), differences.Check(-v);
    EXPECT_EQ(differences.count, 0) << differences.shown;
}

} // namespace
