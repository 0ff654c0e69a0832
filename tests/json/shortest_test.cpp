// The writer's shortest text of a double is std::to_chars' shortest text,
// byte for byte: over random bit patterns, whole numbers of every length
// around the switch between the plain and the exponent form, decimals of up
// to ten fractional digits, and the neighbours of 2^53 and of the powers of
// ten.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "MsgJsonEngine.h"

namespace {

// The number of doubles whose texts differ, printing the first few.
class JsonShortestDouble : public ::testing::Test {
protected:
    void Check(double value) {
        if (!std::isfinite(value)) return;
        char ours[msgjson::kDoubleTextSize], theirs[msgjson::kDoubleTextSize];
        const std::string a(ours, msgjson::FormatShortest(ours, value));
        const std::string b(theirs, std::to_chars(theirs, theirs + sizeof theirs, value).ptr);
        ++m_checked;
        if (a != b && ++m_differ <= 10) ADD_FAILURE() << "FormatShortest gives " << a << ", std::to_chars " << b;
    }
    void CheckBothSigns(double value) {
        Check(value);
        Check(-value);
    }
    void TearDown() override { EXPECT_EQ(m_differ, 0) << "of " << m_checked; }

private:
    long long m_checked = 0, m_differ = 0;
};

TEST_F(JsonShortestDouble, RandomBitPatterns) {
    std::mt19937_64 random(20261213);
    for (int i = 0; i < 300000; ++i) {
        const std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        Check(value);
    }
    // Doubles of every exponent a whole number or a short decimal has.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 100000; ++i) CheckBothSigns(std::ldexp(unit(random), static_cast<int>(random() % 120) - 60));
}

// Every count of digits up to 2^53 and past it, with every count of trailing
// zeros: the plain form and the exponent form trade places there.
TEST_F(JsonShortestDouble, WholeNumbersAroundTheSwitchOfForms) {
    std::mt19937_64 random(7);
    for (int digits = 1; digits <= 22; ++digits) {
        for (int significant = 1; significant <= digits && significant <= 17; ++significant) {
            for (int trial = 0; trial < 20; ++trial) {
                // A significant part of that many digits, its last not zero.
                std::uint64_t part = 1 + random() % 9;
                for (int k = 1; k < significant; ++k) part = part * 10 + random() % 10;
                if (part % 10 == 0) part += 1 + random() % 9;
                const double value = static_cast<double>(part) * std::pow(10.0, digits - significant);
                CheckBothSigns(value);
                CheckBothSigns(std::nextafter(value, 0.0));
                CheckBothSigns(std::nextafter(value, HUGE_VAL));
            }
        }
    }
    for (std::uint64_t n = 1; n < 100000; ++n) CheckBothSigns(static_cast<double>(n));
}

TEST_F(JsonShortestDouble, NeighboursOfTwoToThe53AndPowersOfTen) {
    const double two53 = 9007199254740992.0;
    for (int k = -64; k <= 64; ++k) CheckBothSigns(two53 + 2.0 * k);
    double below = two53, above = two53;
    for (int k = 0; k < 64; ++k) {
        CheckBothSigns(below = std::nextafter(below, 0.0));
        CheckBothSigns(above = std::nextafter(above, HUGE_VAL));
    }
    for (int e = -330; e <= 310; ++e) {
        const double p = std::pow(10.0, e);
        CheckBothSigns(p);
        CheckBothSigns(std::nextafter(p, 0.0));
        CheckBothSigns(std::nextafter(p, HUGE_VAL));
    }
    for (double v :
         {0.0, 5e-324, 2.2250738585072014e-308, 2.225073858507201e-308, 1.7976931348623157e308, 0.1, 0.2, 0.3, 1.0 / 3})
        CheckBothSigns(v);
}

// The short road for decimals: k fractional digits below 1e6, of every
// length, the values next to them, and the plain form's bounds.
TEST_F(JsonShortestDouble, DecimalsAndTheirNeighbours) {
    std::mt19937_64 random(2026);
    const double powers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
    // Decimals of k fractional digits, of every length, and values next to
    // them.
    for (int k = 0; k <= 10; ++k) {
        for (int i = 0; i < 3000; ++i) {
            const auto m = static_cast<long long>(random() % 100000000000000ULL) >> (random() % 47);
            const double value = static_cast<double>(m) / powers[k];
            for (double v : {value, std::nextafter(value, 0.0), std::nextafter(value, 1e300), value / 7}) {
                CheckBothSigns(v);
            }
        }
    }
    // Any bits between 2^-20 and 2^24, and sums such as a curve's rates.
    std::uniform_real_distribution<double> exponent(-20, 24);
    for (int i = 0; i < 20000; ++i) Check(std::exp2(exponent(random)));
    for (int j = 0; j < 2000; ++j) {
        Check(0.03 + 0.0005 * j);
        Check(0.15 + 0.002 * (j % 20) + 0.001 * (j / 20));
        Check(1e-4 * j);
    }
    // Whole numbers with trailing zeros, and where the plain form gives way
    // to the exponent form, and the bounds.
    for (double m : {1.0, 7.0, 12.0, 45.0, 123.0, 98765.0})
        for (double scale = 1; scale < 1e17; scale *= 10) {
            CheckBothSigns(m * scale);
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
        CheckBothSigns(v);
}

} // namespace
