// The source image read a piece at a time as its reader asks and decoded; the palette file's first 768 bytes.
#include "view/image_inputs.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "report/errors.h"
#include "report/messages.h"

namespace mchpack::view {

// Reads the two files a user may name beside the picture, an image to compare it with and a
// palette, and words the warning for an image cut short. Both readers report a failure the same
// way: they pass the message to `trouble`, store the status it gives and return nothing. On
// success `status` is left as it was, so the caller sets it to its success value first.
std::string endsEarlyWarning(const std::string& name, const screen::SourceImage& image) {
    const std::string missing = image.missingLines == 0
                                    ? std::string(report::kSourceMissingDetail)
                                    : report::filled(report::kSourceMissingLines,
                                                     {std::to_string(image.firstMissingLine),
                                                      std::to_string(image.firstMissingLine + image.missingLines - 1),
                                                      std::to_string(image.height)});
    return report::filled(report::kSourceWarningEndsEarly, {name, missing});
}

std::optional<screen::SourceImage> readSourceImage(platform::Environment& environment, const std::string& name,
                                                   int& status, const Trouble& trouble) {
    try {
        const std::unique_ptr<platform::FileReader> file = environment.openFile(name);
        if (!file) {
            status = trouble(report::filled(report::kViewCannotReadSource, {name, report::kViewNoSuchImage}));
            return std::nullopt;
        }
        screen::SourceImage image = screen::decodeSourceImage(*file);
        // An image that ends early is still returned and `status` stays unchanged; only the
        // warning is printed.
        if (image.endsEarly) environment.printErrorLine(endsEarlyWarning(name, image));
        return image;
    } catch (const report::FileFailure& failure) {
        status = trouble(report::filled(report::kViewCannotReadSource, {name, report::failureText(failure)}));
    } catch (const screen::SourceImageRefused& refused) {
        status = trouble(report::filled(report::kViewCannotReadSource, {name, refused.reason()}));
    }
    return std::nullopt;
}

std::optional<screen::Palette> readPaletteFile(platform::Environment& environment, const std::string& name, int& status,
                                               const Trouble& trouble) {
    std::vector<std::uint8_t> bytes;
    bool there = false;
    try {
        std::array<char, screen::kPaletteFileBytes> buffer{};
        there = environment.readFile(name, buffer, [&](std::string_view chunk) {
            // Takes no more than the space left, so the subtraction cannot wrap: with 700 of the
            // 768 bytes held, a chunk of 100 gives 68, and the false returned then says that no
            // more is wanted.
            const std::size_t kept = std::min(chunk.size(), screen::kPaletteFileBytes - bytes.size());
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(kept));
            return bytes.size() < screen::kPaletteFileBytes;
        });
    } catch (const report::FileFailure& failure) {
        status = trouble(
            report::readFailureText(report::kViewCannotReadPalette, report::kViewPaletteNotAFile, name, failure));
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
