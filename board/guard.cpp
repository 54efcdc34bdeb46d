// guard.cpp: every rule that refuses an upload, in the order they are asked (cheapest first),
// the token buckets of the rate, the forgers' waits, the counted gate of the verifications, and
// the other sites whose pages may use the API (CORS); and the one rule that refuses a read: an
// address's bucket of dear reads.
#include "guard.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db_health.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Bucket {
  double tokens;
  Clock::time_point last;
};

struct Guard {
  std::mutex mutex;
  std::condition_variable freed;
  double perSecond = 0.2;
  double burst = 6;
  int workers = 1, places = 3;  // places: the workers and the queue
  int inHand = 0;               // uploads holding a place, queued or played
  int running = 0;              // of those, the ones holding a worker
  bool stopping = false;
  const StoreOps* ops = nullptr;
  Store* store = nullptr;
  std::unordered_map<std::string, Bucket> buckets;
  std::unordered_map<std::string, Clock::time_point> heldBack;  // until when
  std::unordered_set<std::string> uploading;  // client keys with an upload in hand
  // Files refused after their play, by SHA-256: the answer they had and until when it is kept.
  struct Refusal {
    Clock::time_point until;
    int status;
    std::string sentence;
  };
  std::unordered_map<std::string, Refusal> refusedFiles;
  std::vector<std::string> allowOrigins;  // as config.h keeps them; set once before listening
} guard;

// What an allowed site's page may send, and how long a browser may keep that answer (most
// browsers keep it two hours at most).
constexpr const char* SiteMethods = "GET, POST";
constexpr const char* SiteHeaders = "Authorization, Content-Type";
constexpr int SitePreflightSeconds = 7200;

// Dear reads (a list of every day, a page not kept yet) by address: their own buckets and lock,
// so a flood of reads never waits on the uploads' lock.
struct DearReads {
  std::mutex mutex;
  double perSecond = 20;
  std::unordered_map<std::string, Bucket> buckets;
} dearReads;

GuardAnswer refused(int status, const std::string& sentence, int retryAfter = 0) {
  return {status, sentence, retryAfter};
}

int secondsUp(double seconds) { return std::max(1, static_cast<int>(std::ceil(seconds))); }

// The request's Origin when it is one --allow-origin names (browsers send it in lower case),
// else "".
std::string allowedOrigin(const Request& req) {
  if (guard.allowOrigins.empty() || !req.has_header("Origin")) return "";
  std::string origin = req.get_header_value("Origin");
  for (const std::string& allowed : guard.allowOrigins)
    if (strcasecmp(allowed.c_str(), origin.c_str()) == 0) return allowed;
  return "";
}

// A browser says where a request comes from: another site's page may not upload through its
// visitors (a program sends neither header) unless --allow-origin names that site. The board's
// own site is the one the request was sent to (its Host, port included).
bool crossSite(const Request& req) {
  if (!allowedOrigin(req).empty()) return false;
  if (req.get_header_value("Sec-Fetch-Site") == "cross-site") return true;
  if (!req.has_header("Origin")) return false;
  std::string origin = req.get_header_value("Origin");
  size_t scheme = origin.find("://");
  if (scheme == std::string::npos) return true;  // "null" and the like
  std::string host = origin.substr(scheme + 3);
  std::string asked = req.get_header_value("Host");
  return host.empty() || strcasecmp(host.c_str(), asked.c_str()) != 0;
}

// A page of another site can make a browser send a form or text anywhere without asking, but
// not this type: the browser asks the board first, and the board answers no such question.
bool replayType(const Request& req) {
  std::string type = req.get_header_value("Content-Type");
  type = type.substr(0, type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  return strcasecmp(type.c_str(), "application/octet-stream") == 0;  // media types ignore case
}

// True when the address is not held back; otherwise the seconds it still waits.
bool forgerFree(const std::string& address, int& retryAfter) {
  std::lock_guard<std::mutex> lock(guard.mutex);
  auto it = guard.heldBack.find(address);
  if (it == guard.heldBack.end()) return true;
  Clock::time_point now = Clock::now();
  if (it->second <= now) {
    guard.heldBack.erase(it);
    return true;
  }
  retryAfter = secondsUp(std::chrono::duration<double>(it->second - now).count());
  return false;
}

// This server's own token bucket of the address.
bool localRate(const std::string& address, int& retryAfter) {
  std::lock_guard<std::mutex> lock(guard.mutex);
  Clock::time_point now = Clock::now();
  // Buckets full again are forgotten once there are many, so a scan of addresses costs nothing.
  if (guard.buckets.size() > BoardRateAddressesMost) {
    for (auto it = guard.buckets.begin(); it != guard.buckets.end();) {
      double rested = std::chrono::duration<double>(now - it->second.last).count();
      it = it->second.tokens + rested * guard.perSecond >= guard.burst ? guard.buckets.erase(it)
                                                                       : std::next(it);
    }
  }
  auto [it, fresh] = guard.buckets.try_emplace(address, Bucket{guard.burst, now});
  Bucket& b = it->second;
  if (!fresh) {
    double rested = std::chrono::duration<double>(now - b.last).count();
    b.tokens = std::min(guard.burst, b.tokens + rested * guard.perSecond);
    b.last = now;
  }
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return true;
  }
  retryAfter = guard.perSecond > 0 ? secondsUp((1 - b.tokens) / guard.perSecond)
                                   : BoardRateNeverSeconds;
  return false;
}

// The upload rate: in the database when every server of it shares one count, else this
// server's own; a database that does not answer leaves this server's count to judge.
bool rate(const std::string& address, int& retryAfter) {
  // This runs on a polling thread: a database known not to answer is not waited for here.
  if (guard.ops && guard.ops->takeUpload && databaseState() != DatabaseState::Away) {
    bool taken = false;
    std::string fault;
    if (guard.ops->takeUpload(guard.store, address, guard.perSecond, guard.burst, taken,
                              retryAfter, fault) == StoreResult::Ok)
      return taken;
    logLine("the shared upload rate is not counted (" + fault + "); this server counts alone");
  }
  return localRate(address, retryAfter);
}

// One upload in hand per address, so the queue is shared fairly: an address that sends long
// forgeries delays only itself.
bool takeAddressSlot(const std::string& address) {
  std::lock_guard<std::mutex> lock(guard.mutex);
  return guard.uploading.insert(address).second;
}

}  // namespace

void guardSetup(const BoardConfig& config, const StoreOps* ops, Store* store) {
  {
    std::lock_guard<std::mutex> lock(dearReads.mutex);
    dearReads.perSecond = config.pageBuildsPerSecond;
  }
  std::lock_guard<std::mutex> lock(guard.mutex);
  guard.perSecond = config.uploadsPerMinute / 60.0;
  guard.burst = config.uploadBurst;
  guard.workers = config.workers;
  guard.places = config.workers + config.queue;
  guard.ops = ops;
  guard.store = store;
  guard.allowOrigins = config.allowOrigins;
}

GuardAnswer guardUploadHead(const Request& req) {
  if (crossSite(req))
    return refused(403, "Uploads come from the board's own pages or from programs, not from "
                        "other sites.");
  if (!replayType(req))
    return refused(415, "Send the replay's bytes as 'Content-Type: application/octet-stream'.");
  // Held names are to be checked here, before the address's rate is spent on them.
  int retryAfter = 0;
  if (!forgerFree(req.clientKey, retryAfter))
    return refused(429, "This address's last replay was refused once played; wait and send "
                        "again.", retryAfter);
  // Every upload that gets this far counts against the rate, refused ones too.
  if (!rate(req.clientKey, retryAfter))
    return refused(429, "Too many uploads from this address; wait and send again.", retryAfter);
  if (!takeAddressSlot(req.clientKey))
    return refused(429, "An upload from this address is being checked; send the next when it "
                        "is answered.", BoardInHandRetrySeconds);
  return {};
}

GuardAnswer guardPreflight(const Request& req) {
  if (allowedOrigin(req).empty())
    return refused(403, "This board answers only its own pages and the sites it allows "
                        "(--allow-origin); this page's site is not one of them.");
  std::string method = req.get_header_value("Access-Control-Request-Method");
  if (method != "GET" && method != "POST")
    return refused(403, "Other sites' pages may only read (GET) and send uploads (POST).");
  // The headers asked for, a comma-separated list: only the two an upload needs.
  std::string asked = req.get_header_value("Access-Control-Request-Headers") + ",";
  std::string one;
  for (char ch : asked) {
    if (ch != ',') {
      if (ch != ' ' && ch != '\t') one += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      continue;
    }
    if (!one.empty() && one != "authorization" && one != "content-type")
      return refused(403, "Other sites' pages may send only the Authorization and Content-Type "
                          "headers.");
    one.clear();
  }
  return {};
}

void guardSiteHeaders(const Request& req, Response& res) {
  if (guard.allowOrigins.empty() || req.path.rfind("/api/", 0) != 0) return;
  // The answer differs by Origin, so a cache between must keep one per Origin.
  res.set_header("Vary", "Origin");
  std::string origin = allowedOrigin(req);
  if (origin.empty()) return;
  // No Access-Control-Allow-Credentials: the page sends its token in Authorization, and the
  // board keeps nothing in cookies that another site's page should carry.
  res.set_header("Access-Control-Allow-Origin", origin);
  res.set_header("Access-Control-Expose-Headers", "Retry-After");
  if (req.method == "OPTIONS" && res.status == 204) {
    res.set_header("Access-Control-Allow-Methods", SiteMethods);
    res.set_header("Access-Control-Allow-Headers", SiteHeaders);
    res.set_header("Access-Control-Max-Age", std::to_string(SitePreflightSeconds));
  }
}

void guardUploadEnded(const std::string& clientKey) {
  std::lock_guard<std::mutex> lock(guard.mutex);
  guard.uploading.erase(clientKey);
}

GuardAnswer guardBusy() {
  return refused(503, "Every worker is busy; send it again shortly.", BoardBusyRetrySeconds);
}

GuardAnswer guardQueueTake() {
  std::lock_guard<std::mutex> lock(guard.mutex);
  if (guard.stopping || guard.inHand >= guard.places) return guardBusy();
  guard.inHand++;
  return {};
}

// A place is free again once its handler has returned, before its answer is sent, so a client
// that sends again on reading its answer is not told every worker is busy.
void guardQueueLeft() {
  std::lock_guard<std::mutex> lock(guard.mutex);
  guard.inHand--;
}

void guardEnter() {
  std::unique_lock<std::mutex> lock(guard.mutex);
  guard.freed.wait(lock, [] { return guard.running < guard.workers; });
  guard.running++;
}

void guardLeave() {
  std::lock_guard<std::mutex> lock(guard.mutex);
  guard.running--;
  guard.freed.notify_one();
}

// Whoever sends files that are played and refused (forged, unfinished, of another day) cannot
// keep the workers from honest players: each waits many times its play's seconds, and the same
// file sent again is answered from memory.
void guardRefusedAfterPlay(const std::string& clientKey, double playedSeconds,
                           const std::string& digest, const GuardAnswer& answer) {
  const int seconds =
      std::max(BoardForgedWaitLeast, static_cast<int>(playedSeconds * BoardForgedWaitTimes));
  std::lock_guard<std::mutex> lock(guard.mutex);
  Clock::time_point now = Clock::now();
  if (guard.heldBack.size() > BoardRateAddressesMost) {
    for (auto it = guard.heldBack.begin(); it != guard.heldBack.end();)
      it = it->second <= now ? guard.heldBack.erase(it) : std::next(it);
  }
  Clock::time_point until = now + std::chrono::seconds(seconds);
  auto [it, fresh] = guard.heldBack.try_emplace(clientKey, until);
  if (!fresh && it->second < until) it->second = until;
  if (guard.refusedFiles.size() >= BoardRefusedFilesMost) {
    for (auto f = guard.refusedFiles.begin(); f != guard.refusedFiles.end();)
      f = f->second.until <= now ? guard.refusedFiles.erase(f) : std::next(f);
    // Still full of live ones: the oldest half is not worth finding, all are forgotten.
    if (guard.refusedFiles.size() >= BoardRefusedFilesMost) guard.refusedFiles.clear();
  }
  guard.refusedFiles[digest] = {now + std::chrono::seconds(BoardRefusedFileSeconds), answer.status,
                                answer.sentence};
}

bool guardRefusedBefore(const std::string& digest, GuardAnswer& answer) {
  std::lock_guard<std::mutex> lock(guard.mutex);
  auto it = guard.refusedFiles.find(digest);
  if (it == guard.refusedFiles.end()) return false;
  if (it->second.until <= Clock::now()) {
    guard.refusedFiles.erase(it);
    return false;
  }
  answer = {it->second.status, it->second.sentence, 0};
  return true;
}

void guardStop() {
  std::lock_guard<std::mutex> lock(guard.mutex);
  guard.stopping = true;
}

GuardAnswer guardDearRead(const std::string& clientKey) {
  std::lock_guard<std::mutex> lock(dearReads.mutex);
  const double rate = dearReads.perSecond, burst = BoardPageBuildBurst;
  if (rate <= 0) return {};
  Clock::time_point now = Clock::now();
  auto refill = [&](Bucket& b) {
    double rested = std::chrono::duration<double>(now - b.last).count();
    b.tokens = std::min(burst, b.tokens + rested * rate);
    b.last = now;
  };
  if (dearReads.buckets.size() > BoardRateAddressesMost) {
    for (auto it = dearReads.buckets.begin(); it != dearReads.buckets.end();) {
      refill(it->second);
      it = it->second.tokens >= burst ? dearReads.buckets.erase(it) : std::next(it);
    }
  }
  auto [it, fresh] = dearReads.buckets.try_emplace(clientKey, Bucket{burst, now});
  if (!fresh) refill(it->second);
  if (it->second.tokens >= 1) {
    it->second.tokens -= 1;
    return {};
  }
  return refused(429, "Too many reads of lists and new pages from this address; wait and ask "
                      "again.", secondsUp((1 - it->second.tokens) / rate));
}
