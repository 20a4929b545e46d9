// The portable functions against the C library's, over the ranges that the measure takes them in.
#include "screen/portable_maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace mchpack::screen {
namespace {

struct Case {
    std::string name;
    std::function<double(double)> portable;
    std::function<double(double)> library;
    double from;
    double to;
    bool decades = false;  // x = e^u for u spread evenly from `from` to `to`
};

// Within a few units in the last place (relative), or 1e-15 absolute near zero.
TEST(PortableMaths, AgreeWithTheLibraryOverTheMeasuresRanges) {
    const std::vector<Case> cases{
        {"exp", portableExp, [](double x) { return std::exp(x); }, -700, 700},
        {"exp near 0", portableExp, [](double x) { return std::exp(x); }, -1, 1},
        {"log", portableLog, [](double x) { return std::log(x); }, -690, 690, true},
        {"log near 1", portableLog, [](double x) { return std::log(x); }, 0.5, 2},
        {"cbrt", portableCbrt, [](double x) { return std::cbrt(x); }, 0.008, 2},
        {"pow 2.4", [](double x) { return portablePow(x, 2.4); }, [](double x) { return std::pow(x, 2.4); }, 0.04, 1},
        {"sin", portableSin, [](double x) { return std::sin(x); }, -7, 7},
        {"cos", portableCos, [](double x) { return std::cos(x); }, -30, 30},
        {"atan", [](double x) { return portableAtan2(x, 1); }, [](double x) { return std::atan2(x, 1); }, -1e6, 1e6},
        {"atan near 0", [](double x) { return portableAtan2(x, 1); }, [](double x) { return std::atan2(x, 1); }, -2, 2},
    };
    std::mt19937_64 random(7);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same cases every run
    for (const Case& c : cases) {
        std::uniform_real_distribution<double> pick(c.from, c.to);
        for (int i = 0; i < 20000; ++i) {
            const double x = c.decades ? std::exp(pick(random)) : pick(random);
            const double want = c.library(x);
            const double got = c.portable(x);
            ASSERT_NEAR(got, want, std::max(1e-15, 4e-16 * std::abs(want))) << c.name << " of " << x;
        }
    }
}

// atan2 in every quadrant and on the axes, as the hue angle takes it.
TEST(PortableMaths, Atan2InEveryQuadrant) {
    const double points[][2] = {{1, 1},  {1, -1}, {-1, 1}, {-1, -1},   {0, 1},
                                {0, -1}, {1, 0},  {-1, 0}, {-3, 1e-9}, {2e-9, -5}};
    for (const auto& point : points) {
        EXPECT_NEAR(portableAtan2(point[0], point[1]), std::atan2(point[0], point[1]), 1e-15)
            << point[0] << ", " << point[1];
    }
    EXPECT_EQ(portableAtan2(0, 0), 0);
}

}  // namespace
}  // namespace mchpack::screen
