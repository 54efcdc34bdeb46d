// main.cpp: quillbrine-board's entry: reads the options (config.cpp), opens the store, listens.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <thread>

#include "game/version.h"
#include "config.h"
#include "db_health.h"
#include "guard.h"
#include "http.h"
#include "keeper.h"
#include "page_cache.h"
#include "routes.h"

namespace {

int refuse(const std::string& line) {
  fprintf(stderr, "quillbrine-board: %s\n", line.c_str());
  return 2;
}

bool portNumber(const char* text, int& out) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (!*text || *end || value < 0 || value > 65535) return false;
  out = static_cast<int>(value);
  return true;
}

// A consistent copy of a SQLite board, running or not (SQLite's backup API reads one snapshot,
// the write-ahead log's runs included).
int backup(const std::string& from, const std::string& to) {
  sqlite3* source = nullptr;
  sqlite3* copy = nullptr;
  struct stat info;
  if (stat(from.c_str(), &info) != 0) return refuse("there is no database " + from);
  if (stat(to.c_str(), &info) == 0) return refuse(to + " is there already; give a new file");
  // The copy holds every token's hash: only the board's own user reads it.
  int made = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (made < 0) return refuse("cannot make " + to + " (" + strerror(errno) + ")");
  close(made);
  int code = sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READWRITE, nullptr);
  if (code == SQLITE_OK) code = sqlite3_open_v2(to.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (code == SQLITE_OK) {
    sqlite3_busy_timeout(source, BoardSqliteBusyMs);
    sqlite3_backup* step = sqlite3_backup_init(copy, "main", source, "main");
    if (!step) {
      code = sqlite3_errcode(copy);
    } else {
      do code = sqlite3_backup_step(step, -1);
      while (code == SQLITE_BUSY || code == SQLITE_LOCKED);
      sqlite3_backup_finish(step);
      code = code == SQLITE_DONE ? SQLITE_OK : code;
    }
  }
  std::string why = code == SQLITE_OK ? "" : sqlite3_errstr(code);
  sqlite3_close(copy);
  sqlite3_close(source);
  if (code != SQLITE_OK) {
    remove(to.c_str());
    return refuse("the backup failed: " + why);
  }
  printf("quillbrine-board: %s copied to %s\n", from.c_str(), to.c_str());
  return 0;
}

// A main file without the runs beside a write-ahead log with data is a file copied from a
// running board without its log: starting on it would make an empty board silently.
bool copiedWithoutItsLog(const std::string& path) {
  struct stat info;
  if (stat((path + "-wal").c_str(), &info) != 0 || info.st_size == 0) return false;
  sqlite3* db = nullptr;
  bool runs = false;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE name = 'runs'", -1, &stmt,
                           nullptr) == SQLITE_OK)
      runs = sqlite3_step(stmt) == SQLITE_ROW;
    else
      runs = true;  // unreadable: the store's own check says why
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return !runs;
}

// ADDR:PORT, the address numeric (IPv6 in brackets) or localhost.
bool hostAndPort(const std::string& text, std::string& host, int& port) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos || !portNumber(text.c_str() + colon + 1, port))
    return false;
  host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "localhost") host = "127.0.0.1";  // the address is numeric otherwise
  return true;
}

// A path as it is from here, whatever folder a verification later runs in.
bool madeAbsolute(std::string& path, const char* option, std::string& fault) {
  if (path.empty() || path[0] == '/') return true;
  char* here = getcwd(nullptr, 0);
  if (!here) {
    fault = std::string(option) + " " + path + " is relative and this folder has no name; give a "
            "path from /";
    return false;
  }
  path = std::string(here) + "/" + path;
  free(here);
  return true;
}

bool isFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A keeper's command (keeper.h) on the database, beside any boards serving it.
int keep(const BoardConfig& c) {
  std::string target, fault;
  const StoreOps* ops = storeFor(c.database, target);
  if (!ops) return refuse("--database wants sqlite:PATH or postgresql://..., not " + c.database);
  struct stat info;
  if (ops == &SqliteStore && stat(target.c_str(), &info) != 0)
    return refuse("there is no database " + target);
  Store* store = ops->open(target, fault);
  if (!store) {
    for (char& ch : fault)
      if (ch == '\n') ch = ' ';
    return refuse("the database " + (ops == &SqliteStore ? target : "on PostgreSQL") + " " + fault);
  }
  int status = keeperRun(c, ops, store);
  ops->close(store);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  BoardConfig& c = board.config;
  std::string fault;
  if (!configParse(argc, argv, c, fault)) return refuse(fault);
  if (c.showHelp) {
    fputs(configHelp().c_str(), stdout);
    return 0;
  }
  if (c.showMarkdown) {
    fputs(configMarkdown().c_str(), stdout);
    return 0;
  }
  if (c.showVersion) {
    printf("quillbrine-board %s\n", gameVersion());
    return 0;
  }
  if (keeperAsked(c)) return keep(c);
  std::string host, metricsHost;
  int port = 0, metricsPort = -1;
  if (!hostAndPort(c.listen, host, port))
    return refuse("--listen wants ADDR:PORT, not " + c.listen);
  if (!c.metricsListen.empty() && !hostAndPort(c.metricsListen, metricsHost, metricsPort))
    return refuse("--metrics-listen wants ADDR:PORT, not " + c.metricsListen);
  if (!c.web.empty() && !isFolder(c.web)) return refuse("--web " + c.web + " is not a folder");
  if (!madeAbsolute(c.scratch, "--scratch", fault)) return refuse(fault);
  for (std::string& verifier : c.verifiers) {
    if (!madeAbsolute(verifier, "--verifier", fault)) return refuse(fault);
    struct stat runner;
    if (stat(verifier.c_str(), &runner) != 0 || !S_ISREG(runner.st_mode) ||
        access(verifier.c_str(), X_OK) != 0)
      return refuse("the headless runner " + verifier + " cannot be run");
  }
  // Each runner says which release's rules it plays; an upload goes to its rules' runner.
  if (!verifySetRunners(c.verifiers, fault)) return refuse(fault);
  if (!isFolder(c.scratch)) return refuse("--scratch " + c.scratch + " is not a folder");

  std::string target;
  board.ops = storeFor(c.database, target);
  if (!board.ops) return refuse("--database wants sqlite:PATH or postgresql://..., not " + c.database);
  if (board.ops == &SqliteStore && !madeAbsolute(target, "--database", fault)) return refuse(fault);
  if (!c.backup.empty()) {
    if (board.ops != &SqliteStore) return refuse("--backup copies a SQLite board; on PostgreSQL use pg_dump");
    return backup(target, c.backup);
  }
  if (board.ops == &SqliteStore && copiedWithoutItsLog(target))
    return refuse("the database " + target + " has no runs but its write-ahead log " + target +
                  "-wal holds data: it looks copied from a running board without its log "
                  "(copy a running board with --backup)");
  StoreDeadlineSeconds = c.databaseSeconds;
  board.store = board.ops->open(target, fault);
  if (!board.store) {
    for (char& ch : fault)
      if (ch == '\n') ch = ' ';
    // The PostgreSQL form may hold a password: only its kind is named.
    return refuse("the database " + (board.ops == &SqliteStore ? target : "on PostgreSQL") + " " +
                  fault);
  }
  if (!makeScratchRoot(c.scratch, board.scratchRoot, fault)) return refuse(fault);
  board.limits = {c.verifyCpuSeconds, c.verifyWallSeconds, c.verifyMemoryMiB};
  guardSetup(c, board.ops, board.store);

  // SIGTERM and SIGINT stop the server, SIGHUP reopens the access log (after logrotate moved
  // it): the main thread waits for them while the server's own threads answer; a closed client
  // is no signal.
  signal(SIGPIPE, SIG_IGN);
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGTERM);
  sigaddset(&stopping, SIGINT);
  sigaddset(&stopping, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

  HttpSettings settings;
  settings.host = host;
  settings.port = port;
  // Every upload the guard lets into a worker or the queue holds an upload thread meanwhile.
  settings.uploadThreads = c.workers + c.queue;
  settings.trustedProxies = c.trustProxies;
  settings.bodyMemoryMost = static_cast<size_t>(c.bodyMemoryMiB) << 20;
  settings.answerMemoryMost = static_cast<size_t>(c.answerMemoryMiB) << 20;
  settings.accessLog = c.accessLog;
  settings.metricsHost = metricsHost;
  settings.metricsPort = metricsPort;
  settings.metrics = boardMetricsListener;
  settings.error = boardError;
  settings.decorate = boardHeaders;
  int bound = 0;
  databaseWatchStart();
  pageCacheStart();
  if (!httpStart(settings, boardRoutes(), bound, fault)) {
    pageCacheStop();
    databaseWatchStop();
    removeScratchRoot(board.scratchRoot);
    return refuse("cannot listen on " + c.listen + ": " + fault);
  }
  std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  printf("quillbrine-board: listening on http://%s:%d/ (%s, %d workers)\n", shown.c_str(), bound,
         board.ops->kind, c.workers);
  if (httpMetricsPort() >= 0) {
    std::string where = metricsHost.find(':') != std::string::npos ? "[" + metricsHost + "]"
                                                                    : metricsHost;
    printf("quillbrine-board: metrics on http://%s:%d/metrics\n", where.c_str(),
           httpMetricsPort());
  }
  fflush(stdout);
  int signal = 0;
  while (sigwait(&stopping, &signal) == 0 && signal == SIGHUP) {
    if (!httpReopenAccessLog(fault)) logLine(fault);
  }
  logLine(std::string("stopping on ") + strsignal(signal));
  guardStop();
  verifyStopAll();
  // The background threads may each be waiting on a database that does not answer (for its
  // deadline at most): they stop beside the server's own, so the whole stop stays within 10 s.
  std::thread cacheStopped(pageCacheStop), watchStopped(databaseWatchStop);
  httpStop();
  cacheStopped.join();
  watchStopped.join();
  board.ops->close(board.store);
  removeScratchRoot(board.scratchRoot);
  return 0;
}
