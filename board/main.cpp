// main.cpp: quillbrine-board's entry: reads the options, opens the store, listens.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "game/version.h"
#include "guard.h"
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
    "  --version              print the version and stop\n"
    "  --help                 print this and stop\n"
    "Test and operator options: --verifier PATH (the headless runner), --today YYYY-MM-DD,\n"
    "  --scratch DIR, --verify-cpu S (90), --verify-wall S (120), --verify-memory MiB (1024; 0 none)\n";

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

bool isFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
  BoardConfig& c = board.config;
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
        "--verify-memory"};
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
    if (!ok) return refuse("bad value for " + arg + ": " + value);
  }
  if (c.workers == 0) c.workers = std::max(1u, std::thread::hardware_concurrency());
  if (c.queue < 0) c.queue = 2 * c.workers;
  size_t colon = c.listen.rfind(':');
  int port = 0;
  if (colon == std::string::npos || !number(c.listen.c_str() + colon + 1, 0, 65535, port))
    return refuse("--listen wants ADDR:PORT, not " + c.listen);
  std::string host = c.listen.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (!c.today.empty() && (c.today.size() != 10 || c.today[4] != '-' || c.today[7] != '-'))
    return refuse("--today wants YYYY-MM-DD, not " + c.today);
  if (!c.web.empty() && !isFolder(c.web)) return refuse("--web " + c.web + " is not a folder");
  if (access(c.verifier.c_str(), X_OK) != 0)
    return refuse("the headless runner " + c.verifier + " cannot be run");

  std::string target;
  board.ops = storeFor(c.database, target);
  if (!board.ops) return refuse("--database wants sqlite:PATH or postgresql://..., not " + c.database);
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

  // SIGTERM and SIGINT stop the server from a thread of their own; a closed client is no signal.
  signal(SIGPIPE, SIG_IGN);
  sigset_t stopping;
  sigemptyset(&stopping);
  sigaddset(&stopping, SIGTERM);
  sigaddset(&stopping, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

  httplib::Server server;
  // Serving threads: every worker and queued upload may hold one while the pages stay answered.
  size_t threads = static_cast<size_t>(c.workers + c.queue) + BoardServingThreads;
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server.set_keep_alive_max_count(BoardKeepAliveRequests);
  server.set_tcp_nodelay(true);  // headers and body go out as two writes: no waiting on Nagle
  installRoutes(server);
  int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    removeScratchRoot(board.scratchRoot);
    return refuse("cannot listen on " + c.listen);
  }
  printf("quillbrine-board: listening on http://%s:%d/ (%s, %d workers)\n", host.c_str(), bound,
         board.ops->kind, c.workers);
  fflush(stdout);
  std::thread stopper([&server, stopping] {
    int signal = 0;
    sigwait(&stopping, &signal);
    server.stop();
  });
  stopper.detach();
  bool ok = server.listen_after_bind();
  board.ops->close(board.store);
  removeScratchRoot(board.scratchRoot);
  return ok ? 0 : 1;
}
