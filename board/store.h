// store.h: what the board keeps (names, runs) behind one small interface; store_sqlite.cpp
// and store_postgres.cpp are its two back ends, and migrations.cpp the schema both run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RunRecord {
  int64_t id = 0;
  std::string day;      // YYYY-MM-DD of the daily voyage
  std::string name;     // as the player wrote it
  int64_t gold = 0;
  int64_t frames = 0;
  std::string hash;     // the last picture's hash, 16 hex digits
  std::string version;  // the game version that recorded it
  int64_t received = 0; // Unix seconds when it was stored
  std::string digest;   // SHA-256 of the bytes, hex
  std::string play;     // SHA-256 of the day and the buttons from the game's start to its end
  int64_t rules = 1;    // the rules its runner played it by (game/rules.h)
  bool late = false;    // sent after its day closed: kept beneath the day's board, never ranked
};

// One row of a player's page: the name's best run of a day sent in time (ranked), or its best
// run of a day sent late.
struct PlayerDay {
  std::string day;
  bool late = false;
  int64_t id = 0;
  int64_t gold = 0;
  int64_t frames = 0;
  int64_t rank = 0;    // its place on the day's board; 0 for a late run
  int64_t ranked = 0;  // names ranked that day (in time)
};

struct DayCount {
  std::string day;
  int64_t runs = 0;     // games stored that day
  int64_t players = 0;  // names with a game that day: the rows of its board, up to its top
};

// Answers of the store's calls.
enum class StoreResult {
  Ok,
  NotFound,
  Duplicate,   // the same bytes, or the same play, are stored already
  NameTaken,   // the name was claimed by someone else in the meantime
  Full,        // the storage is full: nothing was written
  Unavailable, // the database cannot be reached or is restarting: try again later
  Failed,      // anything else; the fault says what
};

// One statement of a list run in one transaction (placeholders $1, $2...): the board's keeper
// and the runs' pictures use it with SQL both back ends read alike.
struct StoreStep {
  const char* sql;
  std::vector<std::string> params;  // as text, but for the one at bytesParam
  int bytesParam = -1;
  bool mustChange = false;   // NotFound, and the whole list undone, when it changes no row
  bool bytesAnswer = false;  // its answer is one column of bytes
  std::vector<std::vector<std::string>> rows;  // its answer, every value as text (NULL as "")
};

// What a back end's open makes; each back end's own record starts from it.
struct Store {};

// The back end's calls; each takes the store its open made.
struct StoreOps {
  const char* kind;
  // Opens (creating an empty SQLite file when there is none), checks and migrates.
  Store* (*open)(const std::string& target, std::string& fault);
  void (*close)(Store*);
  // The stored hash of a name's token (keyed by the name in lower case) and the name as it was
  // claimed; NotFound if unclaimed.
  StoreResult (*nameToken)(Store*, const std::string& nameKey, std::string& tokenHash,
                           std::string& name, std::string& fault);
  // Stores a run and its bytes in one transaction; claims the name first when tokenHash is
  // not empty. Sets run.id and run.received. Ok only once committed; Duplicate when its bytes
  // or its play are stored already.
  StoreResult (*addRun)(Store*, RunRecord& run, const std::string& nameKey,
                        const std::string& tokenHash, const std::vector<uint8_t>& bytes,
                        std::string& fault);
  // The stored run with these bytes (byPlay false: key is their digest) or this play (byPlay
  // true: key is the play's digest); NotFound when there is none.
  StoreResult (*findRun)(Store*, bool byPlay, const std::string& key, RunRecord& run,
                         std::string& fault);
  // The day's board: each name's best run, best first (more gold, then stored earlier by the
  // database's own row order, whatever the servers' clocks say).
  StoreResult (*day)(Store*, const std::string& day, int limit, std::vector<RunRecord>& rows,
                     std::string& fault);
  // Where a run with this gold and row number ranks among the other names' best runs of
  // its day.
  StoreResult (*rank)(Store*, const RunRecord& run, const std::string& nameKey, int64_t& rank,
                      std::string& fault);
  StoreResult (*days)(Store*, std::vector<DayCount>& days, std::string& fault);
  StoreResult (*run)(Store*, int64_t id, RunRecord& run, std::string& fault);
  StoreResult (*runBytes)(Store*, int64_t id, std::vector<uint8_t>& bytes, std::string& fault);
  // Runs stored in all.
  StoreResult (*runsStored)(Store*, int64_t& count, std::string& fault);
  // Takes one upload from the address's bucket shared by every server of the database (a
  // bucket of burst tokens, perSecond back each second): taken, or the seconds until one is.
  // Null when the server counts alone.
  StoreResult (*takeUpload)(Store*, const std::string& address, double perSecond, double burst,
                            bool& taken, int& retryAfter, std::string& fault);
  // False once a check made while serving found the database damaged (it then writes nothing).
  bool (*whole)(Store*);
  // The day's late runs: each name's best run sent after the day closed, best first.
  StoreResult (*lateRuns)(Store*, const std::string& day, int limit, std::vector<RunRecord>& rows,
                          std::string& fault);
  // Every day a name has a run, newest first, a day's run sent in time before its late one.
  StoreResult (*player)(Store*, const std::string& nameKey, std::vector<PlayerDay>& days,
                        std::string& fault);
  // Runs the steps in one transaction, each step's answer in its rows.
  StoreResult (*steps)(Store*, std::vector<StoreStep>& steps, std::string& fault);
  // Text that differs after any write to the database, by this server or any other (kept pages
  // are rebuilt then); cheap to ask. Null: every kept page is rebuilt each second.
  StoreResult (*changes)(Store*, std::string& stamp, std::string& fault);
  // True until the whole file's check made at start has ended (uploads wait for it). Null: none.
  bool (*checking)(Store*);
};

// Seconds a database that does not answer is waited for: to connect, for one statement, for one
// lock (PostgreSQL); set by main from --database-seconds before the store is opened.
extern int StoreDeadlineSeconds;

extern const StoreOps SqliteStore;
extern const StoreOps PostgresStore;

// The back end a --database value names (sqlite:PATH or postgresql://...), or null.
const StoreOps* storeFor(const std::string& database, std::string& target);

// The numbered migrations both back ends run, in order; %ID% and %BYTES% become each
// database's words for a growing row number and a column of bytes.
struct Migration {
  int version;
  const char* sql;  // statements separated by ";\n"
};
const std::vector<Migration>& boardMigrations();
// The migration's statements with the back end's words put in.
std::vector<std::string> migrationStatements(const Migration& migration, const std::string& idType,
                                             const std::string& bytesType);
// The SQL both back ends use for a day's board and a rank (placeholders as $1, $2...; the
// SQLite back end reads them as numbered parameters).
extern const char* const DayBoardSql;
extern const char* const DayLateSql;
extern const std::string PlayerDaysSql;  // $1 the name's key
extern const char* const RankSql;
extern const char* const RunByDigestSql;
extern const char* const RunByPlaySql;
