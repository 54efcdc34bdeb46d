// config.h: every option and limit of the board server, with its default, in one place.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct BoardConfig {
  // ---- options (board --help prints this list) ----
  std::string listen = "127.0.0.1:8080";       // --listen ADDR:PORT
  std::string database = "sqlite:board.sqlite";  // --database sqlite:PATH | postgresql://...
  std::string web;            // --web DIR: the browser build served under /play/ (default: the build's own)
  int workers = 0;            // --workers N: verifications at once (0: the number of cores)
  int queue = -1;             // --queue N: uploads that may wait for a worker (-1: twice the workers)
  int uploadsPerMinute = 12;  // --uploads-per-minute N: uploads one address may send a minute
  int uploadBurst = 6;        // --upload-burst N: uploads one address may send at once after a rest
  std::vector<std::string> trustProxies;  // --trust-proxy CIDR[,CIDR...]: X-Forwarded-For believed from these
  std::string accessLog;      // --access-log FILE|-: one line per request
  std::string metricsListen;  // --metrics-listen ADDR:PORT: a second listener for GET /metrics
  // ---- test and operator options, not for players ----
  std::string verifier;       // --verifier PATH: the headless runner (default: the build's own)
  std::string today;          // --today YYYY-MM-DD: the server's 'today' (tests with old replays)
  std::string scratch;        // --scratch DIR: where replays are played (default: $TMPDIR or /tmp)
  int verifyCpuSeconds = 90;  // --verify-cpu S: CPU seconds one verification may use
  int verifyWallSeconds = 120;  // --verify-wall S: wall seconds before a verification is killed
  int verifyMemoryMiB = 1024;   // --verify-memory MiB: address space of one verification (0: none)
};

// Fixed limits (documented with the options in docs/board.md).
constexpr size_t BoardBodyMost = 1024 * 1024;           // bytes of one uploaded replay (413 past it)
constexpr unsigned BoardFramesMost = 2u * 3600u * 40u;  // two hours of play at 40 frames a second
constexpr int BoardTopRows = 100;                       // rows of one day's board
constexpr size_t BoardDaysShown = 30;                   // days listed on a page, newest first
constexpr int BoardDayCacheMs = 1000;                   // a day's board (JSON) is kept this long
constexpr size_t BoardNameMost = 16;                    // characters of a name
constexpr int BoardBusyRetrySeconds = 5;                // Retry-After of a 503 when busy
constexpr int BoardFullRetrySeconds = 60;               // Retry-After of a 503 when storage is full
constexpr int BoardRunsCountSeconds = 5;                // the metrics' count of runs is kept this long
// An address whose replay played otherwise than its header says waits this many times the
// play's seconds (at least BoardForgedWaitLeast) before its next upload, so forgers cannot keep
// the workers from honest players.
constexpr int BoardForgedWaitTimes = 10;
constexpr int BoardForgedWaitLeast = 10;
// Connections: every one is bounded in time and size, and no client holds many.
constexpr int BoardHeadSeconds = 10;      // a request's whole head (from the connection or the last answer)
constexpr int BoardBodySeconds = 10;      // a request's whole body, from the end of its head
constexpr int BoardAnswerSeconds = 60;    // an answer's sending (the game's largest file included)
constexpr int BoardIdleSeconds = 5;       // a connection silent this long is closed
constexpr int BoardStopSeconds = 7;       // uploads in hand are answered within this on a stop signal
constexpr size_t BoardHeadBytesMost = 16 * 1024;  // bytes of a request's head
constexpr int BoardConnectionsPerAddress = 32;    // open connections of one address (not a trusted proxy)
constexpr int BoardConnectionsMost = 4000;        // open connections in all
constexpr int BoardListenBacklog = 4096;          // connections waiting to be accepted
constexpr int BoardPollingThreads = 4;            // threads that read and answer connections
// A verification's CPU seconds: start-up, then about three times what the runner needs for
// the frames the header claims (it plays about 54,000 frames a CPU second).
constexpr int BoardVerifyStartCpuSeconds = 2;
constexpr unsigned BoardVerifyFramesPerCpuSecond = 18000;
constexpr size_t BoardVerifierOutputMost = 64 * 1024;   // bytes read from one verification
