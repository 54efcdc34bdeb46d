// db_health.cpp: a background thread asks the database for a run by key every
// BoardHealthPingMs and counts its runs now and then; a database that has not answered for
// BoardHealthStaleMs is away. Each ask is bounded by the store's own deadline.
#include "db_health.h"

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "http.h"
#include "routes.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Health {
  std::mutex mutex;  // everything below
  std::condition_variable wake;
  std::condition_variable pinged;  // an ask ended
  bool stopping = false;
  bool asking = false;          // an ask is under way, since askedAt
  bool askNow = false;          // a request wants one at once
  Clock::time_point askedAt;
  uint64_t asks = 0;            // ended so far
  std::thread thread;
  Clock::time_point answered;  // the last answer
  bool away = false;           // as last logged
  int64_t runs = -1;
  Clock::time_point counted;
} health;

void watch() {
  std::unique_lock<std::mutex> lock(health.mutex);
  while (!health.stopping) {
    bool count = health.runs < 0 ||
                 Clock::now() - health.counted >= std::chrono::seconds(BoardRunsCountSeconds);
    health.asking = true;
    health.askNow = false;
    health.askedAt = Clock::now();
    lock.unlock();
    RunRecord run;
    std::string fault;
    StoreResult r = board.ops->run(board.store, 0, run, fault);
    bool answers = r == StoreResult::Ok || r == StoreResult::NotFound;
    int64_t runs = -1;
    if (answers && count && board.ops->runsStored(board.store, runs, fault) != StoreResult::Ok)
      runs = -1;
    lock.lock();
    Clock::time_point now = Clock::now();
    health.asking = false;
    health.asks++;
    health.pinged.notify_all();
    if (answers) health.answered = now;
    if (runs >= 0) {
      health.runs = runs;
      health.counted = now;
    }
    if (answers && health.away) {
      health.away = false;
      logLine("the database answers again");
    } else if (!answers && !health.away) {
      health.away = true;
      logLine("the database does not answer: " + fault);
    }
    health.wake.wait_for(lock, std::chrono::milliseconds(BoardHealthPingMs),
                         [] { return health.stopping || health.askNow; });
  }
}

}  // namespace

DatabaseState databaseState(int waitMs) {
  if (!board.ops->whole(board.store)) return DatabaseState::Damaged;
  if (board.ops->checking) {
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(waitMs);
    while (board.ops->checking(board.store)) {
      if (Clock::now() >= until) return DatabaseState::Checking;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!board.ops->whole(board.store)) return DatabaseState::Damaged;
  }
  std::unique_lock<std::mutex> lock(health.mutex);
  auto away = [] {
    return Clock::now() - health.answered > std::chrono::milliseconds(BoardHealthStaleMs);
  };
  if (!away()) return DatabaseState::Answers;
  // A database that was away may be back (restarted): asked again at once, and waited for,
  // unless an ask is already hanging on it (then it is still away).
  if (waitMs <= 0 || (health.asking && Clock::now() - health.askedAt >
                                            std::chrono::milliseconds(BoardAskHangingMs)))
    return DatabaseState::Away;
  // The ask under way may have begun before the database came back: the next one counts.
  const uint64_t wanted = health.asks + (health.asking ? 2 : 1);
  health.askNow = true;
  health.wake.notify_all();
  health.pinged.wait_for(lock, std::chrono::milliseconds(waitMs),
                         [wanted] { return health.stopping || health.asks >= wanted; });
  return away() ? DatabaseState::Away : DatabaseState::Answers;
}

int64_t databaseRunsStored() {
  std::lock_guard<std::mutex> lock(health.mutex);
  return health.runs;
}

void databaseRunAdded() {
  std::lock_guard<std::mutex> lock(health.mutex);
  if (health.runs >= 0) health.runs++;
}

void databaseWatchStart() {
  std::lock_guard<std::mutex> lock(health.mutex);
  health.stopping = false;
  health.answered = Clock::now();
  // The thread takes no signal: the server's stop signals go to the thread that waits for them.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  health.thread = std::thread(watch);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void databaseWatchStop() {
  {
    std::lock_guard<std::mutex> lock(health.mutex);
    health.stopping = true;
    health.wake.notify_all();
  }
  if (health.thread.joinable()) health.thread.join();
}
