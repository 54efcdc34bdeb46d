// art_placeholder.cpp: blank art so the program links before the packed sheets exist.
#include "art.h"

// Gives each picture array of art.h a zero-filled definition, so code that names one links and
// reads index 0 or clear bits. Including art.h matters: its extern declarations give these const
// arrays external linkage, and the compiler checks each size against them.
const uint8_t TileSheet[24][256] = {};
const uint8_t portTiles[32][256] = {};
const uint8_t whirlpoolTiles[4][256] = {};
const uint8_t rockSprites[24][576] = {};
// The largest index is ((4 * 4 + 3) * 8 + 7) * 8 + 7 = 1279, so 1280 pictures hold five sets.
const uint8_t shipSprites[1280][576] = {};
const uint8_t shipWake[64][72] = {};
const uint8_t explosionSprites[32][576] = {};
const uint8_t wreckSprites[16][576] = {};
const uint8_t portMarkers[2][576] = {};
const uint8_t actionIconSprites[40][576] = {};
const uint8_t barrelSprites[8][256] = {};
const uint8_t cannonballSprites[8][64] = {};
const uint8_t splashSprites[8][64] = {};
const uint8_t gullSprites[32][64] = {};
const uint8_t cloudBitmaps8[48][8] = {};
const uint8_t cloudBitmaps16[48][32] = {};
const uint8_t cloudBitmaps32[40][128] = {};
const uint8_t cloudBitmaps48[32][288] = {};
const uint8_t coinIcon[10][256] = {};
const uint8_t cargoIcon[1][256] = {};
const uint8_t heartIcon[1][256] = {};
const uint8_t compassNeedles[8][64] = {};
const uint8_t chartFrame[1][2592] = {};
const uint8_t panelTiles[9][256] = {};
const uint8_t portraits[64][1568] = {};
const uint8_t titleLogo[32][3600] = {};
const uint8_t menuPointer[2][256] = {};
const uint8_t creditsPictures[3][3200] = {};
const uint8_t wreckPicture[8][1568] = {};
