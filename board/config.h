// config.h: where every limit of the board is set. The options (what an operator may change)
// are the rows of one table in config.cpp, each with its default, bounds and help; the fixed
// limits are the constants below. --help and docs/board.md's tables are printed from both.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The options' values; each field's default and bounds are its row of config.cpp's table.
struct BoardConfig {
  std::string listen, database, web, accessLog, metricsListen, backup, publicUrl;
  int workers, queue, uploadsPerMinute, uploadBurst, pageBuildsPerSecond, databaseSeconds;
  int bodyMemoryMiB, answerMemoryMiB;  // uploads' bodies and answers held in memory at once
  std::vector<std::string> trustProxies;
  // Other sites whose pages may read the API and send uploads (scheme://host[:port], lower
  // case, a scheme's own port left out, as browsers send Origin).
  std::vector<std::string> allowOrigins;
  // Test and operator options, not for players.
  std::vector<std::string> verifiers;  // --verifier, once for each release's rules
  std::string today, scratch;
  int verifyCpuSeconds, verifyWallSeconds, verifyMemoryMiB;
  // The keeper's commands (keeper.cpp): they act on --database and stop.
  std::string hide, unhide, holdName, releaseName, why;
  bool listHidden;
  // What to print instead of serving (--help, --version, --help-markdown).
  bool showHelp, showVersion, showMarkdown;
};

// Reads the command line into config (every option at its default first) and resolves the
// defaults that depend on the machine and the build; false with the one line to print.
bool configParse(int argc, char** argv, BoardConfig& config, std::string& fault);
// --help: the options and the fixed limits.
std::string configHelp();
// docs/board.md's option and limit tables, as markdown.
std::string configMarkdown();

// ---- fixed limits ----
// Uploads.
constexpr size_t BoardBodyMost = 1024 * 1024;           // bytes of one uploaded replay (413 past it)
constexpr unsigned BoardFramesPerSecond = 40;           // the game's frames a second
constexpr unsigned BoardFramesMost = 2u * 3600u * BoardFramesPerSecond;  // two hours of play
constexpr size_t BoardNameMost = 16;                    // characters of a name
constexpr size_t BoardTokenHexLeast = 32;               // hex digits of a token a client chooses
constexpr size_t BoardTokenHexMost = 128;
constexpr size_t BoardNewTokenBytes = 16;               // random bytes of a token the board makes
// Answers.
constexpr int BoardTopRows = 100;                       // rows of one day's board
constexpr size_t BoardDaysShown = 30;                   // days listed on a page, newest first
constexpr int BoardLateDaysMost = 30;   // a closed day's run is kept as late up to this many days back
constexpr size_t BoardPlayerRowsShown = 30;             // days listed on a player's page, newest first
// Pages the database answers are kept in memory (page_cache.h): a background thread looks for
// the database's changes this often and rebuilds every kept page after one (at least every
// second when it keeps changing); a page not asked this long is forgotten; past this many bytes
// kept, the least recently asked are.
constexpr int BoardPageRefreshMs = 250;
constexpr int BoardPageKeepSeconds = 60;
constexpr size_t BoardPageBytesMost = 64 * 1024 * 1024;
constexpr int BoardPageBuildBurst = 60;       // dear reads one address may make at once after a rest
constexpr int BoardReaderThreads = 2;         // threads building pages not kept yet
constexpr size_t BoardReadsWaitingMost = 512; // reads waiting for a reader thread; past it, 503
constexpr int BoardReadRetrySeconds = 1;      // Retry-After of a 429 or 503 for a read
constexpr int BoardBusyRetrySeconds = 5;                // Retry-After of a 503 when busy
constexpr int BoardInHandRetrySeconds = 2;  // Retry-After of a 429 while the address's upload is checked
constexpr int BoardFullRetrySeconds = 60;               // Retry-After of a 503 when storage is full
constexpr int BoardRunsCountSeconds = 5;                // the metrics' count of runs is kept this long
// The guard's memory: past this many addresses, this server's rate buckets that are full again
// and the forgers' waits that are over are forgotten.
constexpr size_t BoardRateAddressesMost = 100000;
constexpr int BoardRateNeverSeconds = 3600;             // Retry-After when the rate is 0 a minute
constexpr int BoardRateSweepSeconds = 600;  // the shared rate's full buckets are removed this often
// An address whose replay was refused after its play (played otherwise than its header says,
// unfinished, of another day, not a daily voyage) waits this many times the
// play's seconds (at least BoardForgedWaitLeast) before its next upload, so forgers cannot keep
// the workers from honest players.
constexpr int BoardForgedWaitTimes = 10;
constexpr int BoardForgedWaitLeast = 10;
// A file refused after its play is remembered by its SHA-256 this long, so sending it again
// costs no play; past this many remembered, the expired are forgotten (all, if none is).
constexpr int BoardRefusedFileSeconds = 3600;
constexpr size_t BoardRefusedFilesMost = 100000;
// Connections: every one is bounded in time and size, and no client holds many.
constexpr int BoardHeadSeconds = 10;      // a request's whole head (from the connection or the last answer)
constexpr int BoardBodySeconds = 10;      // a request's whole body, from the end of its head
constexpr int BoardAnswerSeconds = 60;    // an answer's sending (the game's largest file included)
constexpr int BoardIdleSeconds = 5;       // a connection silent this long is closed
constexpr int BoardStopSeconds = 7;       // uploads in hand are answered within this on a stop signal
constexpr int BoardStopSendMs = 300;      // then the answers just made have this long to go out
constexpr size_t BoardHeadBytesMost = 16 * 1024;  // bytes of a request's head (431 past it)
// libmicrohttpd's memory for one connection: a head a little past the limit still fits, so its
// 431 is ours; a head past this is cut by the library, which answers 431 itself.
constexpr size_t BoardConnectionMemory = BoardHeadBytesMost + 4096;
constexpr int BoardConnectionsPerAddress = 32;    // open connections of one address (not a trusted proxy)
// A network (an IPv4 /24, an IPv6 /48) holds a few addresses' worth, so one block of
// addresses cannot take every connection.
constexpr int BoardConnectionsPerNetwork = 256;
constexpr int BoardConnectionsMost = 4000;        // open connections in all
// Under pressure (this many connections open), each new one cuts the oldest connection still
// without its whole head, and a head has this many seconds (not BoardHeadSeconds): slow heads
// from many addresses cannot keep a newcomer out.
constexpr int BoardConnectionsPressed = BoardConnectionsMost * 3 / 4;
constexpr int BoardHeadPressedSeconds = 2;
constexpr int BoardPressedCutBatch = 32;  // heads cut at once, ahead of as many newcomers
// An answer this small is always sent; a larger one is counted against --answer-memory.
constexpr size_t BoardAnswerSmall = 64 * 1024;
constexpr int BoardMetricsConnectionsMost = 64;   // open connections of the metrics listener
constexpr int BoardListenBacklog = 4096;          // connections waiting to be accepted
constexpr int BoardPollingThreads = 4;            // threads that read and answer connections
constexpr size_t BoardLogPathMost = 512;          // characters of a path in an access-log line
// The database.
constexpr int BoardSqliteBusyMs = 10000;  // a SQLite write waits this long for another's lock
constexpr int BoardHealthPingMs = 500;    // the database is asked this often whether it answers
// /healthz and uploads say the database is away once it has not answered for this long.
constexpr int BoardHealthStaleMs = 2000;
constexpr int BoardCheckWaitMs = 2000;    // an upload waits this long for the whole file's check
// A database counted away is asked again for a request that needs it, which waits this long
// for the answer (an upload BoardCheckWaitMs), unless an ask has hung this long already.
constexpr int BoardAwayWaitMs = 500;
constexpr int BoardAskHangingMs = 200;
// A verification's CPU seconds: start-up, then about three times what the runner needs for
// the frames the header claims (it plays about 54,000 frames a CPU second).
constexpr int BoardVerifyStartCpuSeconds = 2;
constexpr unsigned BoardVerifyFramesPerCpuSecond = 18000;
constexpr size_t BoardVerifierOutputMost = 64 * 1024;   // bytes read from one verification
constexpr size_t BoardPictureBytesMost = 512 * 1024;   // bytes of a run's last picture (PNG) kept
constexpr size_t BoardTrackBytesMost = 256 * 1024;     // bytes of a run's ghost track kept
constexpr size_t BoardVerifierFileMost = 64 * 1024 * 1024;  // bytes it may write to one file
constexpr int BoardRulesAskSeconds = 10;  // a runner's answer to --rules at start
