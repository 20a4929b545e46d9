// Loaded into atari800 (LD_PRELOAD) so that it runs with no person at the keys: it hands the
// emulator F10, its screenshot key, at the frame that MCHPACK_SHOT_FRAME names (200 when unset), and
// F9, which ends it, twenty frames later; and, where MCHPACK_KEY_FRAME names a frame, the space bar,
// which the emulator hands on to the Atari's keyboard, held from then for a few frames. Frames are counted by the calls
// to SDL_PollEvent that find no event, which the emulator makes once a frame.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// SDL 1.2's keyboard event, as far as the emulator reads it; copied into the emulator's as a whole.
struct KeySymbol {
    std::uint8_t scancode;
    int symbol;     // cppcheck-suppress unusedStructMember
    int modifiers;  // cppcheck-suppress unusedStructMember
    std::uint16_t unicode;
};
struct KeyEvent {
    std::uint8_t type;
    std::uint8_t which;
    std::uint8_t state;
    KeySymbol key;  // cppcheck-suppress unusedStructMember
};
constexpr std::uint8_t kKeyDown = 2;
constexpr std::uint8_t kKeyUp = 3;
constexpr int kF9 = 290;
constexpr int kF10 = 291;
constexpr int kSpace = 32;
// The emulator takes a screenshot for a key held over a few frames, not for one let go at once.
constexpr long kHeldFrames = 5;
constexpr long kFramesToEnd = 20;

using PollEvent = int (*)(void*);

}  // namespace

extern "C" int SDL_PollEvent(void* event) {
    static const auto real = reinterpret_cast<PollEvent>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
    static const long shot = [] {
        const char* frame = std::getenv("MCHPACK_SHOT_FRAME");
        return frame != nullptr ? std::strtol(frame, nullptr, 10) : 200L;
    }();
    static const long press = [] {
        const char* frame = std::getenv("MCHPACK_KEY_FRAME");
        return frame != nullptr ? std::strtol(frame, nullptr, 10) : -1L;
    }();
    static long frame = 0;
    if (event != nullptr && real(event) != 0) return 1;
    ++frame;
    KeyEvent key{};
    if (frame == press) {
        key = {kKeyDown, 0, 1, {0, kSpace, 0, 0}};
    } else if (frame == press + kHeldFrames) {
        key = {kKeyUp, 0, 0, {0, kSpace, 0, 0}};
    } else if (frame == shot) {
        key = {kKeyDown, 0, 1, {0, kF10, 0, 0}};
    } else if (frame == shot + kHeldFrames) {
        key = {kKeyUp, 0, 0, {0, kF10, 0, 0}};
    } else if (frame == shot + kFramesToEnd) {
        key = {kKeyDown, 0, 1, {0, kF9, 0, 0}};
    } else {
        return 0;
    }
    if (event == nullptr) return 1;
    std::memcpy(event, &key, sizeof key);
    return 1;
}
