// The blend of two frames' colours, against values worked out once by another means: a separate
// program that rounded every operation to single precision, one at a time.
#include "screen/blend.h"

#include <gtest/gtest.h>

#include "screen/laoo_palette.h"

namespace mchpack::screen {
namespace {

struct BlendCase {
    Rgb first;
    Rgb second;
    Rgb yuv;
    Rgb rgb;
};

// clang-format off
constexpr BlendCase kBlendCases[] = {
    {{255, 0, 0}, {0, 0, 255}, {128, 0, 128}, {127, 0, 127}},           // yuv rounds up where rgb halves down
    {{0, 0, 0}, {255, 255, 255}, {128, 127, 128}, {127, 127, 127}},   // green comes to 127.49999
    {{10, 200, 30}, {250, 20, 100}, {130, 110, 65}, {130, 110, 65}},
    {{254, 254, 0}, {0, 254, 254}, {127, 254, 127}, {127, 254, 127}},
    {{53, 87, 60}, {142, 130, 22}, {98, 109, 41}, {97, 108, 41}},        // double precision gives red 97
    {{204, 180, 242}, {251, 161, 91}, {228, 171, 166}, {227, 170, 166}}, // double precision gives green 170
    {{200, 40, 16}, {200, 40, 16}, {200, 40, 16}, {200, 40, 16}},
};
// clang-format on

TEST(BlendTest, PairsBlendAsWorkedOutInSinglePrecision) {
    for (const BlendCase& c : kBlendCases) {
        EXPECT_EQ(blendYuv(c.first, c.second), c.yuv)
            << int{c.first.red} << "," << int{c.first.green} << "," << int{c.first.blue} << " with "
            << int{c.second.red} << "," << int{c.second.green} << "," << int{c.second.blue};
        EXPECT_EQ(blendRgb(c.first, c.second), c.rgb);
    }
}

TEST(BlendTest, TheTableBlendsPaletteEntriesByColourValueWithoutTheLowestBit) {
    Palette palette{};
    palette[0x44] = {255, 0, 0};
    palette[0x45] = {1, 2, 3};  // never shown: value $45 is entry $44
    palette[0x86] = {0, 0, 255};
    const BlendTable yuv(palette, BlendMode::Yuv);
    const BlendTable rgb(palette, BlendMode::Rgb);
    EXPECT_EQ(yuv.of(0x45, 0x86), (Rgb{128, 0, 128}));
    EXPECT_EQ(yuv.of(0x86, 0x44), (Rgb{128, 0, 128}));
    EXPECT_EQ(rgb.of(0x44, 0x87), (Rgb{127, 0, 127}));
    EXPECT_EQ(rgb.of(0x44, 0x44), (Rgb{255, 0, 0}));
    EXPECT_EQ(rgb.of(0x00, 0x86), (Rgb{0, 0, 127}));
}

TEST(BlendTest, TheBuiltInPaletteBlendsTheSameInBothModesAndEachColourWithItselfUnchanged) {
    const BlendTable yuv(kLaooPalette, BlendMode::Yuv);
    const BlendTable rgb(kLaooPalette, BlendMode::Rgb);
    for (unsigned first = 0; first < 256; first += 2) {
        for (unsigned second = 0; second < 256; second += 2) {
            const auto a = static_cast<std::uint8_t>(first);
            const auto b = static_cast<std::uint8_t>(second);
            ASSERT_EQ(yuv.of(a, b), rgb.of(a, b)) << first << " with " << second;
        }
        ASSERT_EQ(yuv.of(static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(first)), kLaooPalette[first]);
    }
}

}  // namespace
}  // namespace mchpack::screen
