// level_test.cpp: building a set of islands (ports, start cell, counters, greeting), the
// retries on maps too poor for six ports, clearing a level and the random port choice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio.h"
#include "platform/random.h"
#include "screens/dialogue.h"
#include "screens/flow.h"
#include "screens/script.h"
#include "sea/ports.h"
#include "sea/ships.h"
#include "sea/shots.h"
#include "sea/sky.h"
#include "world/level.h"
#include "world/map.h"
#include "scripted_random.h"

namespace {

int tracksPlayed[MusicTrackCount];
// Takes the place of the mixer's music call and counts by track, so a test can tell a track
// started once from one restarted at every set-up.
int recordTrack(int track) {
  tracksPlayed[track]++;
  return 0;
}
int playNothing(int) { return -1; }
void haltNothing() {}

// Counts draws while passing rand() through.
int draws = 0;
// Passing rand() through unchanged keeps the sequence that srand() chose, so two runs from one
// seed can be compared by their counts.
int countingRand() {
  draws++;
  return std::rand();
}
// The first emptyDraws draws are 0 (each 58 of them an island-less map), then rand().
int emptyDraws = 0;
int emptyFirstRand() {
  if (emptyDraws > 0) {
    emptyDraws--;
    return 0;
  }
  return std::rand();
}

// Puts counting and silent functions in the global mixer port and resets the globals that the
// set-up reads or changes, so the tests do not depend on their order.
class Level : public ::testing::Test {
 protected:
  MixerPort savedMixer;
  void SetUp() override {
    savedMixer = mixerPort;
    mixerPort = {playNothing, recordTrack, haltNothing};
    std::memset(tracksPlayed, 0, sizeof tracksPlayed);
    currentTrack = NoTrack;
    clearLevel();
    gold = cargo = level = highScore = deliveries = 0;
    seaOverlay = None;
    draws = 0;
  }
  void TearDown() override {
    // TearDown also runs after a failed ASSERT, so a random source set by one test does not reach
    // the next.
    setRandomSource(nullptr);
    clearLevel();
    mixerPort = savedMixer;
    currentTrack = NoTrack;
    seaOverlay = None;
    gold = level = highScore = 0;
  }
};

// Counts the land cells on the four sides, 0 to 4. A side beyond the map's edge counts as no land,
// so edge cells can be asked about too.
int landNeighbours(int x, int y) {
  auto land = [](int cx, int cy) {
    return cx >= 0 && cy >= 0 && cx < MapSize && cy < MapSize && isLand(mapCell(cx, cy));
  };
  return land(x - 1, y) + land(x + 1, y) + land(x, y - 1) + land(x, y + 1);
}

// Checks what must hold after any set-up, whatever the seed. A failed ASSERT here leaves only this
// helper, so a caller that loops has to look at HasFailure() itself.
void expectPlayable(unsigned seed) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  ASSERT_EQ(ports.size(), 6u);
  int withCargo = 0;
  for (const auto& port : ports) {
    EXPECT_EQ(mapCell(port->x, port->y), TilePort);
    // Stricter than portCellAccepted, which also takes three land neighbours: the finished map is
    // expected to have exactly one beside each port.
    EXPECT_EQ(landNeighbours(port->x, port->y), 1);
    EXPECT_TRUE(port->x >= 2 && port->x <= 52 && port->y >= 2 && port->y <= 52);
    EXPECT_TRUE(port->state == PortIdle || port->state == PortHasCargo);
    withCargo += port->state == PortHasCargo;
  }
  // Three draws pick the cargo ports and may repeat: draws 4, 10 and 4 all mean port 4 (modulo 6),
  // which leaves a single port with cargo.
  EXPECT_TRUE(withCargo >= 1 && withCargo <= 3);
  ASSERT_EQ(ships.size(), 1u);
  ASSERT_EQ(playerShip, ships[0].get());
  const Ship& p = *playerShip;
  // Turns the ship's position back into its cell; the two checks below then prove that the
  // division left no remainder. Cell (5, 5) is position (88, 86), while x = 90 would also give
  // cell 5 but fail against 88.
  int cx = (p.x - 8) / 16, cy = (p.y - 6) / 16;
  EXPECT_EQ(p.x, cx * 16 + 8);
  EXPECT_EQ(p.y, cy * 16 + 6);
  EXPECT_TRUE(cx >= 5 && cx <= 49 && cy >= 5 && cy <= 49);
  EXPECT_TRUE(startCellAccepted(cx, cy));
  EXPECT_EQ(p.health, 5);
  EXPECT_EQ(p.faceX, 1);
  EXPECT_EQ(p.faceY, 0);
  EXPECT_EQ(p.sailFrame, -1);
  EXPECT_EQ(p.deathTimer, 500);
  EXPECT_EQ(p.waypointX, -1);
  EXPECT_TRUE(p.pathTimer >= 25 && p.pathTimer <= 54);
  EXPECT_EQ(compassTarget, nullptr);
  // SetupBuildsAPlayableSetOfIslands spoils deliveries and ammo before each set-up, so these
  // values show a real reset and not a leftover.
  EXPECT_EQ(deliveries, 0);
  EXPECT_EQ(ammo, 6);
  EXPECT_EQ(seaOverlay, Dialogue);
}

TEST_F(Level, SetupBuildsAPlayableSetOfIslands) {
  for (unsigned seed = 1; seed <= 200; seed++) {
    std::srand(seed);
    deliveries = 3;
    ammo = 1;
    // Nothing is cleared between rounds: setupLevel itself has to drop the previous islands, or
    // the second round would find more than six ports and one ship.
    setupLevel();
    expectPlayable(seed);
    if (HasFailure()) return;
  }
  EXPECT_EQ(gold, 200 * 5);  // every set-up adds 5 to the gold carried over
  // The later set-ups find InGame already playing and must not start it again.
  EXPECT_EQ(tracksPlayed[InGame], 1);
  EXPECT_EQ(currentTrack, InGame);
}

TEST_F(Level, PortCellsNeedAnOddNumberOfLandNeighbours) {
  std::memset(worldMap, 0, sizeof worldMap);
  mapCell(10, 9) = TileLand;                          // (10, 10): one, above
  mapCell(20, 19) = mapCell(19, 20) = TileLand;       // (20, 20): two
  mapCell(30, 29) = mapCell(29, 30) = mapCell(31, 30) = TileLand;  // (30, 30): three
  // This cell and (45, 44) each give the cell below them one land neighbour, an accepted number,
  // so only that cell's own value can get it refused.
  mapCell(40, 39) = TileLand;
  mapCell(40, 40) = TileRockA;                        // a rock is never a port
  mapCell(45, 44) = TileLand;
  mapCell(45, 45) = TilePort;                         // nor a port twice
  EXPECT_TRUE(portCellAccepted(10, 10));
  EXPECT_FALSE(portCellAccepted(20, 20));
  EXPECT_TRUE(portCellAccepted(30, 30));
  EXPECT_FALSE(portCellAccepted(40, 40));
  EXPECT_FALSE(portCellAccepted(45, 45));
  EXPECT_FALSE(portCellAccepted(12, 12));             // open water
  // The same cell was accepted above with the same neighbour; only its own value has changed.
  mapCell(10, 10) = TileHill;
  EXPECT_FALSE(portCellAccepted(10, 10));             // land itself
}

TEST_F(Level, StartCellNeedsWaterOnAllFourSides) {
  std::memset(worldMap, 0, sizeof worldMap);
  EXPECT_TRUE(startCellAccepted(20, 20));
  // The first blocker is the start cell itself and the others take one side each. The map is
  // cleared before each case, so every refusal has a single cause.
  struct Case {
    int x, y, value;
  } blockers[] = {{20, 20, TileLand}, {19, 20, TilePort}, {21, 20, TileRockB},
                  {20, 19, TileWhirlpool}, {20, 21, TileTrees}};
  for (const Case& c : blockers) {
    std::memset(worldMap, 0, sizeof worldMap);
    mapCell(c.x, c.y) = int8_t(c.value);
    EXPECT_FALSE(startCellAccepted(20, 20)) << c.x << "," << c.y << " = " << c.value;
  }
  std::memset(worldMap, 0, sizeof worldMap);
  mapCell(19, 19) = TileLand;  // a diagonal does not matter
  EXPECT_TRUE(startCellAccepted(20, 20));
}

TEST_F(Level, MapsWithoutRoomForPortsAreDrawnAgain) {
  // Three empty maps first (58 zero draws each), then ordinary ones: the set-up ends with a
  // proper set of islands.
  std::srand(5);
  emptyDraws = 3 * 58;
  setRandomSource(emptyFirstRand);
  setupLevel();
  expectPlayable(5);

  // Empty maps without end: after the last retry a hand-made island stands in the middle.
  clearLevel();
  // The supply must outlast the retries yet be finite: a pair of zero draws names port cell (2, 2)
  // each time, so six different ports need rand() again.
  emptyDraws = 100 * 58;
  setupLevel();
  expectPlayable(5);
  // Tests two opposite corners of the hand-made island and the cell just left of it.
  EXPECT_TRUE(isLand(mapCell(24, 24)) && isLand(mapCell(31, 31)));
  EXPECT_FALSE(isLand(mapCell(23, 24)));
}

TEST_F(Level, GreetingRowIsAlwaysDrawn) {
  // Same draws up to the greeting; the first voyage draws the row only, later ones the
  // column too and speak a greeting line.
  std::srand(11);
  setRandomSource(countingRand);
  setupLevel();
  int firstVoyageDraws = draws;
  EXPECT_EQ(dialogueBox.speaker, Captain);
  EXPECT_EQ(std::string(dialogueBox.text),
            "Now, go find some active ports that will give you cargo! You can see them on your "
            "map!");
  EXPECT_EQ(dialogueBox.onDone, &resumeSea);

  // The same seed repeats every draw up to the greeting, so the one extra draw counted below can
  // only be the column.
  std::srand(11);
  draws = 0;
  level = 1;
  setupLevel();
  EXPECT_EQ(draws, firstVoyageDraws + 1);
  int row = dialogueBox.speaker - 1;
  ASSERT_TRUE(row >= 0 && row <= 3);
  bool found = false;
  // An entry of the table may be null, and comparing a string with a null pointer is undefined, so
  // each entry is tested first.
  for (int column = 0; column < 4; column++)
    found = found || (greetingLines[row][column] &&
                      std::string(dialogueBox.text) == greetingLines[row][column]);
  EXPECT_TRUE(found) << dialogueBox.text;
}


TEST_F(Level, SetupUsesItsDrawsInOrder) {
  // The set-up's draws, read back from the log: the map, port pairs x then y, the
  // decoration, three cargo ports, the ship's path timer, start pairs cx then cy, gulls and
  // clouds, and last the greeting's row and column.
  level = 1;
  for (unsigned seed : {3u, 58u, 1000u, 31337u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    logState = seed;
    drawLog.clear();
    setRandomSource(loggingRand);
    // A run of the generator alone tells how many draws the map takes and how it looks before
    // ports are added. This fits the set-up below only when its first map is accepted, so a seed
    // that needs a retry cannot be used here.
    generateIslands();
    const size_t mapDraws = drawLog.size();
    WorldMap expected;
    std::memcpy(expected, worldMap, sizeof expected);

    // Going back to the same state with an empty log makes setupLevel begin with the same map
    // draws.
    logState = seed;
    drawLog.clear();
    setupLevel();
    setRandomSource(nullptr);
    WorldMap built;
    std::memcpy(built, worldMap, sizeof built);
    ASSERT_EQ(ports.size(), 6u);

    // From here pos walks through the log, and each stage must begin exactly where the one before
    // it stopped.
    size_t pos = mapDraws;
    std::vector<std::pair<int, int>> portCells;
    // Back to the map without ports, which are now placed by hand from the logged draws.
    std::memcpy(worldMap, expected, sizeof worldMap);
    while (portCells.size() < 6) {
      ASSERT_LT(pos + 1, drawLog.size());
      int x = drawLog[pos] % 51 + 2, y = drawLog[pos + 1] % 51 + 2;
      pos += 2;
      // A refused pair still uses up its two draws. Marking an accepted cell as a port before the
      // next pair is read keeps it from being chosen twice.
      if (mapCell(x, y) != TileWater || landNeighbours(x, y) % 2 == 0) continue;
      mapCell(x, y) = TilePort;
      portCells.push_back({x, y});
    }
    for (int i = 0; i < 6; i++) {
      EXPECT_EQ(ports[size_t(i)]->x, portCells[size_t(i)].first) << "port " << i;
      EXPECT_EQ(ports[size_t(i)]->y, portCells[size_t(i)].second) << "port " << i;
    }

    // decorateLand runs again on the rebuilt map, fed from the log; replayPos then tells how many
    // draws it took.
    replayPos = pos;
    setRandomSource(replayRand);
    decorateLand();
    setRandomSource(nullptr);
    pos = replayPos;
    EXPECT_EQ(std::memcmp(worldMap, built, sizeof built), 0) << "decoration";

    int states[6] = {PortIdle, PortIdle, PortIdle, PortIdle, PortIdle, PortIdle};
    for (int i = 0; i < 3; i++) states[drawLog[pos++] % 6] = PortHasCargo;
    for (int i = 0; i < 6; i++) EXPECT_EQ(ports[size_t(i)]->state, states[i]) << "port " << i;

    EXPECT_EQ(playerShip->pathTimer, drawLog[pos++] % 30 + 25);
    int cx, cy;
    // Repeats the set-up's search on the finished map. Draws 50 and 50 give cell (10, 10), so the
    // ship would stand at (168, 166).
    do {
      cx = drawLog[pos] % 45 + 5;
      cy = drawLog[pos + 1] % 45 + 5;
      pos += 2;
    } while (!startCellAccepted(cx, cy));
    EXPECT_EQ(playerShip->x, cx * 16 + 8);
    EXPECT_EQ(playerShip->y, cy * 16 + 6);

    replayPos = pos;
    setRandomSource(replayRand);
    scatterGullsAndClouds();
    setRandomSource(nullptr);
    pos = replayPos;
    ASSERT_EQ(pos + 2, drawLog.size()) << "the greeting draws row and column last";
    int row = drawLog[pos] % 4, column = drawLog[pos + 1] % 4;
    EXPECT_EQ(dialogueBox.speaker, row + 1);
    EXPECT_EQ(std::string(dialogueBox.text), greetingLines[row][column]);
  }
}

TEST_F(Level, StartNextIslandsReturnsToSea) {
  std::srand(3);
  GameState = LevelDialogue;
  gold = 40;
  startNextIslands();
  EXPECT_EQ(GameState, AtSea);
  EXPECT_EQ(gold, 45);
  EXPECT_EQ(seaOverlay, Dialogue);  // under the greeting
  expectPlayable(3);
  // The fixture does not reset GameState, so the test puts it back itself.
  GameState = Startup;
}

TEST_F(Level, ClearLevelEmptiesEveryListAndForgetsThePointers) {
  std::srand(9);
  setupLevel();
  // setupLevel leaves the compass without a target, so one is set here; otherwise the null check
  // below would prove nothing. It points at a port the list owns and would dangle once the list is
  // emptied.
  compassTarget = ports[2].get();
  shots.push_back(std::unique_ptr<Cannonball>(new Cannonball{}));
  barrels.push_back(std::unique_ptr<Barrel>(new Barrel{}));
  clearLevel();
  EXPECT_TRUE(shots.empty() && ports.empty() && ships.empty() && barrels.empty());
  EXPECT_EQ(playerShip, nullptr);
  EXPECT_EQ(compassTarget, nullptr);
}

TEST_F(Level, AssignRandomPortSkipsTheExcludedAndTheBuyer) {
  // Seeded once, outside the loop, so the rounds see different draws.
  std::srand(21);
  for (int round = 0; round < 300; round++) {
    clearLevel();
    for (int i = 0; i < 6; i++)
      ports.push_back(std::unique_ptr<Port>(new Port{i, i, i % 3 == 0 ? PortHasCargo : PortIdle}));
    // The excluded port and the buyer are neighbours and move along together, wrapping round:
    // round 5 excludes port 5 and makes port 0 the buyer. Over 300 rounds each port is excluded 50
    // times.
    Port* exclude = ports[round % 6].get();
    ports[(round + 1) % 6]->state = PortBuying;
    Port* chosen = assignRandomPort(exclude, PortBuying);
    ASSERT_NE(chosen, nullptr);
    EXPECT_NE(chosen, exclude);
    EXPECT_NE(chosen, ports[(round + 1) % 6].get());
    EXPECT_EQ(chosen->state, PortBuying);
  }
  // No candidate at all: nothing is chosen and nothing loops.
  clearLevel();
  // One port is excluded and the other is buying, so a search that draws until it finds a
  // candidate would never end.
  ports.push_back(std::unique_ptr<Port>(new Port{1, 1, PortIdle}));
  ports.push_back(std::unique_ptr<Port>(new Port{2, 2, PortBuying}));
  EXPECT_EQ(assignRandomPort(ports[0].get(), PortHasCargo), nullptr);
  EXPECT_EQ(ports[0]->state, PortIdle);
  clearLevel();
  EXPECT_EQ(assignRandomPort(nullptr, PortHasCargo), nullptr);
}

}  // namespace
