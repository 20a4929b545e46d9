// The transcendental functions that the measure takes, from additions, multiplications, divisions
// and square roots alone, so that a colour difference is the same double on every platform, in the
// page's WebAssembly too: each C library rounds its own exp, pow, sin and atan2 in its own way, and
// a search that decides on a last bit would then make other pictures elsewhere.
#pragma once

namespace mchpack::screen {

// e^x; within 2 units in the last place for |x| < 700.
double portableExp(double x);
// The natural logarithm of x > 0.
double portableLog(double x);
// x^y for x > 0.
double portablePow(double x, double y);
// The cube root of x >= 0.
double portableCbrt(double x);
// Sine and cosine of an angle in radians, |x| below some thousands.
double portableSin(double x);
double portableCos(double x);
// The angle of (x, y) in radians, from -pi to pi; 0 for (0, 0).
double portableAtan2(double y, double x);

}  // namespace mchpack::screen
