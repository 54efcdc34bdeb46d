// store_sqlite.cpp: the board's embedded back end, one SQLite file in WAL mode with full
// synchronous commits, one connection per serving thread at a time.
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "config.h"
#include "store.h"

// Keeps the runs and the names in one SQLite file and reaches them through the table of functions
// at the end. openStore comes first: it checks an existing file read-only, upgrades the schema in
// one transaction and starts a thread that checks the whole file. Calls on rows then borrow a
// connection from a shared idle list, run prepared statements and turn SQLite's code into a
// StoreResult; the connection goes back when the call's scope ends. An early return inside a
// transaction therefore undoes it. closeStore stops the checker before it closes the connections,
// and needs every other call to have ended.
struct SqliteRecord : Store {
  std::string path;
  // Guards idle only, and is held for one push or pop, never during a statement, so threads run
  // their SQL side by side.
  std::mutex mutex;
  std::vector<sqlite3*> idle;  // connections no thread is using
  // The whole file's check runs beside the serving: it finds damage in the runs' pages, which
  // a year of runs makes too many to read before listening.
  std::thread checker;
  // Guards checkDb, so that closeStore cannot interrupt a connection that checkWhole is just
  // closing.
  std::mutex checkMutex;
  sqlite3* checkDb = nullptr;  // the checker's connection while it runs, to interrupt
  // Goes from false to true once and is never reset; atomic because the checker writes it while
  // serving threads read it.
  std::atomic<bool> damaged{false};
  std::atomic<bool> checked{false};  // the check has ended: uploads are taken from then on
  // A connection of its own that only asks whether any other has written (PRAGMA data_version).
  std::mutex stampMutex;
  // Opened by the first call of changes and then kept: data_version values can be compared only
  // when they come from the same connection.
  sqlite3* stampDb = nullptr;
};

namespace {

// The cast is unchecked, so it holds only for a Store made by this file's openStore.
SqliteRecord* own(Store* store) { return static_cast<SqliteRecord*>(store); }

// One connection taken from the store's idle ones (or opened) for one call.
struct Connection {
  Store* store;
  // Stays null when opening failed; callers test it before they prepare a statement.
  sqlite3* db = nullptr;
  explicit Connection(Store* s) : store(s) {
    {
      std::lock_guard<std::mutex> lock(own(store)->mutex);
      if (!own(store)->idle.empty()) {
        db = own(store)->idle.back();
        own(store)->idle.pop_back();
        return;
      }
    }
    // Opened after the lock is released, so a slow open holds up no other thread. Without
    // SQLITE_OPEN_CREATE, a file that has vanished is an error and not a new empty database.
    // NOMUTEX relies on a connection having one user at a time.
    if (sqlite3_open_v2(own(store)->path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      // SQLite may hand back a handle even when opening fails, and it must be closed; closing null
      // does nothing.
      sqlite3_close(db);
      db = nullptr;
      return;
    }
    sqlite3_busy_timeout(db, BoardSqliteBusyMs);
    // Both settings belong to the connection and not to the file, so each new one sets them again.
    // WAL mode is recorded in the file and needs no repeat.
    sqlite3_exec(db, "PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
  }
  // A Statement declared after its Connection is destroyed first, so it is finalized before the
  // ROLLBACK and before another thread can take the connection. Keep that order of declaration.
  ~Connection() {
    if (!db) return;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);  // nothing when none is open
    std::lock_guard<std::mutex> lock(own(store)->mutex);
    own(store)->idle.push_back(db);
  }
};

// Owns one prepared statement. When preparing fails stmt is null: stepping it gives SQLITE_MISUSE,
// which callers pass to failure, and finalizing it does nothing.
struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
  ~Statement() { sqlite3_finalize(stmt); }
  void bind(const char* name, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string need not outlive the
    // bind.
    sqlite3_bind_text(stmt, sqlite3_bind_parameter_index(stmt, name), text.data(),
                      static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void bind(const char* name, int64_t value) {
    sqlite3_bind_int64(stmt, sqlite3_bind_parameter_index(stmt, name), value);
  }
  // SQL NULL reads as an empty string. The text is copied because SQLite's pointer ends with the
  // next step or the finalize.
  std::string text(int column) {
    const unsigned char* value = sqlite3_column_text(stmt, column);
    return value ? reinterpret_cast<const char*>(value) : "";
  }
};

// Call it before anything else uses the connection, since the message is that of its latest failed
// call. A null db stands for a connection that could not be opened.
StoreResult failure(sqlite3* db, int code, std::string& fault) {
  fault = db ? sqlite3_errmsg(db) : "the database cannot be opened";
  // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE is 778 = 3 * 256 +
  // 10, and 10 is SQLITE_IOERR, so it is reported as Full. SQLITE_BUSY (5) becomes Failed.
  int primary = code & 0xff;
  return primary == SQLITE_FULL || primary == SQLITE_IOERR ? StoreResult::Full
                                                           : StoreResult::Failed;
}

// The text may hold several statements. SQLite stops at the first that fails, and what ran before
// it stays unless a transaction around it is rolled back.
StoreResult exec(sqlite3* db, const std::string& sql, std::string& fault) {
  int code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  return code == SQLITE_OK ? StoreResult::Ok : failure(db, code, fault);
}

// Reads columns by position, so a query that feeds it must select these ten in this order. It
// leaves run.late alone; the function run reads that from an eleventh column.
void readRun(Statement& s, RunRecord& run) {
  run.id = sqlite3_column_int64(s.stmt, 0);
  run.day = s.text(1);
  run.name = s.text(2);
  run.gold = sqlite3_column_int64(s.stmt, 3);
  run.frames = sqlite3_column_int64(s.stmt, 4);
  run.hash = s.text(5);
  run.version = s.text(6);
  run.received = sqlite3_column_int64(s.stmt, 7);
  run.digest = s.text(8);
  run.rules = sqlite3_column_int64(s.stmt, 9);
}

// One text answer of a statement on a read-only connection; false with the fault on an error.
bool firstText(sqlite3* db, const std::string& sql, std::string& text, std::string& fault) {
  sqlite3_stmt* stmt = nullptr;
  int code = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  if (code == SQLITE_OK) code = sqlite3_step(stmt);
  // No row at all also counts as success, and text then keeps what it held.
  bool ok = code == SQLITE_ROW || code == SQLITE_DONE;
  if (code == SQLITE_ROW) {
    const unsigned char* value = sqlite3_column_text(stmt, 0);
    text = value ? reinterpret_cast<const char*>(value) : "";
  }
  // The message is taken before the finalize, while it still belongs to this statement.
  if (!ok) fault = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  return ok;
}

// A file that is there must be a SQLite database before anything writes to it: it is opened
// read-only, its header and schema are read, and every table but the runs is checked whole
// (with its indexes). A damaged one is refused as it is. The runs hold nearly all of a board's
// pages, so they are checked whole after the server listens (checkWhole).
bool checkExisting(const std::string& path, std::string& fault) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    fault = std::string("cannot be opened (") + (db ? sqlite3_errmsg(db) : "out of memory") + ")";
    sqlite3_close(db);
    return false;
  }
  std::vector<std::string> tables;
  sqlite3_stmt* stmt = nullptr;
  int code = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'table'", -1,
                                &stmt, nullptr);
  // The loop ends with the reason in code: SQLITE_DONE means the list of tables is complete,
  // anything else that the schema could not be read. An empty file has no tables and passes.
  if (code == SQLITE_OK)
    while ((code = sqlite3_step(stmt)) == SQLITE_ROW)
      tables.push_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  bool whole = code == SQLITE_DONE;
  if (!whole) fault = std::string("is not a whole SQLite database (") + sqlite3_errmsg(db) + ")";
  sqlite3_finalize(stmt);
  for (const std::string& table : tables) {
    // After the first failure the remaining tables are skipped, so fault keeps the first finding.
    if (!whole || table == "runs") continue;
    std::string answer, why;
    // %Q quotes the name and doubles any quote inside it, so an odd table name stays one argument.
    // The string is SQLite's own and goes back through sqlite3_free.
    char* sql = sqlite3_mprintf("PRAGMA quick_check(%Q)", table.c_str());
    bool asked = firstText(db, sql, answer, why);
    sqlite3_free(sql);
    // quick_check answers with the single row "ok" or with rows of problems; the first row is
    // enough to tell them apart.
    whole = asked && answer == "ok";
    if (!whole) fault = "is damaged (" + (asked ? answer : why) + ")";
  }
  sqlite3_close(db);
  return whole;
}

// The whole file's check, on a connection of its own; on damage the store is marked so that it
// writes nothing more and the health check fails.
void checkWhole(Store* store) {
  // However it ends, the check has ended: what it found is in damaged.
  struct Ended {
    Store* store;
    // Declared first, so it runs last on every return: a thread that sees checked as true also
    // sees the final value of damaged.
    ~Ended() { own(store)->checked = true; }
  } ended{store};
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(own(store)->path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(own(store)->checkMutex);
    // From here until it is cleared, closeStore can interrupt the check through this pointer.
    own(store)->checkDb = db;
  }
  std::string answer, fault;
  bool asked = firstText(db, "PRAGMA quick_check", answer, fault);
  // Read before the close, after which the handle can no longer be asked.
  bool interrupted = sqlite3_errcode(db) == SQLITE_INTERRUPT;
  {
    std::lock_guard<std::mutex> lock(own(store)->checkMutex);
    own(store)->checkDb = nullptr;
  }
  sqlite3_close(db);
  // An interrupted check says nothing about the file, so a shutdown does not mark it damaged.
  if (interrupted || (asked && answer == "ok")) return;
  // SQLite's "database is locked" means that the check could not read, not that it found a bad
  // page.
  if (!asked && fault.find("locked") != std::string::npos) return;
  own(store)->damaged = true;
  // The format gives 20 characters and the ending zero, which fit in 32.
  char when[32];
  time_t now = time(nullptr);
  strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", gmtime(&now));
  fprintf(stderr, "%s quillbrine-board: the database %s is damaged (%s); nothing more is written"
                  " to it\n", when, own(store)->path.c_str(), (asked ? answer : fault).c_str());
  fflush(stderr);
}

Store* openStore(const std::string& path, std::string& fault) {
  struct stat info;
  // A path with no file skips the check, and the open below creates it.
  if (stat(path.c_str(), &info) == 0 && !checkExisting(path, fault)) return nullptr;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    fault = std::string("cannot be opened (") + (db ? sqlite3_errmsg(db) : "out of memory") + ")";
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, BoardSqliteBusyMs);
  if (exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON",
           fault) != StoreResult::Ok ||
      exec(db, "BEGIN IMMEDIATE", fault) != StoreResult::Ok ||
      exec(db, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", fault) !=
          StoreResult::Ok) {
    fault = "cannot be prepared (" + fault + ")";
    sqlite3_close(db);
    return nullptr;
  }
  int64_t have = 0;
  {
    // An empty table has a NULL maximum, which COALESCE makes 0, so a new file gets every
    // migration. The inner scope finalizes the statement before the migrations change the schema.
    Statement s(db, "SELECT COALESCE(MAX(version), 0) FROM schema_version");
    if (s.stmt && sqlite3_step(s.stmt) == SQLITE_ROW) have = sqlite3_column_int64(s.stmt, 0);
  }
  for (const Migration& m : boardMigrations()) {
    // With have at 2 and migrations 1, 2 and 3, only 3 runs, and its row makes 3 the version found
    // next time.
    if (m.version <= have) continue;
    bool ok = true;
    for (const std::string& sql : migrationStatements(m, "INTEGER PRIMARY KEY", "BLOB"))
      ok = ok && exec(db, sql, fault) == StoreResult::Ok;
    ok = ok && exec(db, "INSERT INTO schema_version VALUES (" + std::to_string(m.version) + ")",
                    fault) == StoreResult::Ok;
    if (!ok) {
      fault = "cannot be upgraded to schema " + std::to_string(m.version) + " (" + fault + ")";
      // Closing with the transaction open rolls it back, so the file stays at its earlier schema,
      // without half an upgrade.
      sqlite3_close(db);
      return nullptr;
    }
  }
  if (exec(db, "COMMIT", fault) != StoreResult::Ok) {
    fault = "cannot be prepared (" + fault + ")";
    sqlite3_close(db);
    return nullptr;
  }
  // Relies on the list being non-empty with its highest version last. For a newer file the loop
  // above ran no migration.
  if (have > boardMigrations().back().version) {
    fault = "has schema " + std::to_string(have) + ", newer than this server knows";
    sqlite3_close(db);
    return nullptr;
  }
  Store* store = new SqliteRecord;
  // The path is set before the thread starts, because the checker reads it.
  own(store)->path = path;
  own(store)->idle.push_back(db);
  // The checker takes no signal: the server's stop signals go to the thread that waits for them.
  sigset_t all, before;
  sigfillset(&all);
  // A new thread inherits the mask of the one that creates it, so signals are blocked just around
  // the creation and the caller's mask is put back afterwards.
  pthread_sigmask(SIG_BLOCK, &all, &before);
  own(store)->checker = std::thread(checkWhole, store);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return store;
}

void closeStore(Store* store) {
  {
    std::lock_guard<std::mutex> lock(own(store)->checkMutex);
    // The running check then returns SQLITE_INTERRUPT, so the join below need not wait for a whole
    // file to be read.
    if (own(store)->checkDb) sqlite3_interrupt(own(store)->checkDb);
  }
  // The checker uses the store until its last line, so it must end before the delete; destroying a
  // std::thread that was not joined would also end the process.
  own(store)->checker.join();
  // The read-only one first: the last to close folds the write-ahead log into the file.
  sqlite3_close(own(store)->stampDb);
  for (sqlite3* db : own(store)->idle) sqlite3_close(db);
  delete own(store);
}

// Also true while the check is still running: it tells only that no damage has been found so far.
bool whole(Store* store) { return !own(store)->damaged; }

bool checking(Store* store) { return !own(store)->checked; }

StoreResult changes(Store* store, std::string& stamp, std::string& fault) {
  std::lock_guard<std::mutex> lock(own(store)->stampMutex);
  // A reference to the stored pointer, so the connection opened here serves the later calls too.
  sqlite3*& db = own(store)->stampDb;
  if (!db && sqlite3_open_v2(own(store)->path.c_str(), &db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    StoreResult r = failure(db, SQLITE_CANTOPEN, fault);
    sqlite3_close(db);
    // Null again, so the next call tries to open anew.
    db = nullptr;
    return r;
  }
  // The number changes when another connection commits. This one only reads, so it misses no write
  // of its own; the stamp is good for comparing, not for counting.
  return firstText(db, "PRAGMA data_version", stamp, fault) ? StoreResult::Ok : StoreResult::Failed;
}

StoreResult nameToken(Store* store, const std::string& nameKey, std::string& tokenHash,
                      std::string& name, std::string& fault) {
  Connection c(store);
  if (!c.db) return failure(nullptr, SQLITE_CANTOPEN, fault);
  Statement s(c.db, "SELECT token_hash, name FROM names WHERE name_key = $1");
  s.bind("$1", nameKey);
  int code = sqlite3_step(s.stmt);
  if (code == SQLITE_ROW) {
    tokenHash = s.text(0);
    name = s.text(1);
    return StoreResult::Ok;
  }
  // SQLITE_DONE without a row is an unknown name and not an error.
  return code == SQLITE_DONE ? StoreResult::NotFound : failure(c.db, code, fault);
}

// Claims the name, when a token hash is given, and stores the run in one transaction: both are
// kept or neither. Returns before COMMIT leave the undoing to Connection's destructor.
// run.received and run.id may be filled in even when the call fails, so use them only after Ok.
StoreResult addRun(Store* store, RunRecord& run, const std::string& nameKey,
                   const std::string& tokenHash, const std::vector<uint8_t>& bytes,
                   std::string& fault) {
  if (own(store)->damaged) {
    fault = "the database is damaged";
    return StoreResult::Failed;
  }
  Connection c(store);
  if (!c.db) return failure(nullptr, SQLITE_CANTOPEN, fault);
  // Waits for the write lock here, up to the busy timeout, before anything is written.
  StoreResult result = exec(c.db, "BEGIN IMMEDIATE", fault);
  if (result != StoreResult::Ok) return result;
  run.received = static_cast<int64_t>(time(nullptr));
  if (!tokenHash.empty()) {
    Statement s(c.db, "INSERT INTO names (name_key, name, token_hash, created) VALUES ($1, $2, $3,"
                      " $4) ON CONFLICT (name_key) DO NOTHING");
    s.bind("$1", nameKey);
    s.bind("$2", run.name);
    s.bind("$3", tokenHash);
    s.bind("$4", run.received);
    int code = sqlite3_step(s.stmt);
    if (code != SQLITE_DONE) return failure(c.db, code, fault);
    // DO NOTHING turns a conflict into zero changed rows, which means that the name already has an
    // owner.
    if (sqlite3_changes(c.db) == 0) return StoreResult::NameTaken;
  }
  {
    Statement s(c.db, "INSERT INTO runs (digest, day, name_key, gold, frames, hash, version,"
                      " received, bytes, play, rules, late) VALUES ($1, $2, $3, $4, $5, $6, $7, $8,"
                      " $9, $10, $11, $12) ON CONFLICT DO NOTHING");
    s.bind("$1", run.digest);
    s.bind("$2", run.day);
    s.bind("$3", nameKey);
    s.bind("$4", run.gold);
    s.bind("$5", run.frames);
    s.bind("$6", run.hash);
    s.bind("$7", run.version);
    s.bind("$8", run.received);
    sqlite3_bind_blob(s.stmt, sqlite3_bind_parameter_index(s.stmt, "$9"), bytes.data(),
                      static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
    s.bind("$10", run.play);
    s.bind("$11", run.rules);
    s.bind("$12", static_cast<int64_t>(run.late));
    int code = sqlite3_step(s.stmt);
    if (code != SQLITE_DONE) return failure(c.db, code, fault);
    // The conflict clause names no column, so a clash on any unique one counts as a duplicate. A
    // name claimed just above is then undone as well.
    if (sqlite3_changes(c.db) == 0) return StoreResult::Duplicate;
    // The last row id is kept per connection, so inserts by other threads cannot change it.
    run.id = sqlite3_last_insert_rowid(c.db);
  }
  // The run counts as stored only once this succeeds; a failed commit is rolled back with the
  // connection's return.
  return exec(c.db, "COMMIT", fault);
}

StoreResult findRun(Store* store, bool byPlay, const std::string& key, RunRecord& run,
                    std::string& fault) {
  Connection c(store);
  if (!c.db) return failure(nullptr, SQLITE_CANTOPEN, fault);
  // Both queries must take the key as $1 and give the columns that readRun expects.
  Statement s(c.db, byPlay ? RunByPlaySql : RunByDigestSql);
  s.bind("$1", key);
  int code = sqlite3_step(s.stmt);
  if (code == SQLITE_ROW) {
    readRun(s, run);
    return StoreResult::Ok;
  }
  return code == SQLITE_DONE ? StoreResult::NotFound : failure(c.db, code, fault);
}

// A day's runs by one of the day's queries (its board, its late runs).
StoreResult dayRows(Store* store, const char* sql, const std::string& day, int limit,
                    std::vector<RunRecord>& rows, std::string& fault) {
  Connection c(store);
  if (!c.db) return failure(nullptr, SQLITE_CANTOPEN, fault);
  Statement s(c.db, sql);
  s.bind("$1", day);
  s.bind("$2", static_cast<int64_t>(limit));
  int code;
  while ((code = sqlite3_step(s.stmt)) == SQLITE_ROW) {
    // Rows are appended to what the caller passed, and those read before an error stay there
    // although the call fails.
    rows.emplace_back();
    readRun(s, rows.back());
  }
  return code == SQLITE_DONE ? StoreResult::Ok : failure(c.db, code, fault);
}

StoreResult day(Store* store, const std::string& day, int limit, std::vector<RunRecord>& rows,
                std::string& fault) {
  return dayRows(store, DayBoardSql, day, limit, rows, fault);
}

StoreResult lateRuns(Store* store, const std::string& day, int limit, std::vector<RunRecord>& rows,
                     std::string& fault) {
  return dayRows(store, DayLateSql, day, limit, rows, fault);
}

StoreResult player(Store* store, const std::string& nameKey, std::vector<PlayerDay>& days,
                   std::string& fault) {
  Connection c(store);
  if (!c.db) return failure(nullptr, SQLITE_CANTOPEN, fault);
  // The query's columns must come in the order read below: day, late, id, gold, frames, rank,
  // ranked.
  Statement s(c.db, PlayerDaysSql.c_str());
  s.bind("$1", nameKey);
  int code;
  while ((code = sqlite3_step(s.stmt)) == SQLITE_ROW) {
    PlayerDay d;
    d.day = s.text(0);
    d.late = sqlite3_column_int64(s.stmt, 1) != 0;
    d.id = sqlite3_column_int64(s.stmt, 2);
    d.gold = sqlite3_column_int64(s.stmt, 3);
    d.frames = sqlite3_column_int64(s.stmt, 4);
    d.rank = sqlite3_column_int64(s.stmt, 5);
    d.ranked = sqlite3_column_int64(s.stmt, 6);
    days.push_back(d);
  }
  return code == SQLITE_DONE ? StoreResult::Ok : failure(c.db, code, fault);
}

StoreResult rank(Store* store, const RunRecord& run, const std::string& nameKey, int64_t& rank,
                 std::string& fault) {
  Connection c(store);
  if (!c.db) return failure(nullptr, SQLITE_CANTOPEN, fault);
  Statement s(c.db, RankSql);
  s.bind("$1", run.day);
  s.bind("$2", nameKey);
  s.bind("$3", run.gold);
  s.bind("$4", run.id);
  int code = sqlite3_step(s.stmt);
  // The query has to give one row, so here a missing row is a failure and not NotFound.
  if (code != SQLITE_ROW) return failure(c.db, code, fault);
  rank = sqlite3_column_int64(s.stmt, 0);
  return StoreResult::Ok;
}

StoreResult days(Store* store, std::vector<DayCount>& days, std::string& fault) {
  Connection c(store);
  if (!c.db) return failure(nullptr, SQLITE_CANTOPEN, fault);
  // The CASE gives NULL for a late run, and COUNT skips NULL. Two runs in time by one player and a
  // late one by another make 3 runs and 1 player. Hidden runs count in neither.
  Statement s(c.db, "SELECT day, COUNT(*), COUNT(DISTINCT CASE WHEN late = 0 THEN name_key END)"
                    " FROM runs WHERE hidden IS NULL GROUP BY day ORDER BY day DESC");
  int code;
  while ((code = sqlite3_step(s.stmt)) == SQLITE_ROW)
    days.push_back({s.text(0), sqlite3_column_int64(s.stmt, 1), sqlite3_column_int64(s.stmt, 2)});
  return code == SQLITE_DONE ? StoreResult::Ok : failure(c.db, code, fault);
}

StoreResult run(Store* store, int64_t id, RunRecord& run, std::string& fault) {
  Connection c(store);
  if (!c.db) return failure(nullptr, SQLITE_CANTOPEN, fault);
  // A hidden run is found too, since the query does not filter on it.
  Statement s(c.db, "SELECT r.id, r.day, n.name, r.gold, r.frames, r.hash, r.version, r.received,"
                    " r.digest, r.rules, r.late FROM runs r JOIN names n ON n.name_key = r.name_key"
                    " WHERE r.id = $1");
  s.bind("$1", id);
  int code = sqlite3_step(s.stmt);
  if (code == SQLITE_ROW) {
    readRun(s, run);
    run.late = sqlite3_column_int64(s.stmt, 10) != 0;
    return StoreResult::Ok;
  }
  return code == SQLITE_DONE ? StoreResult::NotFound : failure(c.db, code, fault);
}

StoreResult runBytes(Store* store, int64_t id, std::vector<uint8_t>& bytes, std::string& fault) {
  Connection c(store);
  if (!c.db) return failure(nullptr, SQLITE_CANTOPEN, fault);
  Statement s(c.db, "SELECT bytes FROM runs WHERE id = $1");
  s.bind("$1", id);
  int code = sqlite3_step(s.stmt);
  if (code == SQLITE_ROW) {
    // The bytes are copied while the statement is alive, as SQLite's pointer ends with it. An
    // empty blob comes back as null with length 0 and gives an empty vector.
    const uint8_t* data = static_cast<const uint8_t*>(sqlite3_column_blob(s.stmt, 0));
    bytes.assign(data, data + sqlite3_column_bytes(s.stmt, 0));
    return StoreResult::Ok;
  }
  return code == SQLITE_DONE ? StoreResult::NotFound : failure(c.db, code, fault);
}

StoreResult runsStored(Store* store, int64_t& count, std::string& fault) {
  Connection c(store);
  if (!c.db) return failure(nullptr, SQLITE_CANTOPEN, fault);
  // Counts every row, late and hidden runs included.
  Statement s(c.db, "SELECT COUNT(*) FROM runs");
  int code = sqlite3_step(s.stmt);
  if (code != SQLITE_ROW) return failure(c.db, code, fault);
  count = sqlite3_column_int64(s.stmt, 0);
  return StoreResult::Ok;
}

// The statements in one transaction; a step that must change a row and changes none undoes them.
// A read takes no lock; a list whose first step writes waits for the lock there, with nothing
// read before it in the transaction.
StoreResult steps(Store* store, std::vector<StoreStep>& list, std::string& fault) {
  Connection c(store);
  if (!c.db) return failure(nullptr, SQLITE_CANTOPEN, fault);
  StoreResult result = exec(c.db, "BEGIN", fault);
  if (result != StoreResult::Ok) return result;
  for (StoreStep& step : list) {
    Statement s(c.db, step.sql);
    // A statement that does not compile ends the list here, and the steps before it are rolled
    // back.
    if (!s.stmt) return failure(c.db, sqlite3_errcode(c.db), fault);
    for (size_t i = 0; i < step.params.size(); i++) {
      // $N by its name: SQLite numbers parameters in the order they first appear.
      const int at = sqlite3_bind_parameter_index(s.stmt, ("$" + std::to_string(i + 1)).c_str());
      const std::string& value = step.params[i];
      // bytesParam counts from 0 while the names count from $1; when it matches no position, every
      // value is bound as text.
      if (static_cast<int>(i) == step.bytesParam)
        sqlite3_bind_blob(s.stmt, at, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
      else
        sqlite3_bind_text(s.stmt, at, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    int code;
    while ((code = sqlite3_step(s.stmt)) == SQLITE_ROW) {
      step.rows.emplace_back();
      for (int i = 0; i < sqlite3_column_count(s.stmt); i++) {
        // Reading each column as a blob gives a number as its text, so 42 becomes "42", and the
        // explicit length keeps zero bytes inside binary data. NULL and an empty value both become
        // an empty string.
        const char* data = static_cast<const char*>(sqlite3_column_blob(s.stmt, i));
        step.rows.back().emplace_back(data ? data : "", data ? sqlite3_column_bytes(s.stmt, i) : 0);
      }
    }
    if (code != SQLITE_DONE) return failure(c.db, code, fault);
    // The count is that of the latest INSERT, UPDATE or DELETE on the connection, and a SELECT
    // does not reset it, so mustChange makes sense only on a step that writes.
    if (step.mustChange && sqlite3_changes(c.db) == 0) return StoreResult::NotFound;
  }
  return exec(c.db, "COMMIT", fault);
}

}  // namespace

// The entries are matched by position, so their order must follow StoreOps. The null stands where
// the PostgreSQL table has takeUpload: this back end offers no such function. It fills the last
// place, null there, with checking.
const StoreOps SqliteStore = {"sqlite", openStore, closeStore, nameToken, addRun, findRun,
                              day,      rank,      days,       run,       runBytes, runsStored, nullptr,
                              whole,    lateRuns,  player,    steps,     changes,   checking};
