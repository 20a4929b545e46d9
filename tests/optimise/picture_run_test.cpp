// A whole run of the search: copies of it that each fill one part of the table and search one band
// of every epoch, taking the others' parts and bands from the rest (as the page's workers do), stay
// the very run that filled and searched them all in one state (as mchopt's threads do).
#include "optimise/picture_run.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "optimise/picture_files.h"
#include "screen/laoo_palette.h"
#include "screen/source_image.h"

namespace mchpack::optimise {
namespace {

// A small image with colour in it: a gradient across, another down, and a diagonal stripe.
screen::StretchedSource gradientSource() {
    screen::SourceImage image;
    image.width = 64;
    image.height = 48;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const bool stripe = (x + y) % 16 < 3;
            image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 5),
                                                 static_cast<std::uint8_t>(stripe ? 230 : 40), 255});
        }
    }
    return screen::stretchSource(image, screen::kPictureHeight);
}

// The tables a run needs before its next epoch, each part filled in turn.
void fillTables(PictureRun& run, unsigned parts) {
    while (run.needsTable()) {
        std::vector<double> sums;
        for (unsigned k = 0; k < parts; ++k) sums.push_back(run.fillPart(k));
        run.tableFilled(sums);
    }
}

// The same for copies of a run: copy k fills part k alone and hands its bytes to the others.
template <std::size_t kCopies>
void fillTables(std::array<std::unique_ptr<PictureRun>, kCopies>& copies) {
    while (copies[0]->needsTable()) {
        std::vector<double> sums;
        std::vector<std::vector<std::uint8_t>> parts;
        for (unsigned k = 0; k < kCopies; ++k) {
            sums.push_back(copies[k]->fillPart(k));
            const std::span<const std::uint8_t> bytes = copies[k]->partBytes(k);
            parts.emplace_back(bytes.begin(), bytes.end());
        }
        for (unsigned j = 0; j < kCopies; ++j) {
            for (unsigned k = 0; k < kCopies; ++k) {
                if (k != j) copies[j]->takePart(k, parts[k]);
            }
            copies[j]->tableFilled(sums);
        }
    }
}

std::string filesOf(const PictureRun& run) {
    std::string files;
    for (const screen::Picture& picture : run.bestPictures()) {
        const output::Listings listings = listingsOf(picture, "gradient.png");
        files += listings.raster + listings.init + listings.pmg + listings.bitmap;
    }
    return files;
}

TEST(PictureRun, CopiesThatEachSearchABandStayTheRunThatSearchedThemAll) {
    constexpr unsigned kBands = 2;
    const screen::StretchedSource source = gradientSource();
    // A run of a count, whose epochs are short: a slice of a twentieth, shared among the bands.
    const RunSettings settings{1, Dither::None, 11, kBands, 600000};
    PictureRun whole(source, screen::kLaooPalette, settings);
    std::array<std::unique_ptr<PictureRun>, kBands> copies;
    for (auto& copy : copies) copy = std::make_unique<PictureRun>(source, screen::kLaooPalette, settings);
    fillTables(whole, kBands);
    fillTables(copies);
    for (const auto& copy : copies) EXPECT_EQ(copy->floor(), whole.floor());
    const std::atomic<bool> stop{false};
    const std::string start = filesOf(whole);
    for (int epoch = 0; epoch < 6; ++epoch) {
        const bool sliceOver = epoch == 1;  // a checkpoint, say, between epochs
        const EpochPlan plan = whole.planEpoch(whole.slackFor(0, 0));
        std::uint64_t made = 0;
        for (unsigned k = 0; k < kBands; ++k) made += whole.searchBand(plan, k, stop);
        const bool ended = whole.endEpoch(made, sliceOver);

        std::vector<EpochPlan> plans;
        std::vector<BandLines> lines;
        std::uint64_t copiesMade = 0;
        for (unsigned k = 0; k < kBands; ++k) {
            plans.push_back(copies[k]->planEpoch(copies[k]->slackFor(0, 0)));
            ASSERT_EQ(plans[k].bands.size(), plan.bands.size());
            for (std::size_t b = 0; b < plan.bands.size(); ++b) {
                EXPECT_EQ(plans[k].bands[b].first, plan.bands[b].first);
                EXPECT_EQ(plans[k].bands[b].seed, plan.bands[b].seed);
            }
            const std::uint64_t bandMade = copies[k]->searchBand(plans[k], k, stop);
            copiesMade += bandMade;
            lines.push_back(copies[k]->linesOf(plans[k], k));
        }
        EXPECT_EQ(copiesMade, made);
        for (unsigned k = 0; k < kBands; ++k) {
            copies[k]->adopt(plans[k], lines);
            EXPECT_EQ(copies[k]->endEpoch(copiesMade, sliceOver), ended);
        }
    }
    const std::string made = filesOf(whole);
    EXPECT_NE(made, start);
    for (const auto& copy : copies) {
        EXPECT_EQ(copy->evaluations(), whole.evaluations());
        EXPECT_EQ(copy->bestMean(), whole.bestMean());
        EXPECT_EQ(filesOf(*copy), made);
    }
}

}  // namespace
}  // namespace mchpack::optimise
