// The video chip's register names, the register image that stores update, and the fixed values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace mchpack::raster {

// One row of the register name table: a register's hardware name and its address.
struct RegisterName {
    std::string_view name;
    std::uint32_t address;
};

inline constexpr std::uint32_t kChipBase = 0xD000;
inline constexpr std::size_t kRegisterCount = 32;

// The 32 write registers of the video chip; a name's register number is its row.
// clang-format off
inline constexpr std::array<RegisterName, kRegisterCount> kRegisterNameTable{{
    {"HPOSP0", 0xD000}, {"HPOSP1", 0xD001}, {"HPOSP2", 0xD002}, {"HPOSP3", 0xD003},
    {"HPOSM0", 0xD004}, {"HPOSM1", 0xD005}, {"HPOSM2", 0xD006}, {"HPOSM3", 0xD007},
    {"SIZEP0", 0xD008}, {"SIZEP1", 0xD009}, {"SIZEP2", 0xD00A}, {"SIZEP3", 0xD00B},
    {"SIZEM", 0xD00C},  {"GRAFP0", 0xD00D}, {"GRAFP1", 0xD00E}, {"GRAFP2", 0xD00F},
    {"GRAFP3", 0xD010}, {"GRAFM", 0xD011},  {"COLPM0", 0xD012}, {"COLPM1", 0xD013},
    {"COLPM2", 0xD014}, {"COLPM3", 0xD015}, {"COLOR0", 0xD016}, {"COLOR1", 0xD017},
    {"COLOR2", 0xD018}, {"COLOR3", 0xD019}, {"COLBAK", 0xD01A}, {"GTICTL", 0xD01B},
    {"VDELAY", 0xD01C}, {"PMCNTL", 0xD01D}, {"HITCLR", 0xD01E}, {"CONSOL", 0xD01F},
}};
// clang-format on

// The longest name that packs into one integer, and so the longest a register may have.
inline constexpr std::size_t kLongestPackedName = 7;

constexpr bool registerNumbersAreRows() {
    for (std::size_t row = 0; row < kRegisterNameTable.size(); ++row) {
        if (kRegisterNameTable[row].address != kChipBase + row) return false;
        if (kRegisterNameTable[row].name.empty() || kRegisterNameTable[row].name.size() > kLongestPackedName)
            return false;
    }
    return true;
}
static_assert(registerNumbersAreRows(), "a register's number is its address minus $D000 and its row");

// A name of up to 7 bytes as one integer: its bytes in memory order from the lowest byte up, zero
// above them, and its length in the top byte; longer names pack to a key that no register has.
// Keys are searched by value, not compared as text.
constexpr std::uint64_t packedName(std::uint64_t bytes, std::size_t size) {
    return size > kLongestPackedName ? ~std::uint64_t{0} : bytes | (std::uint64_t{size} << 56);
}
constexpr std::uint64_t packName(std::string_view name) {
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < name.size() && i < kLongestPackedName; ++i) {
        bytes |= std::uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
    }
    return packedName(bytes, name.size());
}

// The register number of a hardware name, for tables written by name; a name that is no register's
// fails the build where it is used.
consteval std::uint8_t registerNumber(std::string_view name) {
    for (std::size_t row = 0; row < kRegisterNameTable.size(); ++row) {
        if (kRegisterNameTable[row].name == name) return static_cast<std::uint8_t>(row);
    }
    throw "no register of that name";
}

// Register numbers that the converter names.
inline constexpr std::uint8_t kSizeP0 = registerNumber("SIZEP0");
inline constexpr std::uint8_t kColPm0 = registerNumber("COLPM0");
inline constexpr std::uint8_t kColor0 = registerNumber("COLOR0");
inline constexpr std::uint8_t kColBak = registerNumber("COLBAK");
inline constexpr std::uint8_t kGtiCtl = registerNumber("GTICTL");
inline constexpr std::uint8_t kVDelay = registerNumber("VDELAY");
// Entries 29 to 31 of the image hold the emulated processor registers, not PMCNTL, HITCLR, CONSOL.
inline constexpr std::uint8_t kEntryA = 29;
inline constexpr std::uint8_t kEntryX = 30;
inline constexpr std::uint8_t kEntryY = 31;
// Stores reach the image only for registers up to GTICTL.
inline constexpr std::uint8_t kLastStoredRegister = kGtiCtl;

// The last value stored into each register, with A, X and Y in entries 29, 30 and 31.
using RegisterImage = std::array<std::uint8_t, kRegisterCount>;

// The register number of a packed name; nothing when no row has that name, byte for byte.
std::optional<std::uint8_t> findRegister(std::uint64_t packedName);

// Ends the run for a name that no register has: throws HandledStop ("Error", name).
[[noreturn]] void reportUnknownRegister(std::string_view name);

// The register number of an upper-case name; throws HandledStop ("Error", name) when no row matches.
std::int32_t lookupRegister(std::string_view name);

// The effect of a store: sets the entry of `number` to `value`, unless `number` is above 27.
void storeRegister(RegisterImage& image, std::uint8_t number, std::uint8_t value);

// One fixed register value that the converter sets after the initial-register listing.
struct FixedOverride {
    std::uint8_t entry;
    std::uint8_t value;
};

inline constexpr std::array<FixedOverride, 12> kFixedOverrides{{
    {registerNumber("VDELAY"), 2},
    {registerNumber("GTICTL"), 0x14},
    {registerNumber("SIZEP0"), 3},
    {registerNumber("SIZEP1"), 3},
    {registerNumber("SIZEP2"), 3},
    {registerNumber("SIZEP3"), 3},
    {registerNumber("GRAFM"), 0xFF},
    {registerNumber("SIZEM"), 0xFF},
    {registerNumber("HPOSM0"), 0x20},
    {registerNumber("HPOSM1"), 0x28},
    {registerNumber("HPOSM2"), 0xD0},
    {registerNumber("HPOSM3"), 0xD8},
}};

// Sets the twelve fixed entries, in table order, whatever the listings stored into them.
void applyFixedOverrides(RegisterImage& image);

}  // namespace mchpack::raster
