// Retouching through the listings: where a pixel's value came from, and edits that change only the
// bytes they name, held against whole conversions in memory.
#include "screen/retouch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "output/combined_file.h"
#include "raster/numbers.h"
#include "run/conversion.h"
#include "support/memory_environment.h"
#include "support/random_picture.h"

namespace mchpack::screen {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

std::string_view operandText(std::string_view listing, const raster::Load& load) {
    return listing.substr(load.operandAt, load.operandSize);
}

// The screen that the listings in `environment` convert to.
Screen converted(testing::MemoryEnvironment& environment) {
    environment.files.erase("output.mch");
    EXPECT_EQ(run::convertInDirectory(environment), 0) << environment.err;
    const std::string& file = environment.files.at("output.mch");
    Bytes bytes(file.begin(), file.end());
    return drawScreen(pictureOf(std::span<const std::uint8_t, output::kCombinedFileSize>(bytes.data(), bytes.size())));
}

raster::ValueOrigins originsOf(const testing::MemoryEnvironment& environment) {
    return raster::traceValueOrigins(environment.files.at("output.png.rp"), environment.files.at("output.png.rp.ini"));
}

TEST(ValueOrigins, FollowLoadsThroughStoresInBothListingsButNotPastTheFixedRegisters) {
    // Loads before the first label have no effect; the X load is decimal, two characters read.
    const std::string raster =
        "\tlda #$10\r\nline0\r\n\tlda #$46 ; colour\r\n\tsta COLOR1\r\n\tldx #12\r\n"
        "\tstx colbak\r\n\tsta COLOR2\r\n";
    const std::string init = "\tlda #$20\r\n\tsta COLOR0\r\n\tsta GTICTL\r\n";
    const raster::ValueOrigins origins = raster::traceValueOrigins(raster, init);
    ASSERT_EQ(origins.loads.size(), 3U);
    EXPECT_EQ(operandText(raster, origins.loads[0]), "$46");
    EXPECT_EQ(operandText(raster, origins.loads[1]), "12");
    EXPECT_EQ(operandText(init, origins.loads[2]), "$20");
    EXPECT_EQ(origins.loads[2].listing, raster::Listing::Init);
    EXPECT_EQ((std::array{origins.loads[0].stores, origins.loads[1].stores, origins.loads[2].stores}),
              (std::array<std::size_t, 3>{2, 1, 2}));
    EXPECT_EQ(origins.slotLoads[0][0], 0);
    EXPECT_EQ(origins.slotLoads[0][2], 1);
    EXPECT_EQ(origins.slotLoads[0][1], raster::kNoLoad);  // a store
    EXPECT_EQ(origins.registerLoads[raster::kColor0 + 1], 0);
    EXPECT_EQ(origins.registerLoads[raster::kColBak], 1);
    EXPECT_EQ(origins.registerLoads[raster::kColor0], 2);
    EXPECT_EQ(origins.registerLoads[raster::registerNumber("GTICTL")], raster::kNoLoad);
    EXPECT_EQ(raster::lineNumberAt(raster, origins.loads[1].operandAt), 5U);
    EXPECT_EQ(raster::lineAt(raster, origins.loads[0].operandAt), "\tlda #$46 ; colour");
    EXPECT_EQ(raster::lineNumberAt("a\rb\r\nc\nd", 7), 4U);
}

TEST(Retouch, EditsChangeTheirBytesAndUndoExactly) {
    struct Case {
        std::string listing;
        ByteEdit edit;
        std::string after;
    };
    const Case cases[] = {
        {"\tlda #70\r\n", colourEdit({raster::Listing::Raster, 6, 2, 0}, 0x0A), "\tlda #$0A\r\n"},
        {"\tldx #$c8 ;x\r\n", colourEdit({raster::Listing::Raster, 6, 3, 0}, 0xFF), "\tldx #$FF ;x\r\n"},
        {std::string(3, '\xFF'), pixelEdit(bytesOf(std::string(3, '\xFF')), 9, 0, 1), "\xFF\xFF\xDF"},
        // past the end of a short bitmap: zero bytes up to the pixel's, read as the conversion reads missing ones
        {"\x01", pixelEdit(Bytes{1}, 4, 1, 3), std::string("\x01", 1) + std::string(40, '\0') + "\xC0"},
    };
    for (const Case& test : cases) {
        Bytes listing = bytesOf(test.listing);
        const ByteEdit undo = applyEdit(listing, test.edit);
        EXPECT_EQ(listing, bytesOf(test.after)) << test.listing;
        applyEdit(listing, undo);
        EXPECT_EQ(listing, bytesOf(test.listing)) << test.listing;
    }
    Bytes shortListing{1, 2};
    EXPECT_THROW(applyEdit(shortListing, {3, 0, {}}), std::out_of_range);
    EXPECT_EQ(pixelBits(bytesOf("\xE4"), 0, 0), 3U);
    EXPECT_EQ(pixelBits(bytesOf("\xE4"), 3, 0), 0U);
    EXPECT_EQ(pixelBits(bytesOf("\xE4"), 5, 9), 0U);
}

// On pictures in the optimiser's shapes: every pixel with a load behind it shows that load's value,
// and a new value for that load, converted again, shows at the pixel; a pixel edit changes that one
// pixel's bitmap value. Undone, the listings are as they were.
TEST(Retouch, PixelsShowTheValueOfTheirLoadAndEditsShowAfterConversion) {
    int edited = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 generator(seed);
        const testing::Choice next = [&] { return static_cast<std::uint8_t>(generator()); };
        testing::MemoryEnvironment environment = testing::randomPicture(next);
        const Screen screen = converted(environment);
        const raster::ValueOrigins origins = originsOf(environment);
        int traced = 0;
        int x = 0;
        int y = 0;
        std::optional<raster::LoadIndex> load;
        const Bytes mic = bytesOf(environment.files.at("output.png.mic"));
        for (int py = 0; py < kPictureHeight; ++py) {
            for (int px = 0; px < kPictureWidth; ++px) {
                // The value each bitmap value would show there: the one shown, for the pixel's own.
                ASSERT_EQ(screen.choices[Screen::indexOf(px, py)][pixelBits(mic, px, py)], screen.at(px, py));
                const std::optional<raster::LoadIndex> at = loadOfPixel(screen, origins, px, py);
                if (!at) continue;
                const raster::Load& found = origins.loads[static_cast<std::size_t>(*at)];
                const std::string& listing = environment.files.at(
                    found.listing == raster::Listing::Raster ? "output.png.rp" : "output.png.rp.ini");
                ASSERT_EQ(static_cast<std::uint8_t>(raster::convertOperand(operandText(listing, found))),
                          screen.at(px, py))
                    << "seed " << seed << " at " << px << "," << py;
                if (traced++ == 0 || (px * 7 + py) % 97 == 0) std::tie(x, y, load) = std::tuple(px, py, at);
            }
        }
        if (!load) continue;
        ++edited;
        const raster::Load& loadOf = origins.loads[static_cast<std::size_t>(*load)];
        const char* name = loadOf.listing == raster::Listing::Raster ? "output.png.rp" : "output.png.rp.ini";
        const std::uint8_t value = screen.at(x, y) ^ 0x5A;
        Bytes listing = bytesOf(environment.files.at(name));
        const Bytes before = listing;
        const ByteEdit undo = applyEdit(listing, colourEdit(loadOf, value));
        environment.files[name].assign(listing.begin(), listing.end());
        EXPECT_EQ(converted(environment).at(x, y), value) << "seed " << seed;
        applyEdit(listing, undo);
        EXPECT_EQ(listing, before);

        Bytes bitmap = bytesOf(environment.files.at("output.png.mic"));
        const unsigned bits = (pixelBits(bitmap, x, y) + 1) % 4;
        const ByteEdit pixelUndo = applyEdit(bitmap, pixelEdit(bitmap, x, y, bits));
        EXPECT_EQ(pixelBits(bitmap, x, y), bits);
        EXPECT_EQ(pixelBits(bitmap, x ^ 1, y), pixelBits(bytesOf(environment.files.at("output.png.mic")), x ^ 1, y));
        applyEdit(bitmap, pixelUndo);
        EXPECT_EQ(bitmap, bytesOf(environment.files.at("output.png.mic")));
    }
    EXPECT_GE(edited, 8);  // most pictures have pixels whose value a load gave
}

}  // namespace
}  // namespace mchpack::screen
