// page_cache.cpp: the pages kept in memory, the reader threads' builds of those not kept yet,
// and the background thread that rebuilds the kept ones once the database has changed.
#include "page_cache.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "db_health.h"
#include "guard.h"
#include "routes.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Page {
  uint64_t id = 0;     // a page forgotten and asked again is another: an old build is not kept
  PageBuild build = nullptr;
  std::shared_ptr<const Response> answer;  // null until first built
  bool building = false;
  std::string stamp;   // the database's stamp its answer was built at
  Clock::time_point asked;
  size_t bytes = 0;
};

struct PageCache {
  std::mutex mutex;  // everything below
  std::condition_variable built;  // a build ended
  std::condition_variable wake;   // the background thread's sleep
  std::unordered_map<std::string, Page> pages;
  size_t bytes = 0;
  uint64_t nextId = 1;
  std::string stamp;  // the database's stamp the background thread read last
  bool stopping = false;
  std::thread thread;
  std::atomic<uint64_t> round{0};
} cache;

// Forgets the least recently asked built pages, but keep, until the bytes kept fit.
void fitBytes(const std::string& keep) {
  while (cache.bytes > BoardPageBytesMost) {
    auto oldest = cache.pages.end();
    for (auto it = cache.pages.begin(); it != cache.pages.end(); ++it)
      if (it->first != keep && !it->second.building && it->second.answer &&
          (oldest == cache.pages.end() || it->second.asked < oldest->second.asked))
        oldest = it;
    if (oldest == cache.pages.end()) return;
    cache.bytes -= oldest->second.bytes;
    cache.pages.erase(oldest);
  }
}

// A build of page id ended (under the lock): its answer is kept unless it is a 5xx (a page
// kept before stays as it was) or the page was forgotten meanwhile.
void keepBuilt(const std::string& key, uint64_t id, const std::string& stamp,
               const std::shared_ptr<const Response>& made) {
  auto it = cache.pages.find(key);
  if (it == cache.pages.end() || it->second.id != id) return;
  Page& page = it->second;
  page.building = false;
  if (made->status >= 500) {
    if (!page.answer) cache.pages.erase(it);
    return;
  }
  cache.bytes -= page.bytes;
  page.answer = made;
  page.stamp = stamp;
  page.bytes = made->body.size() + key.size() + 64;
  cache.bytes += page.bytes;
  fitBytes(key);
}

void awayAnswer(const Request& req, Response& res) {
  boardError(req, res, 503, "The board's database does not answer; try again shortly.",
             BoardBusyRetrySeconds);
}

// On a reader thread: the page under key, built here unless another thread is building it.
void buildFor(const Request& req, const std::string& key, PageBuild build, Response& out) {
  std::unique_lock<std::mutex> lock(cache.mutex);
  for (;;) {
    auto it = cache.pages.find(key);
    if (it == cache.pages.end()) break;
    if (it->second.answer) {
      it->second.asked = Clock::now();
      std::shared_ptr<const Response> answer = it->second.answer;
      lock.unlock();
      out = *answer;
      return;
    }
    cache.built.wait(lock);  // another reader builds it
  }
  // A database known not to answer is not asked for every reader: each would hold a reader
  // thread until the deadline while the others queue behind it. (One back again answers the
  // health watch's next ask, which this asks for and waits for a moment.)
  lock.unlock();
  if (databaseState(BoardAwayWaitMs) == DatabaseState::Away) return awayAnswer(req, out);
  lock.lock();
  if (cache.pages.count(key)) {  // asked meanwhile: built or being built by another
    lock.unlock();
    return buildFor(req, key, build, out);
  }
  Page& page = cache.pages[key];
  page.id = cache.nextId++;
  page.build = build;
  page.building = true;
  page.asked = Clock::now();
  const uint64_t id = page.id;
  const std::string stamp = cache.stamp;
  lock.unlock();
  auto made = std::make_shared<Response>();
  build(key, *made);
  lock.lock();
  keepBuilt(key, id, stamp, made);
  cache.built.notify_all();
  lock.unlock();
  out = *made;
}

// The background thread: every BoardPageRefreshMs it asks the database whether anything was
// written; after a write every kept page is rebuilt (readers get the old one meanwhile), and
// pages nobody asked for a while are forgotten. A database that does not answer leaves the
// pages as they are.
void refresh() {
  std::unique_lock<std::mutex> lock(cache.mutex);
  while (!cache.stopping) {
    cache.wake.wait_for(lock, std::chrono::milliseconds(BoardPageRefreshMs));
    if (cache.stopping) break;
    lock.unlock();
    std::string stamp, fault;
    bool known = true;
    if (board.ops->changes) {
      known = board.ops->changes(board.store, stamp, fault) == StoreResult::Ok;
    } else {
      stamp = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                 Clock::now().time_since_epoch()).count());
    }
    // A day's page says whether its runs are sealed: it changes with the date too.
    stamp += " " + boardToday();
    lock.lock();
    if (!known) continue;
    cache.stamp = stamp;
    Clock::time_point now = Clock::now();
    std::vector<std::pair<std::string, uint64_t>> stale;
    for (auto it = cache.pages.begin(); it != cache.pages.end();) {
      Page& page = it->second;
      if (!page.building && now - page.asked > std::chrono::seconds(BoardPageKeepSeconds)) {
        cache.bytes -= page.bytes;
        it = cache.pages.erase(it);
        continue;
      }
      if (!page.building && page.answer && page.stamp != stamp) {
        page.building = true;
        stale.emplace_back(it->first, page.id);
      }
      ++it;
    }
    if (stale.empty()) continue;
    cache.round++;
    for (const auto& [key, id] : stale) {
      auto it = cache.pages.find(key);
      if (it == cache.pages.end() || it->second.id != id) continue;
      PageBuild build = it->second.build;
      if (cache.stopping) {
        it->second.building = false;
        continue;
      }
      lock.unlock();
      auto made = std::make_shared<Response>();
      build(key, *made);
      lock.lock();
      keepBuilt(key, id, stamp, made);
    }
  }
}

}  // namespace

void pageAnswer(const Request& req, Response& res, const std::string& key, PageBuild build,
                PageCost cost) {
  std::shared_ptr<const Response> answer;
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.pages.find(key);
    if (it != cache.pages.end() && it->second.answer) {
      it->second.asked = Clock::now();
      answer = it->second.answer;
    }
  }
  if (cost == PageCost::Dear || (cost == PageCost::Build && !answer)) {
    GuardAnswer refused = guardDearRead(req.clientKey);
    if (refused.status)
      return boardError(req, res, refused.status, refused.sentence, refused.retryAfter);
  }
  if (answer) {
    res = *answer;
    return;
  }
  Request asked;  // what the error form reads: the path, for the policy's headers
  asked.path = req.path;
  asked.method = req.method;
  res.later = [asked, key, build](Response& out) { buildFor(asked, key, build, out); };
}

void pageForget(const std::string& prefix) {
  std::lock_guard<std::mutex> lock(cache.mutex);
  for (auto it = cache.pages.begin(); it != cache.pages.end();) {
    if (it->first.compare(0, prefix.size(), prefix) == 0) {
      cache.bytes -= it->second.bytes;
      it = cache.pages.erase(it);
    } else {
      ++it;
    }
  }
  cache.round++;
}

uint64_t pageRound() { return cache.round; }

void pageCacheStart() {
  std::lock_guard<std::mutex> lock(cache.mutex);
  cache.stopping = false;
  // The thread takes no signal: the server's stop signals go to the thread that waits for them.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  cache.thread = std::thread(refresh);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void pageCacheStop() {
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.stopping = true;
    cache.wake.notify_all();
  }
  if (cache.thread.joinable()) cache.thread.join();
}
