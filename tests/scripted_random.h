// scripted_random.h: random draws for tests: a scripted list of values, and a logging
// generator of the test's own whose values a test can replay step by step.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/random.h"

// Scripted draws: the listed values in order; asking for more is a test failure.
inline std::vector<int> script;
inline size_t scriptAt = 0;
inline int scriptedRand() {
  if (scriptAt >= script.size()) {
    ADD_FAILURE() << "more random draws than scripted";
    return 0;
  }
  return script[scriptAt++];
}
inline void scriptDraws(std::vector<int> draws) {
  script = std::move(draws);
  scriptAt = 0;
  setRandomSource(scriptedRand);
}

// A generator that keeps every value it hands out (reset logState and drawLog to start),
// and a replay of the kept values from replayPos on.
inline unsigned logState = 1;
inline std::vector<int> drawLog;
inline int loggingRand() {
  logState = logState * 1103515245u + 12345u;
  drawLog.push_back(int((logState >> 16) & 0x7FFF));
  return drawLog.back();
}
inline size_t replayPos = 0;
inline int replayRand() {
  if (replayPos >= drawLog.size()) {
    ADD_FAILURE() << "the replay needs more draws than were logged";
    return 0;
  }
  return drawLog[replayPos++];
}
