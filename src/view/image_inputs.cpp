// The source image read whole (up to a bound) and decoded; the palette file's first 768 bytes.
#include "view/image_inputs.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "report/errors.h"
#include "report/messages.h"

namespace mchpack::view {

namespace {

// A source image file larger than this is not read: no image within the reader's limits needs as
// much, even stored without compression.
constexpr std::size_t kMaxSourceFileBytes = std::size_t{1} << 30U;

}  // namespace

std::optional<screen::SourceImage> readSourceImage(platform::Environment& environment, const std::string& name,
                                                   int& status, const Trouble& trouble) {
    std::vector<std::uint8_t> bytes;
    bool there = false;
    bool tooLarge = false;
    try {
        const std::unique_ptr<char[]> buffer(
            new char[platform::kLargeFileChunk]);  // NOLINT(modernize-avoid-c-arrays,modernize-make-unique)
        there = environment.readFile(name, {buffer.get(), platform::kLargeFileChunk}, [&](std::string_view chunk) {
            tooLarge = bytes.size() + chunk.size() > kMaxSourceFileBytes;
            if (!tooLarge) bytes.insert(bytes.end(), chunk.begin(), chunk.end());
            return !tooLarge;
        });
    } catch (const report::FileFailure& failure) {
        status = trouble(report::filled(report::kViewCannotReadSource, {name, report::failureText(failure)}));
        return std::nullopt;
    }
    if (!there) {
        status = trouble(report::filled(report::kViewCannotReadSource, {name, report::kViewNoSuchImage}));
        return std::nullopt;
    }
    try {
        if (tooLarge) throw screen::SourceImageRefused(std::string(report::kSourceTooLarge));
        return screen::decodeSourceImage(bytes);
    } catch (const screen::SourceImageRefused& refused) {
        status = trouble(report::filled(report::kViewCannotReadSource, {name, refused.reason()}));
        return std::nullopt;
    }
}

std::optional<screen::Palette> readPaletteFile(platform::Environment& environment, const std::string& name, int& status,
                                               const Trouble& trouble) {
    std::vector<std::uint8_t> bytes;
    bool there = false;
    try {
        std::array<char, screen::kPaletteFileBytes> buffer{};
        there = environment.readFile(name, buffer, [&](std::string_view chunk) {
            const std::size_t kept = std::min(chunk.size(), screen::kPaletteFileBytes - bytes.size());
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(kept));
            return bytes.size() < screen::kPaletteFileBytes;
        });
    } catch (const report::FileFailure& failure) {
        status = trouble(report::filled(report::kViewCannotReadPalette, {name, report::failureText(failure)}));
        return std::nullopt;
    }
    if (!there) {
        status = trouble(report::filled(report::kViewNoSuchPalette, {name}));
        return std::nullopt;
    }
    std::optional<screen::Palette> palette = screen::paletteFromFile(bytes);
    if (!palette) status = trouble(report::filled(report::kViewShortPalette, {name, std::to_string(bytes.size())}));
    return palette;
}

}  // namespace mchpack::view
