// ghost.cpp: the raced ghost ship: its track read a frame at a time from each game's start,
// and its ring drawn over the presented window (never into the frame buffer) while both ships
// sail the same set of islands with no chart or dialogue open, or a mark at the edge pointing
// to it when it is out of view. Only reads the game.
#include "sea/ghost.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "gfx/framebuffer.h"
#include "screens/dialogue.h"
#include "screens/flow.h"
#include "screens/score.h"
#include "sea/ports.h"
#include "sea/ships.h"

namespace {

constexpr int ShipScreenX = 80;  // where the camera keeps the player's ship, picture pixels
constexpr int ShipScreenY = 48;
constexpr int RingRadius = 7;    // picture pixels: about the hull of a 24 x 24 ship sprite
constexpr int MarkInset = 2;     // an edge mark's centre from the picture's edge
// Pale mint, a colour no ship, sail or sea of the palette has: read on the sea at a glance,
// and a ring where pirates are solid sprites.
constexpr uint16_t GhostColour = (22 << 11) | (63 << 5) | 28;
constexpr uint16_t MarkEdge = (2 << 11) | (8 << 5) | 6;  // the mark's dark rim

bool raced = false;
Track track;
TrackCursor cursor;
std::string ghostName;
int ghostGold = -1;

int stateSeen = Startup;    // GameState at the last follow: the screen the next frame runs
bool gameOn = false;        // a game is under way (since the high-score card's A)
int lostAtStart = 0;
TrackPoint ghostPoint;      // the ghost after the last frame followed
TrackPoint ownPoint;        // the player's ship after it
int endGold = -1;           // the player's gold at this game's game over, -1 before it

// What the presented picture shows: set by followGhost, read by drawGhostOver.
enum Shown { ShownNothing, ShownShip, ShownMark };
Shown shown = ShownNothing;
int shownX = 0, shownY = 0;         // picture pixels, the ring's centre or the mark's
int headingX = 0, headingY = 0;

inline uint16_t halfway(uint16_t a, uint16_t b) {
  return uint16_t(((a & 0xF7DE) >> 1) + ((b & 0xF7DE) >> 1));
}

// Window pixels that one picture pixel covers, one axis: [first, end). The handheld's and the
// default window's doubling needs no division.
inline std::pair<int, int> span(int picture, int pictureSize, int windowSize) {
  if (windowSize == 2 * pictureSize) return {2 * picture, 2 * picture + 2};
  return {picture * windowSize / pictureSize, (picture + 1) * windowSize / pictureSize};
}

// Paints picture pixel (x, y) on the window: the colour, or blended halfway with what is there.
void paint(uint8_t* pixels, int pitch, int width, int height, int x, int y, uint16_t colour,
           bool blend) {
  if (x < 0 || y < 0 || x >= ScreenWidth || y >= ScreenHeight) return;
  const auto [left, right] = span(x, ScreenWidth, width);
  const auto [top, bottom] = span(y, ScreenHeight, height);
  for (int wy = top; wy < bottom; wy++) {
    uint16_t* row = reinterpret_cast<uint16_t*>(pixels + size_t(wy) * size_t(pitch));
    for (int wx = left; wx < right; wx++) row[wx] = blend ? halfway(row[wx], colour) : colour;
  }
}

}  // namespace

void raceGhost(Track newTrack, const std::string& name, int finalGold) {
  track = std::move(newTrack);
  ghostName = name;
  ghostGold = finalGold;
  raced = true;
  gameOn = false;
  shown = ShownNothing;
  endGold = -1;
}

std::string ghostNameOf(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

void dropGhost() {
  raced = false;
  track = Track{};
  shown = ShownNothing;
}

bool ghostRaced() { return raced; }

void followGhost() {
  if (!raced) return;
  // The picture being presented was drawn before this frame moved anything: the camera sat
  // on the player's ship where the last frame left it, and the ghost is shown as it was then.
  const bool seaShown = stateSeen == AtSea && GameState == AtSea && playerShip &&
                        seaOverlay == None;
  shown = ShownNothing;
  if (gameOn && seaShown && ownPoint.present && ghostPoint.present && !ghostPoint.lost &&
      ghostPoint.level == ownPoint.level) {
    const int x = ghostPoint.x - ownPoint.x + ShipScreenX;
    const int y = ghostPoint.y - ownPoint.y + ShipScreenY;
    const bool inView = x >= -RingRadius && y >= -RingRadius && x < ScreenWidth + RingRadius &&
                        y < ScreenHeight + RingRadius;
    shown = inView ? ShownShip : ShownMark;
    shownX = inView ? x : std::clamp(x, MarkInset, ScreenWidth - 1 - MarkInset);
    shownY = inView ? y : std::clamp(y, MarkInset, ScreenHeight - 1 - MarkInset);
    headingX = ghostPoint.faceX;
    headingY = ghostPoint.faceY;
  }
  // The high-score card's A starts a game in this frame: the track's frame 0.
  if (stateSeen == HighScoreCard && GameState == AtSea) {
    gameOn = true;
    cursor = TrackCursor{};
    ghostPoint = TrackPoint{};
    lostAtStart = shipsLost;
    endGold = -1;
  }
  if (gameOn) {
    TrackPoint next;
    if (nextTrackPoint(track, cursor, next)) ghostPoint = next;
    ownPoint = playerTrackPoint(shipsLost != lostAtStart);
    if (ownPoint.lost && endGold < 0) endGold = gold;
    if (ownPoint.lost) gameOn = false;
  }
  stateSeen = GameState;
}

void drawGhostOver(uint8_t* pixels, int pitch, int width, int height) {
  if (!raced || shown == ShownNothing || width <= 0 || height <= 0) return;
  if (shown == ShownMark) {
    for (int dy = -MarkInset; dy <= MarkInset; dy++)
      for (int dx = -MarkInset; dx <= MarkInset; dx++) {
        const bool rim = dx == -MarkInset || dx == MarkInset || dy == -MarkInset || dy == MarkInset;
        paint(pixels, pitch, width, height, shownX + dx, shownY + dy, rim ? MarkEdge : GhostColour,
              false);
      }
    return;
  }
  // A translucent disc inside a solid ring, and a notch outside it where the ship heads.
  constexpr int Inner = (RingRadius - 1) * (RingRadius - 1);
  constexpr int Outer = RingRadius * RingRadius;
  for (int dy = -RingRadius; dy <= RingRadius; dy++)
    for (int dx = -RingRadius; dx <= RingRadius; dx++) {
      const int d = dx * dx + dy * dy;
      if (d > Outer + RingRadius) continue;
      paint(pixels, pitch, width, height, shownX + dx, shownY + dy, GhostColour, d < Inner);
    }
  const int faceX = headingX, faceY = (headingX == 0 && headingY == 0) ? 1 : headingY;
  for (int r = RingRadius + 1; r <= RingRadius + 3; r++)
    paint(pixels, pitch, width, height, shownX + faceX * r, shownY + faceY * r, GhostColour,
          false);
}

std::string ghostTitle() {
  if (!raced) return "";
  std::string title = "racing " + ghostName;
  if (ghostGold >= 0) title += " (" + std::to_string(ghostGold) + " gold)";
  if (endGold >= 0 && ghostGold >= 0) {
    const int ahead = endGold - ghostGold;
    title += ahead == 0 ? ": you ended level with it"
                        : ": you ended " + std::to_string(ahead > 0 ? ahead : -ahead) + " gold " +
                              (ahead > 0 ? "ahead" : "behind");
  } else if (endGold >= 0) {
    title += ": you ended with " + std::to_string(endGold) + " gold";
  }
  return title;
}
