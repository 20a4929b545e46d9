// The measure of a picture against its source, in double precision throughout and with the
// transcendental functions of portable_maths, so that a figure is the same on every platform; the
// figures are rounded only as they are printed.
#include "screen/difference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>

#include "report/messages.h"
#include "screen/portable_maths.h"

namespace mchpack::screen {

namespace {

constexpr double kByteMax = 255;

// `value` runs from 0 to 255 and may be fractional, as stretched pixels are averages that were
// never rounded. The straight piece serves c up to 0.04045, which is a value of about 10.3: 10
// gives 0.0392 / 12.92 = 0.00304, while 11 already goes through the power.
double linearOf(double value) {
    constexpr double kLinearTop = 0.04045;
    constexpr double kLinearSlope = 12.92;
    constexpr double kOffset = 0.055;
    constexpr double kGamma = 2.4;
    const double c = value / kByteMax;
    return c <= kLinearTop ? c / kLinearSlope : portablePow((c + kOffset) / (1 + kOffset), kGamma);
}

// sRGB's matrix to XYZ, and the D65 white.
constexpr std::array<std::array<double, 3>, 3> kToXyz{{
    {0.4124564, 0.3575761, 0.1804375},
    {0.2126729, 0.7151522, 0.0721750},
    {0.0193339, 0.1191920, 0.9503041},
}};
constexpr std::array<double, 3> kWhite{0.95047, 1, 1.08883};

// The two pieces meet at t = 216/24389: the cube root is 6/29, and the line gives (8 + 16) / 116,
// the same. The line keeps the slope finite near black, and its 16/116 at t = 0 is what makes the
// lightness of black 0.
double labF(double t) {
    constexpr double kEpsilon = 216.0 / 24389.0;
    constexpr double kKappa = 24389.0 / 27.0;
    constexpr double kOffset = 16;
    constexpr double kScale = 116;
    return t > kEpsilon ? portableCbrt(t) : (kKappa * t + kOffset) / kScale;
}

double degrees(double radians) {
    return radians * 180 / std::numbers::pi;
}
double radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

// x^7, as the formula's terms take it.
double seventh(double x) {
    const double square = x * x;
    return square * square * square * x;
}

// The share of the chroma that the formula's G and R_C take: sqrt(C^7 / (C^7 + 25^7)).
double chromaShare(double chroma) {
    // 25^7 exactly. It also keeps the divisor above zero, so a grey has a share of 0; a chroma of
    // 25 has sqrt(1/2), about 0.71, and strong colours come near 1.
    constexpr double kTwentyFiveToTheSeventh = 6103515625.0;
    const double c7 = seventh(chroma);
    return std::sqrt(c7 / (c7 + kTwentyFiveToTheSeventh));
}

// Chroma by the square root, which every platform rounds alike.
double chromaOf(double a, double b) {
    return std::sqrt(a * a + b * b);
}

// The hue angle in degrees, 0 to 360; 0 for a colour without chroma.
double hueOf(double a, double b) {
    if (a == 0 && b == 0) return 0;
    const double h = degrees(portableAtan2(b, a));
    // The arc tangent runs from -180 to 180, so -90 becomes 270. ciede2000's steps around the
    // circle rely on both hues lying in this one turn.
    return h < 0 ? h + 360 : h;
}

// The overlap of [from, from + size) with source pixel i's [i * unit, (i + 1) * unit), each
// picture pixel being `size` units wide and each source pixel `unit`: whole numbers, exact.
struct Span {
    std::int64_t first = 0;  // the first source pixel that it covers
    std::int64_t last = 0;   // the last
};
// With a size of 200 and a unit of 160, pixel 1 is [200, 400) and covers source pixels 1 to 2. The
// end is exclusive, hence `to - 1`: without it a pixel that ends exactly on an edge would take in
// a neighbour it does not touch.
Span spanOf(std::int64_t index, std::int64_t size, std::int64_t unit) {
    const std::int64_t from = index * size;
    const std::int64_t to = from + size;
    return {from / unit, (to - 1) / unit};
}
// In the same units as spanOf: pixel 1 of size 200 takes 120 of source pixel 1 and 80 of source
// pixel 2, which add up to its size. Nothing is clamped, so pixels that don't touch would give a
// negative weight; callers pass only those within the span.
double overlap(std::int64_t index, std::int64_t size, std::int64_t i, std::int64_t unit) {
    const std::int64_t from = std::max(index * size, i * unit);
    const std::int64_t to = std::min((index + 1) * size, (i + 1) * unit);
    return static_cast<double>(to - from);
}

}  // namespace

Lab labOf(const RgbValues& rgb) {
    const std::array<double, 3> linear{linearOf(rgb[0]), linearOf(rgb[1]), linearOf(rgb[2])};
    std::array<double, 3> f{};
    for (std::size_t row = 0; row < 3; ++row) {
        const double xyz = kToXyz[row][0] * linear[0] + kToXyz[row][1] * linear[1] + kToXyz[row][2] * linear[2];
        f[row] = labF(xyz / kWhite[row]);
    }
    constexpr double kLightnessScale = 116;
    constexpr double kLightnessOffset = 16;
    constexpr double kAScale = 500;
    constexpr double kBScale = 200;
    // White is divided out before this, so a grey has three nearly equal f values and a and b
    // close to 0.
    return {kLightnessScale * f[1] - kLightnessOffset, kAScale * (f[0] - f[1]), kBScale * (f[1] - f[2])};
}

double ciede2000(const Lab& first, const Lab& second) {
    const double chromaMean = (chromaOf(first.a, first.b) + chromaOf(second.a, second.b)) / 2;
    // Near 1/2 for dull colours and near 0 for strong ones. Only the a axis is stretched by it, so
    // chroma and hue have to be taken again from a1 and a2 before anything else uses them.
    const double g = (1 - chromaShare(chromaMean)) / 2;
    const double a1 = (1 + g) * first.a;
    const double a2 = (1 + g) * second.a;
    const double c1 = chromaOf(a1, first.b);
    const double c2 = chromaOf(a2, second.b);
    const double h1 = hueOf(a1, first.b);
    const double h2 = hueOf(a2, second.b);

    const double deltaL = second.lightness - first.lightness;
    const double deltaC = c2 - c1;
    // A product of 0 means that at least one colour has no hue, and the 0 that hueOf returned for
    // it is only a placeholder. It must not count as an angle in the difference or in the mean.
    const bool achromatic = c1 * c2 == 0;
    // Brought to the shorter way round, keeping its sign: hues 350 and 10 differ by -340, which
    // becomes 20; 10 and 350 give -20.
    double deltaHue = h2 - h1;
    if (achromatic) {
        deltaHue = 0;
    } else if (deltaHue > 180) {
        deltaHue -= 360;
    } else if (deltaHue < -180) {
        deltaHue += 360;
    }
    // The hue angle turned into a length, comparable with deltaL and deltaC. The sign matters,
    // because the rotation term multiplies it by the chroma difference.
    const double deltaH = 2 * std::sqrt(c1 * c2) * portableSin(radians(deltaHue / 2));

    const double lightnessMean = (first.lightness + second.lightness) / 2;
    const double chromaMeanPrime = (c1 + c2) / 2;
    double hueMean = h1 + h2;
    // Without a hue on one side the sum stays undivided: the missing hue is 0, so the sum is the
    // other colour's hue.
    if (!achromatic) {
        if (std::abs(h1 - h2) <= 180) {
            hueMean /= 2;
        } else {
            // The middle of the shorter arc, kept within one turn: 10 and 300 add up to 310 and
            // give 335, where halving alone would give 155, on the far side. 100 and 300 add up to
            // 400 and give 20.
            hueMean = hueMean < 360 ? (hueMean + 360) / 2 : (hueMean - 360) / 2;
        }
    }
    const double t = 1 - 0.17 * portableCos(radians(hueMean - 30)) + 0.24 * portableCos(radians(2 * hueMean)) +
                     0.32 * portableCos(radians(3 * hueMean + 6)) - 0.20 * portableCos(radians(4 * hueMean - 63));
    const double hueOffset = (hueMean - 275) / 25;
    // A bell around hue 275, in the blues: 30 degrees at its peak, about 11 at hue 300, and
    // practically nothing for hues far from it.
    const double deltaTheta = 30 * portableExp(-hueOffset * hueOffset);
    const double rotation = -2 * chromaShare(chromaMeanPrime) * portableSin(radians(2 * deltaTheta));
    const double lightnessOffset = (lightnessMean - 50) * (lightnessMean - 50);
    // 1 at a mean lightness of 50 and about 1.75 at 0 or 100, so the same step in lightness counts
    // for less near black and white.
    const double sL = 1 + 0.015 * lightnessOffset / std::sqrt(20 + lightnessOffset);
    const double sC = 1 + 0.045 * chromaMeanPrime;
    const double sH = 1 + 0.015 * chromaMeanPrime * t;
    const double l = deltaL / sL;
    const double c = deltaC / sC;
    const double h = deltaH / sH;
    // The rotation lies between about -1.74 and 0, so its product with c and h can't outweigh c *
    // c + h * h, and the root is never taken of a negative sum.
    return std::sqrt(l * l + c * c + h * h + rotation * c * h);
}

int bitmapScanLines(std::uint64_t bytes) {
    // A partly filled line is not counted, and even 0 bytes give one line. The clamp comes before
    // the cast, so a huge byte count can't be cut to a wrong int.
    return static_cast<int>(std::clamp<std::uint64_t>(bytes / output::kBitmapBytesPerLine, 1, raster::kScanLines));
}

StretchedSource stretchSource(const SourceImage& source, int height) {
    constexpr std::size_t kChannels = 4;
    constexpr std::size_t kAlpha = 3;
    StretchedSource stretched;
    stretched.height = height;
    const auto columns = static_cast<std::size_t>(kPictureWidth);
    const auto pixels = columns * static_cast<std::size_t>(height);
    stretched.rgb.assign(pixels, RgbValues{});
    // An empty source leaves `rgb` black and `lab` without entries, so measureDifference then
    // compares no pixels.
    if (height <= 0 || source.width <= 0 || source.height <= 0) return stretched;

    // A picture pixel covers W/160 by Hs/H source pixels: counted in units of 1/160 of a source
    // column and 1/H of a source row, every edge falls on a whole unit.
    const std::int64_t width = source.width;
    const std::int64_t rows = source.height;
    const std::int64_t pictureColumns = kPictureWidth;
    const std::int64_t pictureRows = height;
    // One buffer for all source rows; every column is overwritten for each of them.
    std::vector<RgbValues> row(columns);
    for (std::int64_t j = 0; j < rows; ++j) {
        // This source row, composited over black, as the picture's 160 columns.
        const std::uint8_t* line = source.rgba.data() + static_cast<std::size_t>(j * width) * kChannels;
        for (std::int64_t x = 0; x < pictureColumns; ++x) {
            RgbValues sum{};
            const Span span = spanOf(x, width, pictureColumns);
            for (std::int64_t i = span.first; i <= span.last; ++i) {
                const std::uint8_t* pixel = line + static_cast<std::size_t>(i) * kChannels;
                const double weight = overlap(x, width, i, pictureColumns);
                // The averages are of the stored channel values, not of linear light; labOf makes
                // them linear afterwards.
                for (std::size_t c = 0; c < 3; ++c) sum[c] += weight * (pixel[c] * pixel[kAlpha] / kByteMax);
            }
            // The weights of one picture pixel add up to `width`, so this makes the sum a mean.
            for (std::size_t c = 0; c < 3; ++c) sum[c] /= static_cast<double>(width);
            row[static_cast<std::size_t>(x)] = sum;
        }
        // ... added to each picture row that it overlaps, by the share of the row it covers.
        const std::int64_t firstRow = (j * pictureRows) / rows;
        // Here the roles are swapped: source row j is `pictureRows` units high and a picture row
        // `rows` units. With 3 source rows and 2 picture rows, source row 1 is [2, 4) and touches
        // picture rows 0 and 1.
        const std::int64_t lastRow = ((j + 1) * pictureRows - 1) / rows;
        for (std::int64_t y = firstRow; y <= lastRow; ++y) {
            // In that example source row 1 gives 1/3 to each picture row, and source row 0 gives
            // the other 2/3 to picture row 0. The shares of a picture row add up to 1, so no
            // division follows.
            const double weight = overlap(y, rows, j, pictureRows) / static_cast<double>(rows);
            RgbValues* out = stretched.rgb.data() + static_cast<std::size_t>(y) * columns;
            for (std::size_t x = 0; x < columns; ++x) {
                for (std::size_t c = 0; c < 3; ++c) out[x][c] += weight * row[x][c];
            }
        }
    }
    // Only now is each pixel complete, as several source rows may have added to it; the conversion
    // is not linear, so it can't be done on the parts.
    stretched.lab.reserve(pixels);
    for (const RgbValues& rgb : stretched.rgb) stretched.lab.push_back(labOf(rgb));
    return stretched;
}

// Compares as many pixels as both sides have. That count must be whole rows of the picture's
// width, since the inner loop reads a full row each time.
Difference measureDifference(const StretchedSource& source, std::span<const Rgb> picture) {
    Difference difference;
    difference.height = source.height;
    const auto columns = static_cast<std::size_t>(kPictureWidth);
    const std::size_t pixels = std::min(source.lab.size(), picture.size());
    difference.pixels.reserve(pixels);
    double total = 0;
    for (std::size_t y = 0; y * columns < pixels; ++y) {
        double line = 0;
        for (std::size_t x = 0; x < columns; ++x) {
            const std::size_t at = y * columns + x;
            const double d = ciede2000(source.lab[at], labOf(picture[at]));
            difference.pixels.push_back(d);
            difference.largest = std::max(difference.largest, d);
            line += d;
        }
        total += line;
        difference.lineMeans.push_back(line / static_cast<double>(columns));
    }
    // With nothing compared the mean keeps its initial value instead of becoming 0 / 0.
    if (pixels > 0) difference.mean = total / static_cast<double>(pixels);
    return difference;
}

// Undoes the enlargement that differenceMap also uses, where a picture pixel is twice as wide as
// it is high. It takes the top left pixel of each block: an image four times the picture's width
// has blocks of 4 by 2. A narrower image than the picture gives no colours.
std::vector<Rgb> pictureColours(const Image& image) {
    std::vector<Rgb> colours;
    if (image.width < kPictureWidth) return colours;
    const int across = image.width / kPictureWidth;
    // At the picture's own width `across` is 1 and its half 0, which would divide by zero below
    // and keep the loop from advancing.
    const int down = std::max(1, across / 2);
    colours.reserve(static_cast<std::size_t>(kPictureWidth) * static_cast<std::size_t>(image.height / down));
    for (int y = 0; y + down <= image.height; y += down) {
        for (int x = 0; x < kPictureWidth; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                    static_cast<std::size_t>(x * across)) *
                                   3;
            colours.push_back({image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]});
        }
    }
    return colours;
}

std::vector<int> linesThatDifferMost(const Difference& difference, std::size_t count) {
    std::vector<int> lines(difference.lineMeans.size());
    std::iota(lines.begin(), lines.end(), 0);
    // Keeps the middle iterator of the partial sort within the list when there are fewer lines
    // than asked for.
    const std::size_t named = std::min(count, lines.size());
    const auto larger = [&](int first, int second) {
        const double a = difference.lineMeans[static_cast<std::size_t>(first)];
        const double b = difference.lineMeans[static_cast<std::size_t>(second)];
        // Equal means go by line number. The partial sort does not keep the order of equals, so
        // without this the lines named could differ between standard libraries.
        return a != b ? a > b : first < second;
    };
    std::partial_sort(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(named), lines.end(), larger);
    lines.resize(named);
    return lines;
}

// A perceptual colour map that rises in lightness from black, through purple, red and orange, to
// pale yellow: the "inferno" map's colours at 0, 2, ... 20, black at 0 itself.
constexpr std::array<Rgb, 11> kMapColours{{
    {0x00, 0x00, 0x00},
    {0x16, 0x0B, 0x39},
    {0x42, 0x0A, 0x68},
    {0x6A, 0x17, 0x6E},
    {0x93, 0x26, 0x67},
    {0xBC, 0x37, 0x54},
    {0xDD, 0x51, 0x3A},
    {0xF3, 0x78, 0x19},
    {0xFC, 0xA5, 0x0A},
    {0xF6, 0xD7, 0x46},
    {0xFC, 0xFF, 0xA4},
}};

Rgb mapColourOf(double difference) {
    constexpr double kStep = kMapTop / static_cast<double>(kMapColours.size() - 1);
    const double place = std::clamp(difference / kStep, 0.0, static_cast<double>(kMapColours.size() - 1));
    const auto below = static_cast<std::size_t>(place);
    // At or above kMapTop there is no next colour to mix with.
    if (below + 1 == kMapColours.size()) return kMapColours.back();
    const double share = place - static_cast<double>(below);
    const auto mix = [&](std::uint8_t from, std::uint8_t to) {
        // The difference is taken as int, so a channel may fall as well as rise: halfway from 0xFC
        // to 0xF6 is 252 - 3 = 249.
        return static_cast<std::uint8_t>(std::lround(from + (to - from) * share));
    };
    const Rgb& from = kMapColours[below];
    const Rgb& to = kMapColours[below + 1];
    return {mix(from.red, to.red), mix(from.green, to.green), mix(from.blue, to.blue)};
}

// Draws each picture pixel as a block of 2 * scale by scale, row after row from the top. `pixels`
// must hold a full row for each line of `height`.
Image differenceMap(const Difference& difference, int scale) {
    scale = std::clamp(scale, kMinScale, kMaxScale);
    const int across = 2 * scale;
    Image image{kPictureWidth * across, difference.height * scale, {}};
    image.rgb.reserve(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);
    const auto columns = static_cast<std::size_t>(kPictureWidth);
    for (int y = 0; y < difference.height; ++y) {
        for (int copy = 0; copy < scale; ++copy) {
            for (std::size_t x = 0; x < columns; ++x) {
                const Rgb colour = mapColourOf(difference.pixels[static_cast<std::size_t>(y) * columns + x]);
                for (int i = 0; i < across; ++i)
                    image.rgb.insert(image.rgb.end(), {colour.red, colour.green, colour.blue});
            }
        }
    }
    return image;
}

std::uint8_t nearestValue(const Palette& palette, const Lab& colour) {
    std::uint8_t nearest = 0;
    double least = INFINITY;
    // Only even values are tried, so the result is even. On a tie the lower value stays, as a
    // later one must be strictly nearer.
    for (std::size_t value = 0; value < palette.size(); value += 2) {
        const double d = ciede2000(colour, labOf(palette[value]));
        if (d < least) {
            least = d;
            nearest = static_cast<std::uint8_t>(value);
        }
    }
    return nearest;
}

// Rounded as printf's "%.2f" rounds, from the double's exact binary value (ties to even), without
// printf's floating-point formatting: the page's core is 5.8 KB smaller without it.
std::string ratioText(double figure, double floor) {
    // The ratio in whole thousandths, halves rounded away from zero: 2.5 over 2 gives 1250. A
    // floor of 0 or less can't be divided by and counts as a ratio of 1.
    const long long thousandths = std::llround(floor > 0 ? figure / floor * 1000 : 1000);
    std::string digits = std::to_string(thousandths % 1000);
    // The remainder loses its leading zeros as a number: 1005 leaves "5", which is padded to
    // "1.005".
    return std::to_string(thousandths / 1000) + "." + std::string(3 - digits.size(), '0') + digits;
}

std::string figureText(double figure) {
    // The sign is put back even when the digits round to zero: -0.0004 gives "-0.00". From here on
    // the sign bit of a figure that reaches the bit arithmetic is clear.
    if (figure < 0) return "-" + figureText(-figure);
    // Figures below 0.001 are 0.00; those from 0.001 to 2^52 are a 53-bit mantissa over 2^shift,
    // shift from 1 to 63, and 100 x the mantissa fits 64 bits.
    constexpr double kLeast = 0.001;
    // Figures are capped at half of this, 2^51, where the shift is still 1. At 2^52 it would be 0,
    // and `shift - 1` below would be negative.
    constexpr double kLargest = 4503599627370496.0;  // 2^52, far above any colour difference
    std::uint64_t hundredths = 0;
    if (figure >= kLeast) {
        // (emscripten's standard library has no std::bit_cast yet)
        const double bounded = std::min(figure, kLargest / 2);
        std::uint64_t bits = 0;
        static_assert(sizeof bits == sizeof bounded);
        std::memcpy(&bits, &bounded, sizeof bits);
        constexpr int kMantissaBits = 52;
        constexpr int kExponentBias = 1075;
        // The leading 1 of a double is implied, not stored, so it is added. That holds for normal
        // numbers only, which kLeast ensures.
        const std::uint64_t mantissa =
            (bits & ((std::uint64_t{1} << kMantissaBits) - 1)) | (std::uint64_t{1} << kMantissaBits);
        // The exponent's bias of 1023 plus 52, because the mantissa is taken as a whole number.
        // 0.125 has a stored exponent of 1020 and so a shift of 55.
        const int shift = kExponentBias - static_cast<int>(bits >> kMantissaBits);
        const std::uint64_t scaled = mantissa * 100;
        // The part below one hundredth, compared exactly with its half. 0.125 is 12.5 hundredths,
        // a tie, and 12 is even, so it prints 0.12; 0.375 is 37.5, and the odd 37 goes up to 0.38.
        const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        hundredths = scaled >> shift;
        // Up past the half, and at the half itself to even.
        if (rest > half || (rest == half && (hundredths & 1U) != 0)) ++hundredths;
    }
    std::string text = std::to_string(hundredths / 100) + ".";
    text += static_cast<char>('0' + hundredths % 100 / 10);
    text += static_cast<char>('0' + hundredths % 10);
    return text;
}

// The first string holds the mean and the largest difference, the second the worst lines, largest
// mean first and counted from 0. Without any lines the list in the second is empty.
std::array<std::string, 2> differenceLines(const Difference& difference, std::string_view source) {
    std::string worst;
    for (const int line : linesThatDifferMost(difference, kNamedLines)) {
        if (!worst.empty()) worst += ", ";
        worst +=
            report::filled(report::kDifferenceLine,
                           {std::to_string(line), figureText(difference.lineMeans[static_cast<std::size_t>(line)])});
    }
    return {report::filled(report::kDifferenceFigures,
                           {source, figureText(difference.mean), figureText(difference.largest)}),
            report::filled(report::kDifferenceWorstLines, {worst})};
}

}  // namespace mchpack::screen
