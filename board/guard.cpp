// guard.cpp: a token bucket per address for uploads, and a counted gate for verifications.
#include "guard.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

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
  int workers = 1, queue = 2, running = 0, waiting = 0;
  std::unordered_map<std::string, Bucket> buckets;
  std::unordered_map<std::string, Clock::time_point> heldBack;  // until when
} guard;

}  // namespace

void guardSetup(int uploadsPerMinute, int uploadBurst, int workers, int queue) {
  std::lock_guard<std::mutex> lock(guard.mutex);
  guard.perSecond = uploadsPerMinute / 60.0;
  guard.burst = uploadBurst;
  guard.workers = workers;
  guard.queue = queue;
}

bool guardRate(const std::string& address, int& retryAfter) {
  std::lock_guard<std::mutex> lock(guard.mutex);
  Clock::time_point now = Clock::now();
  // Buckets full again are forgotten once there are many, so a scan of addresses costs nothing.
  if (guard.buckets.size() > 100000) {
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
  retryAfter = guard.perSecond > 0 ? static_cast<int>(std::ceil((1 - b.tokens) / guard.perSecond))
                                   : 3600;
  if (retryAfter < 1) retryAfter = 1;
  return false;
}

bool guardEnter() {
  std::unique_lock<std::mutex> lock(guard.mutex);
  if (guard.running < guard.workers) {
    guard.running++;
    return true;
  }
  if (guard.waiting >= guard.queue) return false;
  guard.waiting++;
  guard.freed.wait(lock, [] { return guard.running < guard.workers; });
  guard.waiting--;
  guard.running++;
  return true;
}

void guardLeave() {
  std::lock_guard<std::mutex> lock(guard.mutex);
  guard.running--;
  guard.freed.notify_one();
}

void guardHoldBack(const std::string& address, int seconds) {
  std::lock_guard<std::mutex> lock(guard.mutex);
  Clock::time_point now = Clock::now();
  if (guard.heldBack.size() > 100000) {
    for (auto it = guard.heldBack.begin(); it != guard.heldBack.end();)
      it = it->second <= now ? guard.heldBack.erase(it) : std::next(it);
  }
  Clock::time_point until = now + std::chrono::seconds(seconds);
  auto [it, fresh] = guard.heldBack.try_emplace(address, until);
  if (!fresh && it->second < until) it->second = until;
}

bool guardFree(const std::string& address, int& retryAfter) {
  std::lock_guard<std::mutex> lock(guard.mutex);
  auto it = guard.heldBack.find(address);
  if (it == guard.heldBack.end()) return true;
  Clock::time_point now = Clock::now();
  if (it->second <= now) {
    guard.heldBack.erase(it);
    return true;
  }
  retryAfter = static_cast<int>(std::ceil(std::chrono::duration<double>(it->second - now).count()));
  if (retryAfter < 1) retryAfter = 1;
  return false;
}
