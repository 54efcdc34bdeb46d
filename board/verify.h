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
};

// Makes the board's scratch folder under parent (a fresh one for this server's life).
bool makeScratchRoot(const std::string& parent, std::string& root, std::string& fault);
void removeScratchRoot(const std::string& root);

// Writes bytes to a fresh folder under root under a name of its own choosing and runs
// `verifier --replay FILE --verify --json` there with no shell, no inherited descriptors,
// its own HOME, and the limits; the folder is removed afterwards.
VerifyAnswer verifyReplay(const std::string& verifier, const std::string& root,
                          const std::vector<uint8_t>& bytes, const VerifyLimits& limits);
