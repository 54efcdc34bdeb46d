// art.h: every picture of the game, packed from the sheets under assets/sheets/ at build time.
// Packed pieces hold 4-bit basePalette indices, two vertically adjacent pixels per byte;
// 1-bit pieces hold bands of 8 rows, one byte per column. Frame orders are noted per piece.
#pragma once
#include <cstdint>

// Map. TileSheet: 0..13 coast edges (slot coastMask - 1; 13 is the compass housing),
// 14..17 coast corners (13 + cornerCode), 18..22 land values 2..6, 23 unused.
extern const uint8_t TileSheet[24][256];
extern const uint8_t portTiles[32][256];        // 8 * orientation + frame
extern const uint8_t whirlpoolTiles[4][256];
extern const uint8_t rockSprites[24][576];      // 6 * look + frame, 24 x 24

// Sea play.
extern const uint8_t shipSprites[1280][576];    // ((set * 4 + kind) * 8 + direction) * 8 + frame
extern const uint8_t shipWake[64][72];          // 1-bit 24 x 24, 8 * frame + direction
extern const uint8_t explosionSprites[32][576]; // 8 * kind + frame
extern const uint8_t wreckSprites[16][576];     // 4 * kind + frame
extern const uint8_t portMarkers[2][576];       // 0 grey, 1 gold
extern const uint8_t actionIconSprites[40][576];// 10 * icon + frame
extern const uint8_t barrelSprites[8][256];
extern const uint8_t cannonballSprites[8][64];
extern const uint8_t splashSprites[8][64];
extern const uint8_t gullSprites[32][64];       // 4 * direction + flap / 4
extern const uint8_t cloudBitmaps8[48][8];      // phase * looks + look, 6 looks
extern const uint8_t cloudBitmaps16[48][32];    // 6 looks
extern const uint8_t cloudBitmaps32[40][128];   // 5 looks
extern const uint8_t cloudBitmaps48[32][288];   // 4 looks

// Heads-up display and chart.
extern const uint8_t coinIcon[10][256];
extern const uint8_t cargoIcon[1][256];
extern const uint8_t heartIcon[1][256];
extern const uint8_t compassNeedles[8][64];
extern const uint8_t chartFrame[1][2592];       // 72 x 72
inline const uint8_t (&cannonballIcon)[8][64] = cannonballSprites;  // the same pictures
inline const uint8_t* const compassHousing = TileSheet[13];

// Dialogue, title, credits and game over.
extern const uint8_t panelTiles[9][256];
extern const uint8_t portraits[64][1568];       // 56 x 56; set * 32 + (speaker - 1) * 8 + frame
extern const uint8_t titleLogo[32][3600];       // 120 x 60; 0..15 idle, 16..31 glint
extern const uint8_t menuPointer[2][256];
extern const uint8_t creditsPictures[3][3200];  // 80 x 80
extern const uint8_t wreckPicture[8][1568];     // 56 x 56, keyed on basePalette[6]
