// font_test.cpp: the font table's telling glyphs, blank codes, letter heights and the sound icons.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "assets/font.h"

namespace {

std::array<uint8_t, 5> glyph(int code) {
    std::array<uint8_t, 5> columns{};
    for (int k = 0; k < 5; ++k) columns[k] = font5x8[code * 5 + k];
    return columns;
}

// All lit rows of a glyph as one bit mask (bit r set when any column lights row r).
uint8_t litRows(int code) {
    uint8_t rows = 0;
    for (uint8_t column : glyph(code)) rows |= column;
    return rows;
}

}  // namespace

TEST(Font, TellingGlyphsMatchTheClassicDesign) {
    struct Case {
        int code;
        std::array<uint8_t, 5> columns;
    };
    const Case cases[] = {
        {65, {0x7C, 0x12, 0x11, 0x12, 0x7C}},   // A
        {48, {0x3E, 0x51, 0x49, 0x45, 0x3E}},   // 0
        {33, {0x00, 0x00, 0x5F, 0x00, 0x00}},   // !
        {103, {0x18, 0xA4, 0xA4, 0x9C, 0x78}},  // g
        {16, {0x7F, 0x3E, 0x1C, 0x1C, 0x08}},   // right-pointing triangle, the dialogue marker
        {1, {0x3E, 0x5B, 0x4F, 0x5B, 0x3E}},    // smiling face
    };
    for (const Case& c : cases) EXPECT_EQ(glyph(c.code), c.columns) << "code " << c.code;
}

TEST(Font, BlankAndPrintableCodes) {
    for (int code : {0, 32, 255}) EXPECT_EQ(litRows(code), 0) << "code " << code;
    for (int code = 33; code <= 126; ++code) EXPECT_NE(litRows(code), 0) << "code " << code;
}

TEST(Font, DescendersReachTheBottomRowCapitalsAndDigitsDoNot) {
    constexpr uint8_t bottomRow = 0x80;
    for (char c : {'g', 'j', 'p', 'q', 'y'}) EXPECT_TRUE(litRows(c) & bottomRow) << c;
    // Capitals and digits stand on row 6 and fill rows 0..6 between them.
    for (int code = 'A'; code <= 'Z'; ++code) EXPECT_EQ(litRows(code), 0x7F) << char(code);
    for (int code = '0'; code <= '9'; ++code) EXPECT_EQ(litRows(code), 0x7F) << char(code);
    // Lowercase letters without descenders stand on the same base line as capitals.
    for (char c : {'a', 'b', 'e', 'm', 'o', 's', 'x', 'z'}) {
        EXPECT_TRUE(litRows(c) & 0x40) << c;
        EXPECT_FALSE(litRows(c) & bottomRow) << c;
    }
}

TEST(Font, SoundIcons) {
    const uint8_t on[8] = {0x38, 0x38, 0x7C, 0xFE, 0x00, 0x10, 0x44, 0x38};
    const uint8_t off[8] = {0x38, 0x38, 0x7C, 0xFE, 0x00, 0x28, 0x10, 0x28};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(soundIcon[0][k], on[k]) << "column " << k;
        EXPECT_EQ(soundIcon[1][k], off[k]) << "column " << k;
    }
}
