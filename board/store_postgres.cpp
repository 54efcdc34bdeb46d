// store_postgres.cpp: the board's back end for several servers, one PostgreSQL database; the
// unique digest stores a replay sent to two servers at once only once. Every wait for the server
// has a deadline (StoreDeadlineSeconds), so a server that stopped answering costs a thread a
// few seconds, never the board.
#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "config.h"
#include "store.h"

struct PostgresRecord : Store {
  std::string conninfo;
  std::mutex mutex;
  std::vector<PGconn*> idle;
};

namespace {

PostgresRecord* own(Store* store) { return static_cast<PostgresRecord*>(store); }

// Any number of servers may start at once: migrations run under this advisory lock.
constexpr const char* MigrationLock = "SELECT pg_advisory_xact_lock(7164110)";

// libpq's messages span lines (with a tab before a hint): the log takes one.
std::string oneLine(const char* message) {
  std::string line = message;
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  for (char& c : line)
    if (c == '\n' || c == '\t') c = ' ';
  return line;
}

using Clock = std::chrono::steady_clock;

// Set when this thread's last statement found no answer by its deadline.
thread_local bool timedOut = false;
// Opening (migrations under a lock other servers may hold a while) waits without a deadline.
thread_local bool opening = false;

Clock::time_point deadline() {
  return opening ? Clock::time_point::max()
                 : Clock::now() + std::chrono::seconds(StoreDeadlineSeconds + 1);
}

// Waits until the connection's socket can be read (or written) or the deadline passes (false).
bool waitFor(PGconn* conn, bool writing, Clock::time_point until) {
  for (;;) {
    int ms = -1;
    if (until != Clock::time_point::max()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0) return false;
      ms = static_cast<int>(left.count()) + 1;
    }
    struct pollfd p = {PQsocket(conn), static_cast<short>(writing ? POLLOUT : POLLIN), 0};
    int n = poll(&p, 1, ms);
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return true;  // libpq's next call finds the fault
  }
}

// A server that did not answer in time: the connection is cut here (a cancel request would
// wait for the same silent server), so it is dropped rather than used again.
PGresult* cut(PGconn* conn) {
  timedOut = true;
  shutdown(PQsocket(conn), SHUT_RDWR);
  PQconsumeInput(conn);  // reads the end: the connection is now bad
  return nullptr;
}

// The result of what was just sent (the last one, as PQexec gives), waited for until the
// deadline; null when it was not sent, the connection failed or the deadline passed.
PGresult* finish(PGconn* conn, int sent) {
  timedOut = false;
  if (!sent) return nullptr;
  Clock::time_point until = deadline();
  for (;;) {
    int flushed = PQflush(conn);
    if (flushed == 0) break;
    if (flushed < 0) return nullptr;
    if (!waitFor(conn, true, until)) return cut(conn);
  }
  PGresult* last = nullptr;
  for (;;) {
    while (PQisBusy(conn)) {
      if (!waitFor(conn, false, until)) {
        PQclear(last);
        return cut(conn);
      }
      if (!PQconsumeInput(conn)) break;
    }
    PGresult* r = PQgetResult(conn);
    if (!r) return last;
    PQclear(last);
    last = r;
  }
}

// A statement without parameters (several separated by ';' are sent as one).
PGresult* ask(PGconn* conn, const char* sql) { return finish(conn, PQsendQuery(conn, sql)); }

// A new connection whose every wait has the deadline: connecting (libpq's connect_timeout,
// and ours), then each statement and lock wait on the server's side, a second before ours.
PGconn* connect(const std::string& conninfo, std::string& fault) {
  const std::string seconds = std::to_string(StoreDeadlineSeconds);
  const char* keys[] = {"dbname", "connect_timeout", nullptr};
  const char* values[] = {conninfo.c_str(), seconds.c_str(), nullptr};
  PGconn* conn = PQconnectStartParams(keys, values, 1);
  Clock::time_point until = Clock::now() + std::chrono::seconds(StoreDeadlineSeconds + 1);
  PostgresPollingStatusType state = PGRES_POLLING_WRITING;
  while (conn && PQstatus(conn) != CONNECTION_BAD && state != PGRES_POLLING_OK &&
         state != PGRES_POLLING_FAILED) {
    if (!waitFor(conn, state == PGRES_POLLING_WRITING, until)) {
      fault = "the database did not answer within " + seconds + " s";
      PQfinish(conn);
      return nullptr;
    }
    state = PQconnectPoll(conn);
  }
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    fault = conn ? oneLine(PQerrorMessage(conn)) : "out of memory";
    PQfinish(conn);
    return nullptr;
  }
  PQsetnonblocking(conn, 1);
  const std::string ms = std::to_string(StoreDeadlineSeconds * 1000);
  const std::string set = "SET client_min_messages = warning; SET statement_timeout = " + ms +
                          "; SET lock_timeout = " + ms;
  PGresult* r = ask(conn, set.c_str());
  bool ok = r && PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  if (!ok) {
    fault = timedOut ? "the database did not answer within " + seconds + " s"
                     : oneLine(PQerrorMessage(conn));
    PQfinish(conn);
    return nullptr;
  }
  return conn;
}

struct Connection {
  Store* store;
  PGconn* conn = nullptr;
  std::string fault;
  explicit Connection(Store* s) : store(s) {
    {
      std::lock_guard<std::mutex> lock(own(store)->mutex);
      if (!own(store)->idle.empty()) {
        conn = own(store)->idle.back();
        own(store)->idle.pop_back();
      }
    }
    // A connection kept idle while the server restarted was closed at the other end, after
    // a last notice: the second read (neither blocks) finds the end, and a new one is opened.
    if (conn && (!PQconsumeInput(conn) || !PQconsumeInput(conn))) {
      PQfinish(conn);
      conn = nullptr;
    }
    if (!conn) conn = connect(own(store)->conninfo, fault);
  }
  ~Connection() {
    if (!conn) return;
    if (PQstatus(conn) != CONNECTION_OK) {
      PQfinish(conn);
      return;
    }
    if (PQtransactionStatus(conn) != PQTRANS_IDLE) PQclear(ask(conn, "ROLLBACK"));
    if (PQstatus(conn) != CONNECTION_OK) {
      PQfinish(conn);
      return;
    }
    std::lock_guard<std::mutex> lock(own(store)->mutex);
    own(store)->idle.push_back(conn);
  }
};

// One result, freed at the end of its scope.
struct Result {
  PGresult* res;
  explicit Result(PGresult* r) : res(r) {}
  ~Result() { PQclear(res); }
  bool ok() const {
    ExecStatusType s = PQresultStatus(res);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
  }
  std::string state() const {
    const char* s = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    return s ? s : "";
  }
  std::string text(int row, int column) const { return PQgetvalue(res, row, column); }
  int64_t number(int row, int column) const {
    return std::strtoll(PQgetvalue(res, row, column), nullptr, 10);
  }
};

PGresult* query(PGconn* conn, const char* sql, const std::vector<std::string>& params,
                int binaryFirst = -1, size_t binaryLength = 0, int resultFormat = 0) {
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (size_t i = 0; i < params.size(); i++) {
    values.push_back(params[i].data());
    bool binary = static_cast<int>(i) == binaryFirst;
    lengths.push_back(binary ? static_cast<int>(binaryLength) : 0);
    formats.push_back(binary ? 1 : 0);
  }
  return finish(conn, PQsendQueryParams(conn, sql, static_cast<int>(params.size()), nullptr,
                                        values.data(), lengths.data(), formats.data(),
                                        resultFormat));
}

StoreResult failure(const Result& r, PGconn* conn, std::string& fault) {
  if (timedOut) {
    fault = "the database did not answer within " + std::to_string(StoreDeadlineSeconds) + " s";
    return StoreResult::Unavailable;
  }
  fault = oneLine(PQresultErrorMessage(r.res));
  if (fault.empty()) fault = oneLine(PQerrorMessage(conn));
  // Class 53 is "insufficient resources": a full disk (53100), out of memory, too many clients.
  if (r.state().rfind("53", 0) == 0) return StoreResult::Full;
  // A lost connection, or the server shutting down, restarting after a crash (a WAL write
  // that found no room PANICs) or still recovering: the connection is opened again next time.
  // A statement or lock wait past the deadline (57014, 55P03) is a database that cannot take
  // it now, as a lost one is.
  if (PQstatus(conn) != CONNECTION_OK || r.state().rfind("08", 0) == 0 ||
      r.state().rfind("57P", 0) == 0 || r.state() == "57014" || r.state() == "55P03")
    return StoreResult::Unavailable;
  return StoreResult::Failed;
}

StoreResult noConnection(const Connection& c, std::string& fault) {
  fault = "the database cannot be reached (" + c.fault + ")";
  return StoreResult::Unavailable;
}

void readRun(const Result& r, int row, RunRecord& run) {
  run.id = r.number(row, 0);
  run.day = r.text(row, 1);
  run.name = r.text(row, 2);
  run.gold = r.number(row, 3);
  run.frames = r.number(row, 4);
  run.hash = r.text(row, 5);
  run.version = r.text(row, 6);
  run.received = r.number(row, 7);
  run.digest = r.text(row, 8);
  run.rules = r.number(row, 9);
}

Store* openStore(const std::string& conninfo, std::string& fault) {
  PGconn* conn = connect(conninfo, fault);
  if (!conn) return nullptr;
  // Migrations wait for each other's lock and may rewrite a year of runs: no deadline here.
  opening = true;
  PQclear(ask(conn, "SET statement_timeout = 0; SET lock_timeout = 0"));
  auto run = [&](const std::string& sql) {
    Result r(ask(conn, sql.c_str()));
    if (!r.ok()) failure(r, conn, fault);
    return r.ok();
  };
  int64_t have = 0;
  bool ok = run("BEGIN") && run(MigrationLock) &&
            run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
  if (ok) {
    Result r(ask(conn, "SELECT COALESCE(MAX(version), 0) FROM schema_version"));
    ok = r.ok();
    if (ok) have = r.number(0, 0);
  }
  for (const Migration& m : boardMigrations()) {
    if (!ok || m.version <= have) continue;
    for (const std::string& sql :
         migrationStatements(m, "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY", "BYTEA"))
      ok = ok && run(sql);
    ok = ok && run("INSERT INTO schema_version VALUES (" + std::to_string(m.version) + ")");
    if (!ok) fault = "cannot be upgraded to schema " + std::to_string(m.version) + " (" + fault + ")";
  }
  ok = ok && run("COMMIT");
  opening = false;
  const std::string ms = std::to_string(StoreDeadlineSeconds * 1000);
  ok = ok && run("SET statement_timeout = " + ms + "; SET lock_timeout = " + ms);
  if (ok && have > boardMigrations().back().version) {
    fault = "has schema " + std::to_string(have) + ", newer than this server knows";
    ok = false;
  }
  if (!ok) {
    PQfinish(conn);
    return nullptr;
  }
  Store* store = new PostgresRecord;
  own(store)->conninfo = conninfo;
  own(store)->idle.push_back(conn);
  return store;
}

void closeStore(Store* store) {
  for (PGconn* conn : own(store)->idle) PQfinish(conn);
  delete own(store);
}

StoreResult nameToken(Store* store, const std::string& nameKey, std::string& tokenHash,
                      std::string& name, std::string& fault) {
  Connection c(store);
  if (!c.conn) return noConnection(c, fault);
  Result r(query(c.conn, "SELECT token_hash, name FROM names WHERE name_key = $1", {nameKey}));
  if (!r.ok()) return failure(r, c.conn, fault);
  if (PQntuples(r.res) == 0) return StoreResult::NotFound;
  tokenHash = r.text(0, 0);
  name = r.text(0, 1);
  return StoreResult::Ok;
}

StoreResult addRun(Store* store, RunRecord& run, const std::string& nameKey,
                   const std::string& tokenHash, const std::vector<uint8_t>& bytes,
                   std::string& fault) {
  Connection c(store);
  if (!c.conn) return noConnection(c, fault);
  {
    Result r(ask(c.conn, "BEGIN"));
    if (!r.ok()) return failure(r, c.conn, fault);
  }
  run.received = static_cast<int64_t>(time(nullptr));
  if (!tokenHash.empty()) {
    Result r(query(c.conn,
                   "INSERT INTO names (name_key, name, token_hash, created) VALUES ($1, $2, $3,"
                   " $4) ON CONFLICT (name_key) DO NOTHING",
                   {nameKey, run.name, tokenHash, std::to_string(run.received)}));
    if (!r.ok()) return failure(r, c.conn, fault);
    if (std::strcmp(PQcmdTuples(r.res), "0") == 0) return StoreResult::NameTaken;
  }
  {
    std::string body(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Result r(query(c.conn,
                   "INSERT INTO runs (digest, day, name_key, gold, frames, hash, version,"
                   " received, bytes, play, rules, late) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9,"
                   " $10, $11, $12) ON CONFLICT DO NOTHING RETURNING id",
                   {run.digest, run.day, nameKey, std::to_string(run.gold),
                    std::to_string(run.frames), run.hash, run.version,
                    std::to_string(run.received), body, run.play, std::to_string(run.rules),
                    run.late ? "1" : "0"},
                   8, bytes.size()));
    if (!r.ok()) return failure(r, c.conn, fault);
    if (PQntuples(r.res) == 0) return StoreResult::Duplicate;
    run.id = r.number(0, 0);
  }
  Result r(ask(c.conn, "COMMIT"));
  if (!r.ok()) return failure(r, c.conn, fault);
  return StoreResult::Ok;
}

StoreResult findRun(Store* store, bool byPlay, const std::string& key, RunRecord& run,
                    std::string& fault) {
  Connection c(store);
  if (!c.conn) return noConnection(c, fault);
  Result r(query(c.conn, byPlay ? RunByPlaySql : RunByDigestSql, {key}));
  if (!r.ok()) return failure(r, c.conn, fault);
  if (PQntuples(r.res) == 0) return StoreResult::NotFound;
  readRun(r, 0, run);
  return StoreResult::Ok;
}

// A day's runs by one of the day's queries (its board, its late runs).
StoreResult dayRows(Store* store, const char* sql, const std::string& day, int limit,
                    std::vector<RunRecord>& rows, std::string& fault) {
  Connection c(store);
  if (!c.conn) return noConnection(c, fault);
  Result r(query(c.conn, sql, {day, std::to_string(limit)}));
  if (!r.ok()) return failure(r, c.conn, fault);
  for (int i = 0; i < PQntuples(r.res); i++) {
    rows.emplace_back();
    readRun(r, i, rows.back());
  }
  return StoreResult::Ok;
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
  if (!c.conn) return noConnection(c, fault);
  Result r(query(c.conn, PlayerDaysSql.c_str(), {nameKey}));
  if (!r.ok()) return failure(r, c.conn, fault);
  for (int i = 0; i < PQntuples(r.res); i++) {
    PlayerDay d;
    d.day = r.text(i, 0);
    d.late = r.number(i, 1) != 0;
    d.id = r.number(i, 2);
    d.gold = r.number(i, 3);
    d.frames = r.number(i, 4);
    d.rank = r.number(i, 5);
    d.ranked = r.number(i, 6);
    days.push_back(d);
  }
  return StoreResult::Ok;
}

StoreResult rank(Store* store, const RunRecord& run, const std::string& nameKey, int64_t& rank,
                 std::string& fault) {
  Connection c(store);
  if (!c.conn) return noConnection(c, fault);
  Result r(query(c.conn, RankSql,
                 {run.day, nameKey, std::to_string(run.gold), std::to_string(run.id)}));
  if (!r.ok()) return failure(r, c.conn, fault);
  rank = r.number(0, 0);
  return StoreResult::Ok;
}

StoreResult days(Store* store, std::vector<DayCount>& days, std::string& fault) {
  Connection c(store);
  if (!c.conn) return noConnection(c, fault);
  Result r(ask(c.conn, "SELECT day, COUNT(*), COUNT(DISTINCT CASE WHEN late = 0 THEN name_key"
                       " END) FROM runs WHERE hidden IS NULL GROUP BY day ORDER BY day DESC"));
  if (!r.ok()) return failure(r, c.conn, fault);
  for (int i = 0; i < PQntuples(r.res); i++)
    days.push_back({r.text(i, 0), r.number(i, 1), r.number(i, 2)});
  return StoreResult::Ok;
}

StoreResult run(Store* store, int64_t id, RunRecord& run, std::string& fault) {
  Connection c(store);
  if (!c.conn) return noConnection(c, fault);
  Result r(query(c.conn,
                 "SELECT r.id, r.day, n.name, r.gold, r.frames, r.hash, r.version, r.received,"
                 " r.digest, r.rules, r.late FROM runs r JOIN names n ON n.name_key = r.name_key"
                 " WHERE r.id = $1",
                 {std::to_string(id)}));
  if (!r.ok()) return failure(r, c.conn, fault);
  if (PQntuples(r.res) == 0) return StoreResult::NotFound;
  readRun(r, 0, run);
  run.late = r.number(0, 10) != 0;
  return StoreResult::Ok;
}

StoreResult runBytes(Store* store, int64_t id, std::vector<uint8_t>& bytes, std::string& fault) {
  Connection c(store);
  if (!c.conn) return noConnection(c, fault);
  Result r(query(c.conn, "SELECT bytes FROM runs WHERE id = $1", {std::to_string(id)}, -1, 0, 1));
  if (!r.ok()) return failure(r, c.conn, fault);
  if (PQntuples(r.res) == 0) return StoreResult::NotFound;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(PQgetvalue(r.res, 0, 0));
  bytes.assign(data, data + PQgetlength(r.res, 0, 0));
  return StoreResult::Ok;
}

StoreResult runsStored(Store* store, int64_t& count, std::string& fault) {
  Connection c(store);
  if (!c.conn) return noConnection(c, fault);
  Result r(ask(c.conn, "SELECT COUNT(*) FROM runs"));
  if (!r.ok()) return failure(r, c.conn, fault);
  count = strtoll(PQgetvalue(r.res, 0, 0), nullptr, 10);
  return StoreResult::Ok;
}

// The bucket is refilled, taken from and its answer kept in one statement, so servers taking
// from one address at once each see the other's take.
StoreResult takeUpload(Store* store, const std::string& address, double perSecond, double burst,
                       bool& taken, int& retryAfter, std::string& fault) {
  Connection c(store);
  if (!c.conn) return noConnection(c, fault);
  // Buckets full again are forgotten now and then, so a scan of addresses leaves no rows.
  static std::mutex sweepMutex;
  static time_t swept = 0;
  bool sweep = false;
  {
    std::lock_guard<std::mutex> lock(sweepMutex);
    time_t now = time(nullptr);
    if (now - swept >= BoardRateSweepSeconds) {
      swept = now;
      sweep = true;
    }
  }
  std::string rate = std::to_string(perSecond), most = std::to_string(burst);
  if (sweep) {
    PQclear(query(c.conn, "DELETE FROM upload_rate WHERE tokens + (EXTRACT(EPOCH FROM"
                          " clock_timestamp()) - changed) * $1::float8 >= $2::float8",
                  {rate, most}));
  }
  Result r(query(
      c.conn,
      "INSERT INTO upload_rate AS b (address, tokens, changed, taken) VALUES ($1,"
      " $3::float8 - 1, EXTRACT(EPOCH FROM clock_timestamp()), TRUE)"
      " ON CONFLICT (address) DO UPDATE SET"
      " tokens = LEAST($3::float8, b.tokens + GREATEST(EXCLUDED.changed - b.changed, 0) *"
      " $2::float8) - CASE WHEN LEAST($3::float8, b.tokens + GREATEST(EXCLUDED.changed -"
      " b.changed, 0) * $2::float8) >= 1 THEN 1 ELSE 0 END,"
      " taken = LEAST($3::float8, b.tokens + GREATEST(EXCLUDED.changed - b.changed, 0) *"
      " $2::float8) >= 1,"
      " changed = EXCLUDED.changed"
      " RETURNING taken, tokens",
      {address, rate, most}));
  if (!r.ok()) return failure(r, c.conn, fault);
  taken = r.text(0, 0) == "t";
  double tokens = strtod(PQgetvalue(r.res, 0, 1), nullptr);
  retryAfter = perSecond > 0 ? static_cast<int>(std::ceil((1 - tokens) / perSecond)) : BoardRateNeverSeconds;
  if (retryAfter < 1) retryAfter = 1;
  return StoreResult::Ok;
}

// The statements in one transaction; a step that must change a row and changes none undoes them.
StoreResult steps(Store* store, std::vector<StoreStep>& list, std::string& fault) {
  Connection c(store);
  if (!c.conn) return noConnection(c, fault);
  {
    Result r(ask(c.conn, "BEGIN"));
    if (!r.ok()) return failure(r, c.conn, fault);
  }
  for (StoreStep& step : list) {
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (size_t i = 0; i < step.params.size(); i++) {
      bool bytes = static_cast<int>(i) == step.bytesParam;
      values.push_back(step.params[i].c_str());
      lengths.push_back(bytes ? static_cast<int>(step.params[i].size()) : 0);
      formats.push_back(bytes ? 1 : 0);
    }
    Result r(finish(c.conn, PQsendQueryParams(c.conn, step.sql, static_cast<int>(values.size()),
                                              nullptr, values.data(), lengths.data(),
                                              formats.data(), step.bytesAnswer ? 1 : 0)));
    if (!r.ok()) return failure(r, c.conn, fault);
    for (int row = 0; row < PQntuples(r.res); row++) {
      step.rows.emplace_back();
      for (int i = 0; i < PQnfields(r.res); i++)
        step.rows.back().emplace_back(PQgetvalue(r.res, row, i), PQgetlength(r.res, row, i));
    }
    if (step.mustChange && std::strcmp(PQcmdTuples(r.res), "0") == 0) return StoreResult::NotFound;
  }
  Result r(ask(c.conn, "COMMIT"));
  if (!r.ok()) return failure(r, c.conn, fault);
  return StoreResult::Ok;
}

// Any write to the cluster moves its write-ahead log: a change the kept pages may show.
StoreResult changes(Store* store, std::string& stamp, std::string& fault) {
  Connection c(store);
  if (!c.conn) return noConnection(c, fault);
  Result r(ask(c.conn, "SELECT pg_current_wal_lsn()"));
  if (!r.ok()) return failure(r, c.conn, fault);
  stamp = r.text(0, 0);
  return StoreResult::Ok;
}

}  // namespace

const StoreOps PostgresStore = {"postgresql", openStore, closeStore, nameToken, addRun, findRun,
                                day,          rank,      days,       run,       runBytes,
                                runsStored,   takeUpload, [](Store*) { return true; },
                                lateRuns,     player,       steps,        changes,      nullptr};
