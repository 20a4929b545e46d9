// The source image read by stb_image, within the limits of what is held.
#include "screen/source_image.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>

#include "report/messages.h"
#include "screen/stb_image_settings.h"

namespace mchpack::screen {

static_assert(kMaxSourceSide == STBI_MAX_DIMENSIONS, "the library refuses what the limit refuses");

namespace {

constexpr int kChannels = 4;

// The library's reason, in the programs' words; its "outofmem" is what it says.
[[noreturn]] void refuse() {
    const std::string_view reason = stbi_failure_reason();
    if (reason == "outofmem") throw std::bad_alloc();
    if (reason == "too large") throw SourceImageRefused(std::string(report::kSourceTooLarge));
    throw SourceImageRefused(report::filled(report::kSourceUnreadable, {reason}));
}

struct PixelsFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

SourceImage decodeSourceImage(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) throw SourceImageRefused(std::string(report::kSourceEmpty));
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        throw SourceImageRefused(std::string(report::kSourceTooLarge));
    const auto length = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) == 0) {
        refuse();
    }
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxSourcePixels) {
        throw SourceImageRefused(std::string(report::kSourceTooLarge));
    }
    const std::unique_ptr<stbi_uc, PixelsFree> pixels(
        stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, kChannels));
    if (!pixels) refuse();
    SourceImage image{width, height, {}};
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * kChannels;
    image.rgba.assign(pixels.get(), pixels.get() + size);
    return image;
}

}  // namespace mchpack::screen
