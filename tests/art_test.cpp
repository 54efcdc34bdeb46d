// art_test.cpp: the packed art: the packer's rules and messages, and the catalogue it produces.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assets/art.h"
#include "tools/artpack/packer.h"

namespace {

// Checks the art packer on small hand-made inputs and then the packed art linked into the program.
// The packer tests feed manifest lines through parseManifest and pass the resulting pieces, with
// sheets built from blankImage, to checkSheet or packFrame, so a test needs to spoil only the
// pixel or palette entry it is about. The catalogue tests read the real arrays through kCatalogue,
// whose rows must follow the declared frame counts and the order in which the strips are stored.
artpack::Image blankImage(int w, int h) {
    artpack::Image image;
    image.width = w;
    image.height = h;
    image.pixels.assign(static_cast<size_t>(w) * h, artpack::kClearIndex);
    // Base colours are 5-6-5 bit words; each channel is shifted to the top of its byte with the
    // low bits left zero, so a full green of 63 becomes 252, not 255.
    for (uint16_t c : artpack::kBasePalette)
        image.palette.push_back({static_cast<uint8_t>(((c >> 11) & 31) << 3), static_cast<uint8_t>(((c >> 5) & 63) << 2),
                                 static_cast<uint8_t>((c & 31) << 3)});
    return image;
}

// Parses a real manifest line instead of filling a Piece by hand. If parsing yields nothing, at(0)
// throws and the calling test fails there.
artpack::Piece tilePiece() {
    std::vector<artpack::Piece> pieces;
    std::string error;
    EXPECT_TRUE(artpack::parseManifest("tiles tiles.png 16 16 24 8 256 packed\n", pieces, error));
    return pieces.at(0);
}

TEST(ArtPacker, WrongSheetSizeNamesFileAndBothSizes) {
    // 24 frames in 8 columns of 16 pixels make 3 rows, so the sheet must be 128 x 48; 120 is half
    // a frame short.
    std::string error = artpack::checkSheet(tilePiece(), "tiles.png", blankImage(120, 48));
    EXPECT_NE(error.find("tiles.png"), std::string::npos) << error;
    EXPECT_NE(error.find("120 x 48"), std::string::npos) << error;
    EXPECT_NE(error.find("expected 128 x 48"), std::string::npos) << error;
}

TEST(ArtPacker, StrayColourNamesFrameAndPixel) {
    artpack::Image image = blankImage(128, 48);
    // Packed art stores two pixels per byte, four bits each, so 16 is the first index that cannot
    // fit.
    image.pixels[static_cast<size_t>(20) * 128 + 37] = 16;  // frame 10 (column 2, row 1), pixel (5, 4)
    std::string error = artpack::checkSheet(tilePiece(), "tiles.png", image);
    EXPECT_NE(error.find("tiles.png"), std::string::npos) << error;
    EXPECT_NE(error.find("frame 10 pixel (5, 4)"), std::string::npos) << error;
    EXPECT_NE(error.find("colour index 16"), std::string::npos) << error;
}

TEST(ArtPacker, PaletteMismatchAndDrawingPastTheLastFrameAreRefused) {
    artpack::Image image = blankImage(128, 48);
    // A shifted five-bit channel is a multiple of 8, so 255 differs from entry 5 whatever colour
    // the base palette has there.
    image.palette[5] = {255, 0, 255};
    std::string error = artpack::checkSheet(tilePiece(), "tiles.png", image);
    EXPECT_NE(error.find("palette entry 5"), std::string::npos) << error;

    std::vector<artpack::Piece> pieces;
    ASSERT_TRUE(artpack::parseManifest("coin coin.png 16 16 5 4 256 packed\n", pieces, error));
    artpack::Image sheet = blankImage(64, 32);
    // Five frames in 4 columns need two rows, which leaves cells 5 to 7 spare. Pixel (40, 20) lies
    // in column 2 of row 1, hence cell 4 + 2 = 6, and spare cells must stay clear.
    sheet.pixels[static_cast<size_t>(20) * 64 + 40] = 9;  // grid cell 6 of 8, past frame 4
    error = artpack::checkSheet(pieces[0], "coin.png", sheet);
    EXPECT_NE(error.find("frame 6"), std::string::npos) << error;
    EXPECT_NE(error.find("only 5 frames"), std::string::npos) << error;
}

TEST(ArtPacker, PacksVerticalPairsAndBitBands) {
    std::vector<artpack::Piece> pieces;
    std::string error;
    ASSERT_TRUE(artpack::parseManifest("a a.png 2 4 1 1 6 packed\nb b.png 2 8 1 1 2 bits\n", pieces, error));
    artpack::Image image = blankImage(2, 4);
    image.pixels = {11, 2, 3, 4, 5, 6, 7, 8};
    // Each byte joins a pixel (high nibble) with the one below it: 11 over 3 gives 0xB3, 2 over 4
    // gives 0x24. The four bytes are then filled up to the manifest's slot of 6 with 0x22, two
    // clear pixels.
    EXPECT_EQ(artpack::packFrame(pieces[0], image, 0), (std::vector<uint8_t>{0xB3, 0x24, 0x57, 0x68, 0x22, 0x22}));
    artpack::Image bits = blankImage(2, 8);
    bits.pixels[0 * 2 + 0] = 15;  // row 0, column 0
    bits.pixels[7 * 2 + 1] = 0;   // row 7, column 1: index 0 is drawn, only index 2 is clear
    // One byte covers 8 rows of a column with the top row in bit 0, so row 0 gives 0x01 and row 7
    // gives 0x80.
    EXPECT_EQ(artpack::packFrame(pieces[1], bits, 0), (std::vector<uint8_t>{0x01, 0x80}));
}

TEST(ArtPacker, ManifestAgreesWithTheDeclarations) {
    std::string root = __FILE__;
    // The source tree must still be present at run time, and the compiled path must contain
    // "/tests/"; otherwise the files do not open and the assertion prints the root it tried.
    root = root.substr(0, root.rfind("/tests/"));
    std::ifstream manifestFile(root + "/assets/art_manifest.txt"), headerFile(root + "/assets/art.h");
    ASSERT_TRUE(manifestFile && headerFile) << root;
    std::stringstream manifest, header;
    manifest << manifestFile.rdbuf();
    header << headerFile.rdbuf();
    std::vector<artpack::Piece> pieces;
    std::string error;
    ASSERT_TRUE(artpack::parseManifest(manifest.str(), pieces, error)) << error;
    EXPECT_EQ(artpack::checkDeclarations(pieces, header.str()), "");
    // A deliberate mismatch shows that the empty result above comes from a real comparison.
    pieces[0].frames += 1;
    EXPECT_NE(artpack::checkDeclarations(pieces, header.str()).find("frames"), std::string::npos);
}

// The catalogue: size, frame count and how the frames group into animations.
struct Entry {
    const char* name;
    const uint8_t* data;
    size_t bytes;    // sizeof the whole array
    int frames;
    int frameBytes;  // bytes one frame needs (its slot may be larger)
    int cycle;       // frames per animation (1: not animated)
    int stride;      // distance between consecutive frames of one animation
};

// Needs a two-dimensional array, since sizeof must see all frames. A 16 x 16 frame takes 128 bytes
// packed or 32 as bits.
#define ART(a, frames, w, h, bits, cycle, stride) \
    Entry{#a, &a[0][0], sizeof(a), frames, (w) * (h) / ((bits) ? 8 : 2), cycle, stride}

// Frame counts follow the drawing code's indexing: shipSprites holds 5 looks x 4 kinds x 8
// directions x 8 frames = 1280. shipWake is indexed by direction + 8 * frame, hence its stride of
// 8.
const Entry kCatalogue[] = {
    ART(TileSheet, 24, 16, 16, false, 1, 1),
    ART(portTiles, 32, 16, 16, false, 8, 1),
    ART(whirlpoolTiles, 4, 16, 16, false, 4, 1),
    ART(rockSprites, 24, 24, 24, false, 6, 1),
    ART(shipSprites, 1280, 24, 24, false, 8, 1),
    ART(shipWake, 64, 24, 24, true, 8, 8),
    ART(explosionSprites, 32, 24, 24, false, 8, 1),
    ART(wreckSprites, 16, 24, 24, false, 4, 1),
    ART(portMarkers, 2, 24, 24, false, 1, 1),
    ART(actionIconSprites, 40, 24, 24, false, 10, 1),
    ART(barrelSprites, 8, 16, 16, false, 8, 1),
    ART(cannonballSprites, 8, 8, 8, false, 8, 1),
    ART(splashSprites, 8, 8, 8, false, 8, 1),
    ART(gullSprites, 32, 8, 8, false, 4, 1),
    ART(cloudBitmaps8, 48, 8, 8, true, 8, 6),
    ART(cloudBitmaps16, 48, 16, 16, true, 8, 6),
    ART(cloudBitmaps32, 40, 32, 32, true, 8, 5),
    ART(cloudBitmaps48, 32, 48, 48, true, 8, 4),
    ART(coinIcon, 10, 16, 16, false, 10, 1),
    ART(cargoIcon, 1, 16, 16, false, 1, 1),
    ART(heartIcon, 1, 16, 16, false, 1, 1),
    ART(compassNeedles, 8, 8, 8, false, 1, 1),
    ART(chartFrame, 1, 72, 72, false, 1, 1),
    ART(panelTiles, 9, 16, 16, false, 1, 1),
    ART(portraits, 64, 56, 56, false, 8, 1),
    ART(titleLogo, 32, 120, 60, false, 16, 1),
    ART(menuPointer, 2, 16, 16, false, 2, 1),
    ART(creditsPictures, 3, 80, 80, false, 1, 1),
    ART(wreckPicture, 8, 56, 56, false, 8, 1),
};

TEST(ArtCatalogue, EveryPieceHasItsFrameCountAndRoomForItsSize) {
    for (const Entry& e : kCatalogue) {
        // An uneven division would make the slot size below meaningless, so this stops the test.
        ASSERT_EQ(e.bytes % e.frames, 0u) << e.name;
        EXPECT_GE(e.bytes / e.frames, static_cast<size_t>(e.frameBytes)) << e.name;
    }
    EXPECT_EQ(sizeof(TileSheet), 24u * 256);
    EXPECT_EQ(sizeof(rockSprites), 24u * 576);
    EXPECT_EQ(sizeof(shipWake), 64u * 72);
    EXPECT_EQ(sizeof(cloudBitmaps48), 32u * 288);
    EXPECT_EQ(sizeof(chartFrame), 2592u);
    // Compares addresses: the housing must be the tile itself, not an equal copy.
    EXPECT_EQ(compassHousing, TileSheet[13]);
    EXPECT_EQ(&cannonballIcon[3][0], &cannonballSprites[3][0]);
}

TEST(ArtCatalogue, NoAnimationIsFrozen) {
    for (const Entry& e : kCatalogue) {
        if (e.cycle == 1) continue;
        size_t slot = e.bytes / e.frames;
        int groups = e.frames / e.cycle;
        for (int g = 0; g < groups; ++g) {
            // the first frame of animation g, whichever way the strip is ordered
            int first = e.stride == 1 ? g * e.cycle : g;
            bool moves = false;
            // One frame that differs from the first is enough. For shipWake, animation 3 compares
            // frame 3 with 11, 19 and so on up to 59.
            for (int k = 1; k < e.cycle && !moves; ++k)
                moves = std::memcmp(e.data + first * slot, e.data + (first + k * e.stride) * slot, slot) != 0;
            EXPECT_TRUE(moves) << e.name << " animation " << g << " shows the same picture in every frame";
        }
    }
}

TEST(ArtCatalogue, EveryCoastAndLandSlotTheMapUsesIsDrawn) {
    for (int slot : {0, 1, 2, 3, 4, 7, 9, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}) {
        bool drawn = false;
        // Only the first 128 bytes hold the 16 x 16 picture; 0x22 is a pair of clear pixels, so
        // any other byte means something is drawn.
        for (int i = 0; i < 128; ++i) drawn = drawn || TileSheet[slot][i] != 0x22;
        EXPECT_TRUE(drawn) << "TileSheet slot " << slot << " is empty";
    }
}

}  // namespace
