// Register names, stores into the register image, and the fixed overrides.
#include "raster/registers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/errors.h"

namespace mchpack::raster {
namespace {

TEST(LookupRegisterTest, FindsEveryNameAtItsNumber) {
    EXPECT_EQ(lookupRegister("HPOSP0"), 0);
    EXPECT_EQ(lookupRegister("SIZEM"), 12);
    EXPECT_EQ(lookupRegister("COLPM0"), 18);
    EXPECT_EQ(lookupRegister("COLBAK"), 26);
    EXPECT_EQ(lookupRegister("VDELAY"), 28);
    EXPECT_EQ(lookupRegister("CONSOL"), 31);
}

TEST(LookupRegisterTest, AnyOtherNameEndsTheRunWithErrorAndTheName) {
    for (const std::string name : {"colbak", "COLBAK1", "COLBA", "COLBAKXX", "WSYNC", ""}) {
        try {
            lookupRegister(name);
            // Reached only when the lookup returns instead of throwing. ADD_FAILURE does not leave
            // the test, so the remaining names are still tried.
            ADD_FAILURE() << name << " was found";
        } catch (const report::HandledStop& stop) {
            // The name is a line of its own even when it is empty.
            EXPECT_EQ(stop.lines(), (std::vector<std::string>{"Error", name}));
        }
    }
}

TEST(LookupRegisterTest, FindsEveryRowByItsExactNameOnly) {
    // The row index is the register number, so reordering the table changes what each name means.
    for (std::size_t row = 0; row < kRegisterNameTable.size(); ++row) {
        std::string lower(kRegisterNameTable[row].name);
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        EXPECT_EQ(lookupRegister(kRegisterNameTable[row].name), static_cast<std::int32_t>(row));
        // The lookup itself does not fold case; a caller has to pass the name in capitals.
        EXPECT_THROW(lookupRegister(lower), report::HandledStop) << lower;
    }
    // Names next to a register's in the search order, and names that differ in one byte.
    for (const char* name : {"HPOSPP", "HPOSP", "HPOSP4", "COLPM4", "SIZEMM", "SIZE", "GTICTM", "A", "ZZZZZZZ"}) {
        EXPECT_THROW(lookupRegister(name), report::HandledStop) << name;
    }
}

TEST(StoreRegisterTest, ChangesEntriesUpToGtictlOnly) {
    RegisterImage image{};
    // A marker in an entry that is not a register: a store that got past the limit could overwrite
    // it.
    image[kEntryA] = 0x55;
    storeRegister(image, 26, 0x0E);
    storeRegister(image, 27, 0x01);
    // VDELAY (28) and CONSOL (31) are valid names, so such numbers do reach this call; their
    // stores must be dropped without an error.
    for (std::uint8_t number = 28; number < 32; ++number) storeRegister(image, number, 0xAA);
    RegisterImage expected{};
    expected[26] = 0x0E;
    expected[27] = 0x01;
    expected[kEntryA] = 0x55;
    EXPECT_EQ(image, expected);
}

TEST(FixedOverridesTest, SetTheTwelveEntriesAndKeepTheRest) {
    RegisterImage image;
    // No override has the value 0x77, so an entry that still holds it was not touched.
    image.fill(0x77);
    applyFixedOverrides(image);
    // The overrides fall on entries 4 to 12, 17, 27 and 28.
    const RegisterImage expected{0x77, 0x77, 0x77, 0x77, 0x20, 0x28, 0xD0, 0xD8, 3,    3,    3,
                                 3,    0xFF, 0x77, 0x77, 0x77, 0x77, 0xFF, 0x77, 0x77, 0x77, 0x77,
                                 0x77, 0x77, 0x77, 0x77, 0x77, 0x14, 2,    0x77, 0x77, 0x77};
    EXPECT_EQ(image, expected);
}

}  // namespace
}  // namespace mchpack::raster
