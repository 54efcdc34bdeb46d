// db_health.h: whether the database answers, asked by a background thread so that no request
// waits to learn it: /healthz, uploads and the metrics read it here.
#pragma once
#include <cstdint>

enum class DatabaseState {
  Answers,
  Checking,  // a SQLite file whose whole check, made at start, has not ended
  Away,      // no answer for BoardHealthStaleMs (stopped, locked, unreachable)
  Damaged,   // a check found damage: nothing more is written
};

// The state now. Given waitMs, a Checking one is waited out that long, and an Away one is
// asked again at once and waited for that long (it may be back), unless an ask has been hanging
// on it for BoardAskHangingMs already.
DatabaseState databaseState(int waitMs = 0);
// Runs stored, as last counted (every BoardRunsCountSeconds); -1 until counted.
int64_t databaseRunsStored();
// A run was stored here: the count goes up at once (the next count corrects it).
void databaseRunAdded();
// The background thread: starts (the database counts as answering at first), and stops.
void databaseWatchStart();
void databaseWatchStop();
