// verify.h: plays a replay again in the headless runner, a separate process with limits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct VerifyLimits {
  int cpuSeconds;
  int wallSeconds;
  int memoryMiB;  // 0: no address-space limit
};

enum class VerifyOutcome {
  Verified,     // played as recorded (status 0)
  Differs,      // played, but not as its header says (status 1)
  BadFile,      // the runner refused the file (status 2)
  TooSlow,      // killed at the wall-time or CPU limit, or the runner could not run (status 3)
  NoSpace,      // the scratch folder could not take the file
  OtherRules,   // the runner plays other rules than the file's (status 4): another release's
  Broken,       // the runner crashed or answered nonsense
};

struct VerifyAnswer {
  VerifyOutcome outcome = VerifyOutcome::Broken;
  bool daily = false;
  std::string day;  // YYYY-MM-DD when daily
  bool gameOver = false;  // the replay ends in the frame its game was lost
  int64_t gold = 0;
  int64_t frames = 0;
  std::string hash;
  std::string version;
  std::string message;  // the runner's line on stderr, or what went wrong
  std::string picture, picture2x;  // the last picture as PNG at 1x and 2x; "" when not written
  std::string track;  // the run's ghost track (docs/replays.md); "" when not written
};

// Makes the board's scratch folder under parent (a fresh one for this server's life, named
// with its process id); first removes those of servers that are gone.
bool makeScratchRoot(const std::string& parent, std::string& root, std::string& fault);
void removeScratchRoot(const std::string& root);

// Writes bytes to a fresh folder under root under a name of its own choosing and runs
// `verifier --replay FILE --verify --json --last-picture ... --last-picture-2x ... --track ...`
// there with no shell, no inherited descriptors,
// its own HOME and TMPDIR, and the limits (its CPU seconds no more than the frames its header
// claims need); the folder is removed afterwards. The runner dies if the server does.
VerifyAnswer verifyReplay(const std::string& verifier, const std::string& root,
                          const std::vector<uint8_t>& bytes, const VerifyLimits& limits);

// Asks each runner its rules (`PATH --rules`) and keeps them for verifierFor; false with one
// line when one cannot answer or two play the same rules.
bool verifySetRunners(const std::vector<std::string>& paths, std::string& fault);
// The runner of these rules, or null when none plays them; rules 0 (a file that carries none,
// an ordinary session) becomes the newest rules and goes to their runner.
const std::string* verifierFor(uint32_t& rules);
// The rules the board's runners play, for people: "2", "1 and 2", "1, 2 and 3".
std::string verifyRulesText();

// Ends every verification under way (each answers TooSlow) and any later one at once; called
// when the server stops.
void verifyStopAll();
// The verifications' wall seconds as a Prometheus histogram.
std::string verifyMetrics();
