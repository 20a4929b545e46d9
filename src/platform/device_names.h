// The names that Windows keeps for its devices in every folder: CON, PRN, AUX, NUL, COM1-COM9,
// LPT1-LPT9, CONIN$ and CONOUT$, in any case and with any extension ("nul.xex", "Aux.txt"). A file
// of such a name cannot be made there: a write to it reaches the device, or fails in words that do
// not say why. Needs no Windows: the rule is tested everywhere.
#pragma once

#include <array>
#include <string_view>

namespace mchpack::platform {

inline constexpr std::array<std::string_view, 24> kDeviceNames{
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",   "COM8",
    "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "CONIN$", "CONOUT$"};

// Whether the last part of `path` (after the last '/', '\' or a drive's ':') names a device: its
// name before the first '.', without the spaces that Windows drops at its end, is one of them.
constexpr bool namesDevice(std::string_view path) {
    const std::size_t cut = path.find_last_of("/\\:");
    std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    for (const std::string_view device : kDeviceNames) {
        if (device.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size(); ++i) {
            const char c = name[i] >= 'a' && name[i] <= 'z' ? static_cast<char>(name[i] - 'a' + 'A') : name[i];
            same = same && c == device[i];
        }
        if (same) return true;
    }
    return false;
}

static_assert(namesDevice("NUL") && namesDevice("nul.xex") && namesDevice("C:\\out\\Com1.txt") && namesDevice("d:aux"));
static_assert(namesDevice("sub/CONOUT$") && namesDevice("prn .txt"));
static_assert(!namesDevice("NULL") && !namesDevice("COM10") && !namesDevice("LPT0") && !namesDevice("con/picture.xex"));
static_assert(!namesDevice("") && !namesDevice("xnul") && !namesDevice(".nul") && !namesDevice("output.mch"));

}  // namespace mchpack::platform
