// Transcendental functions by range reduction and series, in IEEE double arithmetic only: the
// reductions split their constants so that the products of the reduction are exact (as fdlibm
// does), and each series runs until its next term is below the last place of the result.
#include "screen/portable_maths.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

namespace mchpack::screen {

namespace {

// ln 2 in two parts: the first has trailing zero bits, so that k times it is exact for |k| < 2^11.
constexpr double kLn2High = 6.93147180369123816490e-01;
constexpr double kLn2Low = 1.90821492927058770002e-10;
// pi / 2 in three parts, the first two with 33 bits each.
constexpr double kHalfPiHigh = 1.57079632673412561417e+00;
constexpr double kHalfPiMiddle = 6.07710050650619224932e-11;
constexpr double kHalfPiLow = 2.02226624879595063154e-21;

// e^r for |r| <= ln 2 / 2: its Taylor series to the 16th power, whose next term is below 10^-19.
double expSeries(double r) {
    constexpr int kTerms = 16;
    double sum = 1;
    for (int n = kTerms; n >= 1; --n) sum = 1 + sum * r / n;
    return sum;
}

// sin r and cos r for |r| <= pi / 4: their Taylor series to the 23rd and 22nd powers.
double sinSeries(double r) {
    constexpr int kLast = 23;
    const double square = r * r;
    double sum = 1;
    for (int n = kLast; n >= 3; n -= 2) sum = 1 - sum * square / (n * (n - 1));
    return r * sum;
}
double cosSeries(double r) {
    constexpr int kLast = 22;
    const double square = r * r;
    double sum = 1;
    for (int n = kLast; n >= 2; n -= 2) sum = 1 - sum * square / (n * (n - 1));
    return sum;
}

// The angle reduced by whole quarter turns: x = quarter * pi / 2 + rest, |rest| <= pi / 4.
struct Reduced {
    long long quarter;
    double rest;
};
Reduced reduceAngle(double x) {
    const double k = std::floor(x / (std::numbers::pi / 2) + 0.5);
    const double rest = ((x - k * kHalfPiHigh) - k * kHalfPiMiddle) - k * kHalfPiLow;
    return {static_cast<long long>(k), rest};
}

// atan t for 0 <= t <= tan(pi / 8): the alternating series, whose terms shrink by t^2 <= 0.172.
double atanSeries(double t) {
    constexpr int kLast = 47;  // 0.172^24 / 47 is below 10^-19
    const double square = t * t;
    double sum = 1.0 / kLast;
    for (int n = kLast - 2; n >= 1; n -= 2) sum = 1.0 / n - sum * square;
    return t * sum;
}

// atan t for t >= 0.
double atanOfNonNegative(double t) {
    constexpr double kTanEighthPi = 0.41421356237309503;
    if (t > 1) return std::numbers::pi / 2 - atanOfNonNegative(1 / t);
    if (t > kTanEighthPi) return std::numbers::pi / 4 + atanSeries((t - 1) / (t + 1));
    return atanSeries(t);
}

}  // namespace

double portableExp(double x) {
    constexpr double kLargest = 709.78;
    constexpr double kSmallest = -745.2;
    if (x > kLargest) return std::numeric_limits<double>::infinity();
    if (x < kSmallest) return 0;
    const double k = std::floor(x * std::numbers::log2e + 0.5);
    const double r = (x - k * kLn2High) - k * kLn2Low;
    return std::ldexp(expSeries(r), static_cast<int>(k));  // scaling by a power of two is exact
}

double portableLog(double x) {
    int exponent = 0;
    double m = std::frexp(x, &exponent);  // x = m 2^exponent, m in [1/2, 1): exact
    if (m < std::numbers::sqrt2 / 2) {
        m *= 2;
        --exponent;
    }
    // log m = 2 atanh s, s = (m - 1) / (m + 1), |s| <= 0.172: 2 (s + s^3 / 3 + s^5 / 5 + ...).
    const double s = (m - 1) / (m + 1);
    const double square = s * s;
    constexpr int kLast = 27;
    double sum = 1.0 / kLast;
    for (int n = kLast - 2; n >= 1; n -= 2) sum = 1.0 / n + sum * square;
    const double e = exponent;
    return e * kLn2High + (2 * s * sum + e * kLn2Low);
}

double portablePow(double x, double y) {
    return portableExp(y * portableLog(x));
}

double portableCbrt(double x) {
    if (x == 0) return 0;
    const double y = portableExp(portableLog(x) / 3);
    return y - (y * y * y - x) / (3 * y * y);  // one Newton step
}

double portableSin(double x) {
    const Reduced reduced = reduceAngle(x);
    switch (((reduced.quarter % 4) + 4) % 4) {
        case 0:
            return sinSeries(reduced.rest);
        case 1:
            return cosSeries(reduced.rest);
        case 2:
            return -sinSeries(reduced.rest);
        default:
            return -cosSeries(reduced.rest);
    }
}

double portableCos(double x) {
    const Reduced reduced = reduceAngle(x);
    switch (((reduced.quarter % 4) + 4) % 4) {
        case 0:
            return cosSeries(reduced.rest);
        case 1:
            return -sinSeries(reduced.rest);
        case 2:
            return -cosSeries(reduced.rest);
        default:
            return sinSeries(reduced.rest);
    }
}

double portableAtan2(double y, double x) {
    if (x == 0 && y == 0) return 0;
    if (x == 0) return y > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    const double angle = atanOfNonNegative(std::abs(y / x));
    // Left of the y axis the angle is measured from the negative x axis.
    const double turned = x > 0 ? angle : std::numbers::pi - angle;
    return y >= 0 ? turned : -turned;
}

}  // namespace mchpack::screen
