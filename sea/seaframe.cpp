// seaframe.cpp: one frame of sea play, run by the dispatcher while at sea: the buttons, the
// scene drawn back to front under the camera on the player's ship, the world update and
// the heads-up display.
#include "sea/seaframe.h"

#include <algorithm>

#include "gfx/framebuffer.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "screens/dialogue.h"
#include "screens/score.h"
#include "sea/movement.h"
#include "sea/ports.h"
#include "sea/ships.h"
#include "sea/shots.h"
#include "sea/sky.h"
#include "sea/whirlpools.h"
#include "world/hud.h"
#include "world/map.h"
#include "world/render.h"

namespace {

constexpr int CameraLeft = 80;   // the player's ship sits at screen (80, 48)
constexpr int CameraTop = 48;
constexpr int MapColumnsLeft = 5;   // map cells shown left of and above the ship's cell
constexpr int MapRowsAbove = 3;
constexpr int LossDeathTimer = 400;   // deathTimer starts at 500: about 100 frames of sinking

void readButtons() {
  bool chartClosed = false;
  if (seaOverlay == Chart && buttonReleased(ButtonStart)) {
    seaOverlay = None;
    playSound(Beep);
    chartClosed = true;
  }
  if (seaOverlay == None) {
    // The frame that closes the chart may fire, like it may steer; only the release that
    // closed the chart must not open it again.
    if (buttonReleased(ButtonPrimary)) firePlayerShot(1);
    if (buttonReleased(ButtonSecondary)) firePlayerShot(0);
    if (!chartClosed && buttonReleased(ButtonStart)) {
      seaOverlay = Chart;
      playSound(Click);
    }
  }
}

// The camera is never clamped; outside the world's pixels the cleared frame shows.
void fillSea(const Camera& camera) {
  int left = std::max(0, -camera.leftPixel);
  int right = std::min(ScreenWidth - 1, WorldPixels - 1 - camera.leftPixel);
  int top = std::max(0, -camera.topPixel);
  int bottom = std::min(ScreenHeight - 1, WorldPixels - 1 - camera.topPixel);
  if (left > right || top > bottom || !pictureWanted) return;
  const uint16_t sea = paletteColour(2);
  for (int y = top; y <= bottom; y++)
    std::fill(frameBuffer + y * ScreenWidth + left, frameBuffer + y * ScreenWidth + right + 1, sea);
}

// Returns false when the frame ends here, under a dialogue.
bool drawScene() {
  const Ship& p = *playerShip;
  const Camera camera{p.x - CameraLeft, p.y - CameraTop};
  fillSea(camera);
  drawWrecks(camera);
  drawWorldMap(p.x / 16 - MapColumnsLeft, p.y / 16 - MapRowsAbove);
  drawBarrels(camera);
  updateShots(camera);
  drawShips(camera);
  drawPortMarkers(camera);
  updateAndDrawGulls(camera);
  drawCloudShadows(camera);
  applyShadeMask();
  updateAndDrawClouds(camera);
  // Moored empty-handed at the buying port: no action icon, straight on to the world.
  if (!dockStep(camera)) return true;
  drawActionIcon(camera);
  return seaOverlay != Dialogue;
}

void runWorld() {
  spawnBarrel();
  spawnWhirlpool();
  updateWhirlpools();
  if (tutorialPending == 0) {
    spawnPirate();
    reopenPort();
  }
  updateShips();
  if (playerShip && playerShip->health <= 0 && playerShip->deathTimer < LossDeathTimer)
    loseShip();
  // loseShip may have cleared the level (new high score): then there is no ship to steer.
  if (seaOverlay == None && playerShip) {
    int dx = (buttonHeld(ButtonRight) ? 1 : 0) - (buttonHeld(ButtonLeft) ? 1 : 0);
    int dy = (buttonHeld(ButtonDown) ? 1 : 0) - (buttonHeld(ButtonUp) ? 1 : 0);
    moveShip(playerShip, dx, dy, 1);
  }
}

}  // namespace

void updateSeaFrame() {
  readButtons();
  clearShadeMask();
  // With the level already cleared only the display and any dialogue remain to be drawn.
  if (!playerShip) {
    drawHud();
    return;
  }
  if (drawScene()) runWorld();
  drawHud();
}
