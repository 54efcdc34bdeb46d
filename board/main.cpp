// main.cpp: quillbrine-board's entry: reads the options, opens the store, listens.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <thread>

#include "game/version.h"
#include "guard.h"
#include "http.h"
#include "routes.h"

namespace {

const char* const Usage =
    "Usage: quillbrine-board [options]\n"
    "Ranks daily voyages by playing their replays again.\n"
    "  --listen ADDR:PORT     where to listen (default 127.0.0.1:8080; port 0 picks one)\n"
    "  --database sqlite:PATH | postgresql://...\n"
    "                         where runs are kept (default sqlite:board.sqlite)\n"
    "  --web DIR              the browser build, served under /play/ (default: the build's own)\n"
    "  --workers N            verifications at once (default: the number of cores)\n"
    "  --queue N              uploads that may wait for a worker (default: twice the workers)\n"
    "  --uploads-per-minute N uploads one address may send a minute (default 12)\n"
    "  --upload-burst N       uploads one address may send at once after a rest (default 6)\n"
    "  --metrics-listen ADDR:PORT\n"
    "                         also answer GET /metrics there (to any peer: a private address)\n"
    "  --trust-proxy CIDR[,CIDR...]\n"
    "                         proxies whose X-Forwarded-For names the client (default none)\n"
    "  --access-log FILE|-    one line per request, to FILE or stdout (default none)\n"
    "  --backup FILE          write a consistent copy of the SQLite --database to FILE and stop\n"
    "  --version              print the version and stop\n"
    "  --help                 print this and stop\n"
    "Test and operator options: --verifier PATH (the headless runner), --today YYYY-MM-DD,\n"
    "  --scratch DIR, --verify-cpu S (90), --verify-wall S (120), --verify-memory MiB (1024; 0 none)\n"
    "Fixed limits: a request's head within 10 s and at most 16 KiB, its body within 10 s and at\n"
    "  most 1 MiB (413 before reading past it), idle connections closed after 5 s, 32 connections\n"
    "  per address and 4000 in all, a listen backlog of 4096.\n";

int refuse(const std::string& line) {
  fprintf(stderr, "quillbrine-board: %s\n", line.c_str());
  return 2;
}

bool number(const char* text, int low, int high, int& out) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (!*text || *end || value < low || value > high) return false;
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
  int code = sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READWRITE, nullptr);
  if (code == SQLITE_OK) code = sqlite3_open_v2(to.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (code == SQLITE_OK) {
    sqlite3_busy_timeout(source, 10000);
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
  if (colon == std::string::npos || !number(text.c_str() + colon + 1, 0, 65535, port))
    return false;
  host = text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "localhost") host = "127.0.0.1";  // the address is numeric otherwise
  return true;
}

bool isFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
  BoardConfig& c = board.config;
  std::string backupTo;
  c.verifier = QB_BOARD_HEADLESS;
  if (isFolder(QB_BOARD_WEB)) c.web = QB_BOARD_WEB;
#ifdef __SANITIZE_ADDRESS__
  c.verifyMemoryMiB = 0;  // a sanitized runner reserves terabytes of address space
#endif
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--help") {
      fputs(Usage, stdout);
      return 0;
    }
    if (arg == "--version") {
      printf("quillbrine-board %s\n", gameVersion());
      return 0;
    }
    static const char* const withValues[] = {
        "--listen", "--database", "--web", "--verifier", "--today", "--scratch", "--workers",
        "--queue", "--uploads-per-minute", "--upload-burst", "--verify-cpu", "--verify-wall",
        "--verify-memory", "--trust-proxy", "--access-log", "--backup", "--metrics-listen"};
    bool known = false;
    for (const char* name : withValues) known = known || arg == name;
    if (!known) return refuse("unknown option " + arg + " (see --help)");
    if (i + 1 >= argc) return refuse(arg + " needs a value (see --help)");
    const char* value = argv[++i];
    bool ok = true;
    if (arg == "--listen") c.listen = value;
    else if (arg == "--database") c.database = value;
    else if (arg == "--web") c.web = value;
    else if (arg == "--verifier") c.verifier = value;
    else if (arg == "--today") c.today = value;
    else if (arg == "--scratch") c.scratch = value;
    else if (arg == "--workers") ok = number(value, 1, 256, c.workers);
    else if (arg == "--queue") ok = number(value, 0, 10000, c.queue);
    else if (arg == "--uploads-per-minute") ok = number(value, 0, 1000000, c.uploadsPerMinute);
    else if (arg == "--upload-burst") ok = number(value, 1, 1000000, c.uploadBurst);
    else if (arg == "--verify-cpu") ok = number(value, 1, 86400, c.verifyCpuSeconds);
    else if (arg == "--verify-wall") ok = number(value, 1, 86400, c.verifyWallSeconds);
    else if (arg == "--verify-memory") ok = number(value, 0, 1 << 20, c.verifyMemoryMiB);
    else if (arg == "--trust-proxy") ok = httpCidrsValid(value, c.trustProxies);
    else if (arg == "--access-log") c.accessLog = value;
    else if (arg == "--backup") backupTo = value;
    else if (arg == "--metrics-listen") c.metricsListen = value;
    if (!ok) return refuse("bad value for " + arg + ": " + value);
  }
  if (c.workers == 0) c.workers = std::max(1u, std::thread::hardware_concurrency());
  if (c.queue < 0) c.queue = 2 * c.workers;
  std::string host, metricsHost;
  int port = 0, metricsPort = -1;
  if (!hostAndPort(c.listen, host, port))
    return refuse("--listen wants ADDR:PORT, not " + c.listen);
  if (!c.metricsListen.empty() && !hostAndPort(c.metricsListen, metricsHost, metricsPort))
    return refuse("--metrics-listen wants ADDR:PORT, not " + c.metricsListen);
  if (!c.today.empty() && (c.today.size() != 10 || c.today[4] != '-' || c.today[7] != '-'))
    return refuse("--today wants YYYY-MM-DD, not " + c.today);
  if (!c.web.empty() && !isFolder(c.web)) return refuse("--web " + c.web + " is not a folder");
  if (access(c.verifier.c_str(), X_OK) != 0)
    return refuse("the headless runner " + c.verifier + " cannot be run");

  std::string target;
  board.ops = storeFor(c.database, target);
  if (!board.ops) return refuse("--database wants sqlite:PATH or postgresql://..., not " + c.database);
  if (!backupTo.empty()) {
    if (board.ops != &SqliteStore) return refuse("--backup copies a SQLite board; on PostgreSQL use pg_dump");
    return backup(target, backupTo);
  }
  if (board.ops == &SqliteStore && copiedWithoutItsLog(target))
    return refuse("the database " + target + " has no runs but its write-ahead log " + target +
                  "-wal holds data: it looks copied from a running board without its log "
                  "(copy a running board with --backup)");
  std::string fault;
  board.store = board.ops->open(target, fault);
  if (!board.store) {
    for (char& ch : fault)
      if (ch == '\n') ch = ' ';
    // The PostgreSQL form may hold a password: only its kind is named.
    return refuse("the database " + (board.ops == &SqliteStore ? target : "on PostgreSQL") + " " +
                  fault);
  }
  std::string parent = c.scratch;
  if (parent.empty()) parent = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
  if (!makeScratchRoot(parent, board.scratchRoot, fault)) return refuse(fault);
  board.limits = {c.verifyCpuSeconds, c.verifyWallSeconds, c.verifyMemoryMiB};
  guardSetup(c.uploadsPerMinute, c.uploadBurst, c.workers, c.queue);

  // SIGTERM, SIGINT and SIGHUP stop the server: the main thread waits for them while the
  // server's own threads answer; a closed client is no signal.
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
  // Every worker and queued upload holds an upload thread while it waits or plays.
  settings.uploadThreads = c.workers + c.queue;
  settings.trustedProxies = c.trustProxies;
  settings.accessLog = c.accessLog;
  settings.metricsHost = metricsHost;
  settings.metricsPort = metricsPort;
  settings.metrics = boardMetrics;
  settings.error = boardError;
  settings.decorate = boardHeaders;
  int bound = 0;
  if (!httpStart(settings, boardRoutes(), bound, fault)) {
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
  sigwait(&stopping, &signal);
  logLine(std::string("stopping on ") + strsignal(signal));
  verifyStopAll();
  httpStop();
  board.ops->close(board.store);
  removeScratchRoot(board.scratchRoot);
  return 0;
}
