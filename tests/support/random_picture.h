// Pictures made from a stream of choices: listings in the shapes the optimiser writes, and odd ones.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "raster/registers.h"
#include "support/memory_environment.h"

namespace mchpack::testing {

// Where the choices come from: a seeded generator in unit tests, the fuzzer's bytes in a target.
using Choice = std::function<std::uint8_t()>;

inline std::string hexText(unsigned value, bool upper = true) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[value % 16]);
        value /= 16;
    } while (value != 0);
    return text;
}

inline std::string byteOperand(std::uint8_t value) {
    std::string text(value < 16 ? "$0" : "$");
    return text.append(hexText(value));
}

// One raster listing line that converts without ending the run.
inline std::string rasterInstruction(const Choice& next) {
    const std::uint8_t kind = next() % 12;
    const std::string registerName(raster::kRegisterNameTable[next() % raster::kRegisterCount].name);
    switch (kind) {
        case 0:
        case 1:
            return "\tlda #" + byteOperand(next());
        case 2:
            return " LDX #" + std::to_string(next() % 100);
        case 3:
            return "\tldy #" + byteOperand(next());
        case 4:
        case 5:
            return "\tsta " + registerName;
        case 6:
            return "\tstx " + registerName;
        case 7:
            return "\tSty " + registerName + " ; a comment";
        case 8:
            return "\tnop ; filler";
        case 9:
            return "\tcmp byt2; on zero page so 3 cycles";
        case 10:
            return "\tjmp elsewhere";  // echoed
        default:
            return "; a comment";
    }
}

// A scan-line label: decimal or hexadecimal as the listing writes them, now and then past the table.
inline std::string label(const Choice& next, bool hexadecimal) {
    unsigned line = next() % 240;
    if (next() % 16 == 0) line += 240;
    return "line" + (hexadecimal ? hexText(line) : std::to_string(line));
}

inline std::string rasterListing(const Choice& next, bool hexadecimal) {
    std::string listing = "; raster program\r\n";
    // A hexadecimal listing says so with its first label of a letter, as the optimiser's lineA does
    // before line10 comes.
    if (hexadecimal) listing += "lineA\r\n";
    const unsigned labels = next() % 48;
    for (unsigned i = 0; i < labels; ++i) {
        listing += label(next, hexadecimal) + "\r\n";
        const unsigned instructions = next() % 40;  // now and then more than a scan line has slots
        for (unsigned k = 0; k < instructions; ++k) listing += rasterInstruction(next) + "\r\n";
    }
    return listing;
}

inline std::string initListing(const Choice& next) {
    std::string listing;
    const unsigned instructions = next() % 24;
    for (unsigned k = 0; k < instructions; ++k) listing += rasterInstruction(next) + "\n";
    return listing;
}

inline std::string pmgListing(const Choice& next) {
    std::string listing = "; player/missile memory\n";
    const unsigned lines = next() % 120;
    for (unsigned i = 0; i < lines; ++i) {
        if (next() % 24 == 0) {
            listing += "missiles .ds 256\n";
            continue;
        }
        std::string line = " .he";
        const unsigned tokens = next() % 20;
        for (unsigned k = 0; k < tokens; ++k) {
            const std::uint8_t value = next();
            const bool upper = next() % 2 == 0;
            line.append(1, ' ').append(hexText(value, upper));
        }
        listing += line + "\n";
    }
    return listing;
}

// The four inputs of a picture that converts.
inline MemoryEnvironment randomPicture(const Choice& next) {
    MemoryEnvironment environment;
    environment.files["output.png.rp"] = rasterListing(next, next() % 2 == 0);
    environment.files["output.png.rp.ini"] = initListing(next);
    environment.files["output.png.pmg"] = pmgListing(next);
    std::string bitmap(std::size_t{next()} * 64, '\0');
    for (char& byte : bitmap) byte = static_cast<char>(next());
    environment.files["output.png.mic"] = bitmap;
    return environment;
}

}  // namespace mchpack::testing
