// verify.cpp: each verification is a child process of the runner, fenced in by resource
// limits, a scratch folder of its own and a wall clock; its JSON line is all the board reads.
#include "verify.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "config.h"
#include "game/replay.h"

static std::atomic<unsigned long> verifications{0};
static std::atomic<bool> stopping{false};

static int removeOne(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

// A scratch folder is named quillbrine-board-PID-XXXXXX: one whose server is gone (killed
// with -9, or the machine stopped) is removed by the next server to start beside it.
static void removeDeadScratch(const std::string& parent) {
  DIR* dir = opendir(parent.c_str());
  if (!dir) return;
  const std::string prefix = "quillbrine-board-";
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    char* end = nullptr;
    long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    if (pid <= 0 || *end != '-' || std::strlen(end) != 7) continue;
    std::string path = parent + "/" + name;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
      continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    nftw(path.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
  }
  closedir(dir);
}

void verifyStopAll() { stopping = true; }

// The board's runners, each with the rules it plays, in the order given; set once at start.
struct Runner {
  uint32_t rules;
  std::string path;
};
static std::vector<Runner> runners;

// `path --rules` with no shell and nothing of the server's, read within a few seconds: the
// number alone on one line.
static bool askRules(const std::string& path, uint32_t& rules, std::string& fault) {
  fault = "the runner " + path + " does not say which rules it plays (--rules)";
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  std::string self = path, flag = "--rules";
  char* argv[] = {self.data(), flag.data(), nullptr};
  std::string pathVar = "PATH=/usr/bin:/bin", locale = "LC_ALL=C";
  char* envp[] = {pathVar.data(), locale.data(), nullptr};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    int nothing = open("/dev/null", O_RDWR);
    if (nothing >= 0) {
      dup2(nothing, 0);
      dup2(nothing, 2);
    }
    setpgid(0, 0);
    execve(path.c_str(), argv, envp);
    _exit(127);
  }
  close(out[1]);
  std::string text;
  if (pid > 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(BoardRulesAskSeconds);
    struct pollfd fd = {out[0], POLLIN, 0};
    while (text.size() < 64) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) == 0) break;
      char buffer[64];
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text.clear();
  }
  close(out[0]);
  if (text.empty() || text.back() != '\n') return false;
  text.pop_back();
  if (text.empty() || text.size() > 9 || text[0] == '0' ||
      text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  rules = static_cast<uint32_t>(std::stoul(text));
  return true;
}

bool verifySetRunners(const std::vector<std::string>& paths, std::string& fault) {
  runners.clear();
  for (const std::string& path : paths) {
    uint32_t rules = 0;
    if (!askRules(path, rules, fault)) return false;
    for (const Runner& other : runners)
      if (other.rules == rules) {
        fault = "the runners " + other.path + " and " + path + " both play rules " +
                std::to_string(rules) + "; give one runner for each release's rules";
        return false;
      }
    runners.push_back({rules, path});
  }
  std::sort(runners.begin(), runners.end(),
            [](const Runner& a, const Runner& b) { return a.rules < b.rules; });
  return true;
}

const std::string* verifierFor(uint32_t& rules) {
  if (runners.empty()) return nullptr;
  if (rules == 0) rules = runners.back().rules;
  for (const Runner& runner : runners)
    if (runner.rules == rules) return &runner.path;
  return nullptr;
}

std::string verifyRulesText() {
  std::string out;
  for (size_t i = 0; i < runners.size(); i++) {
    if (i) out += i + 1 == runners.size() ? " and " : ", ";
    out += std::to_string(runners[i].rules);
  }
  return out;
}

// Wall seconds of verifications, as a Prometheus histogram.
static constexpr double SecondsBuckets[] = {0.1, 0.25, 0.5, 1, 2, 5, 10, 30, 60, 120};
static constexpr size_t SecondsBucketCount = sizeof SecondsBuckets / sizeof SecondsBuckets[0];
static std::mutex secondsMutex;
static uint64_t secondsCounts[SecondsBucketCount + 1] = {};
static double secondsSum = 0;

static void countSeconds(double seconds) {
  std::lock_guard<std::mutex> lock(secondsMutex);
  size_t i = 0;
  while (i < SecondsBucketCount && seconds > SecondsBuckets[i]) i++;
  secondsCounts[i]++;
  secondsSum += seconds;
}

std::string verifyMetrics() {
  std::lock_guard<std::mutex> lock(secondsMutex);
  std::string out = "# TYPE quillbrine_board_verification_seconds histogram\n";
  uint64_t total = 0;
  char line[160];
  for (size_t i = 0; i <= SecondsBucketCount; i++) {
    total += secondsCounts[i];
    if (i < SecondsBucketCount)
      snprintf(line, sizeof line, "quillbrine_board_verification_seconds_bucket{le=\"%g\"} %llu\n",
               SecondsBuckets[i], static_cast<unsigned long long>(total));
    else
      snprintf(line, sizeof line, "quillbrine_board_verification_seconds_bucket{le=\"+Inf\"} %llu\n",
               static_cast<unsigned long long>(total));
    out += line;
  }
  snprintf(line, sizeof line, "quillbrine_board_verification_seconds_sum %.3f\n"
           "quillbrine_board_verification_seconds_count %llu\n", secondsSum,
           static_cast<unsigned long long>(total));
  return out + line;
}

bool makeScratchRoot(const std::string& parent, std::string& root, std::string& fault) {
  removeDeadScratch(parent);
  std::string pattern = parent + "/quillbrine-board-" + std::to_string(getpid()) + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    fault = "cannot make a scratch folder in " + parent + " (" + std::strerror(errno) + ")";
    return false;
  }
  root = name.data();
  return true;
}

void removeScratchRoot(const std::string& root) {
  if (!root.empty()) nftw(root.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

static bool writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return close(fd) == 0;
}

// In the child between fork and exec only async-signal-safe calls are made.
[[noreturn]] static void runChild(const char* dir, int out, int err, const VerifyLimits& limits,
                                  const char* path, char* const argv[], char* const envp[],
                                  pid_t server) {
  // The runner dies with the server, even with a kill -9 that gives the server no say.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != server) _exit(127);
  setpgid(0, 0);
  dup2(out, 1);
  dup2(err, 2);
  int nothing = open("/dev/null", O_RDONLY);
  if (nothing >= 0) dup2(nothing, 0);
  // No descriptor of the server's (sockets, the database) reaches the runner.
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
#endif
  {
    for (int fd = 3; fd < 65536; fd++) close(fd);
  }
  struct rlimit cpu = {static_cast<rlim_t>(limits.cpuSeconds),
                       static_cast<rlim_t>(limits.cpuSeconds + 1)};
  setrlimit(RLIMIT_CPU, &cpu);
  if (limits.memoryMiB > 0) {
    rlim_t bytes = static_cast<rlim_t>(limits.memoryMiB) * 1024 * 1024;
    struct rlimit as = {bytes, bytes};
    setrlimit(RLIMIT_AS, &as);
  }
  struct rlimit files = {BoardVerifierFileMost, BoardVerifierFileMost};  // bytes it may write to a file
  setrlimit(RLIMIT_FSIZE, &files);
  struct rlimit core = {0, 0};
  setrlimit(RLIMIT_CORE, &core);
  if (chdir(dir) != 0) _exit(127);
  execve(path, argv, envp);
  _exit(127);
}

using Json = nlohmann::json;

// The runner's output as JSON, or a discarded value: the parser refuses bad escapes, lone
// surrogates, bytes that are not UTF-8 and numbers such as "-" or "007"; a key that comes twice
// in one object is refused here, since the parser would keep the last one silently.
static Json parseStrictly(const std::string& text) {
  std::vector<std::vector<std::string>> keys;  // the keys of each object being read
  bool twice = false;
  Json value = Json::parse(
      text,
      [&keys, &twice](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) {
          keys.emplace_back();
        } else if (event == Json::parse_event_t::object_end) {
          keys.pop_back();
        } else if (event == Json::parse_event_t::key) {
          const std::string& key = parsed.get_ref<const std::string&>();
          std::vector<std::string>& seen = keys.back();
          if (std::find(seen.begin(), seen.end(), key) != seen.end()) twice = true;
          seen.push_back(key);
        }
        return true;
      },
      false);
  return twice ? Json(Json::value_t::discarded) : value;
}

static bool member(const Json& object, const char* key, std::string& value) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  value = it->get<std::string>();
  return true;
}

static bool member(const Json& object, const char* key, bool& value) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return false;
  value = it->get<bool>();
  return true;
}

// An integer an int64_t holds: 5, not 5.0, 5e0 or 2^63.
static bool member(const Json& object, const char* key, int64_t& value) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return false;
  if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)) return false;
  value = it->get<int64_t>();
  return true;
}

// The runner's one JSON object; false when it is not one, lacks a field or has one of another
// kind. version, gameOver and daily may be absent (an older runner); daily is null outside a
// daily voyage.
static bool parseAnswer(const std::string& out, VerifyAnswer& answer, bool& verified) {
  const Json object = parseStrictly(out);
  if (!object.is_object() || !member(object, "verified", verified) ||
      !member(object, "gold", answer.gold) || !member(object, "frames", answer.frames) ||
      !member(object, "hash", answer.hash))
    return false;
  if (object.contains("version") && !member(object, "version", answer.version)) return false;
  // absent: not known to end at its game over
  if (object.contains("gameOver") && !member(object, "gameOver", answer.gameOver)) return false;
  answer.daily = member(object, "daily", answer.day);
  auto daily = object.find("daily");
  return answer.daily || daily == object.end() || daily->is_null();
}

// A file the runner wrote beside its verdict (the last picture's PNG, the ghost track), or ""
// when there is none (an older runner) or it does not open with its magic or is past most
// bytes. The runner made and checked it; the board only carries it.
static std::string keptFile(const std::string& path, size_t most, const std::string& magic) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return "";
  std::string bytes;
  char buffer[4096];
  ssize_t n;
  while (bytes.size() <= most && (n = read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<size_t>(n));
  close(fd);
  if (bytes.size() > most || bytes.compare(0, magic.size(), magic) != 0) return "";
  return bytes;
}

VerifyAnswer verifyReplay(const std::string& verifier, const std::string& root,
                          const std::vector<uint8_t>& bytes, const VerifyLimits& given) {
  VerifyAnswer answer;
  VerifyLimits limits = given;
  // The CPU a play may take follows the frames its header claims, so a long forgery is
  // stopped after the time an honest run of that length would take, not the whole limit.
  Replay header;
  std::string headerFault;
  if (decodeReplay(bytes, header, headerFault)) {
    int64_t seconds = BoardVerifyStartCpuSeconds + header.gameEnd / BoardVerifyFramesPerCpuSecond + 1;
#ifdef __SANITIZE_ADDRESS__
    seconds *= 10;  // a sanitized runner is that much slower
#endif
    if (seconds < limits.cpuSeconds) limits.cpuSeconds = static_cast<int>(seconds);
  }
  std::string dir = root + "/v" + std::to_string(++verifications);
  std::string home = dir + "/home";
  std::string file = dir + "/run.qbr";
  if (mkdir(dir.c_str(), 0700) != 0 || mkdir(home.c_str(), 0700) != 0 || !writeAll(file, bytes)) {
    answer.outcome = errno == ENOSPC || errno == EDQUOT ? VerifyOutcome::NoSpace
                                                        : VerifyOutcome::Broken;
    answer.message = std::string("the scratch folder cannot take the replay (") +
                     std::strerror(errno) + ")";
    removeScratchRoot(dir);
    return answer;
  }
  // Everything the child needs is made before the fork.
  std::vector<std::string> args = {verifier, "--replay", file, "--verify", "--json",
                                   "--last-picture", dir + "/last.png",
                                   "--last-picture-2x", dir + "/last@2x.png",
                                   "--track", dir + "/ghost.track"};
  std::vector<std::string> env = {"HOME=" + home, "TMPDIR=" + dir, "SDL_VIDEODRIVER=dummy",
                                  "SDL_AUDIODRIVER=dummy",
                                  "PATH=/usr/bin:/bin", "LC_ALL=C"};
  if (const char* asan = getenv("ASAN_OPTIONS")) env.push_back(std::string("ASAN_OPTIONS=") + asan);
  if (const char* ubsan = getenv("UBSAN_OPTIONS"))
    env.push_back(std::string("UBSAN_OPTIONS=") + ubsan);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    answer.message = "no pipe for the runner";
    removeScratchRoot(dir);
    return answer;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    answer.message = "no pipe for the runner";
    removeScratchRoot(dir);
    return answer;
  }
  pid_t server = getpid();
  auto started = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) runChild(dir.c_str(), out[1], err[1], limits, verifier.c_str(), argv.data(),
                         envp.data(), server);
  close(out[1]);
  close(err[1]);
  std::string outText, errText;
  bool killed = false;
  if (pid > 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.wallSeconds);
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int openPipes = 2;
    while (openPipes > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0 || stopping) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        killed = true;
        break;
      }
      // Woken often enough to notice the server stopping.
      int ready = poll(fds, 2, static_cast<int>(std::min<int64_t>(left, 200)));
      if (ready < 0 && errno != EINTR) break;
      for (int i = 0; i < 2 && ready > 0; i++) {
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[4096];
        ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          std::string& text = i == 0 ? outText : errText;
          if (text.size() < BoardVerifierOutputMost) text.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          fds[i].fd = -1;
          openPipes--;
        }
      }
    }
  }
  close(out[0]);
  close(err[0]);
  int status = 0;
  if (pid > 0) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    kill(-pid, SIGKILL);  // anything it left behind in its group
  }
  const std::string png("\x89PNG\r\n\x1a\n", 8);
  answer.picture = keptFile(dir + "/last.png", BoardPictureBytesMost, png);
  answer.picture2x = keptFile(dir + "/last@2x.png", BoardPictureBytesMost, png);
  answer.track = keptFile(dir + "/ghost.track", BoardTrackBytesMost, "QBTK");
  removeScratchRoot(dir);
  countSeconds(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());

  while (!errText.empty() && (errText.back() == '\n' || errText.back() == '\r')) errText.pop_back();
  if (size_t cut = errText.find('\n'); cut != std::string::npos) errText.resize(cut);
  answer.message = errText;
  if (pid < 0) {
    answer.message = "the runner cannot be started";
  } else if (killed || (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU ||
                                                 WTERMSIG(status) == SIGKILL)) ||
             // A runner that plays in a child of its own reports that child's kill as 128+signal.
             (WIFEXITED(status) && (WEXITSTATUS(status) == 128 + SIGXCPU ||
                                    WEXITSTATUS(status) == 128 + SIGKILL))) {
    answer.outcome = VerifyOutcome::TooSlow;
    answer.message = "replaying it took longer than the board allows";
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
    answer.outcome = VerifyOutcome::TooSlow;  // the machine could not run it: not the file's fault
    if (answer.message.empty()) answer.message = "the runner could not run it";
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
    answer.outcome = VerifyOutcome::BadFile;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 4) {
    answer.outcome = VerifyOutcome::OtherRules;
  } else if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1)) {
    bool verified = false;
    if (!parseAnswer(outText, answer, verified) || verified != (WEXITSTATUS(status) == 0)) {
      answer.outcome = VerifyOutcome::Broken;
      answer.message = "the runner's answer is not the JSON object it should print";
    } else {
      answer.outcome = verified ? VerifyOutcome::Verified : VerifyOutcome::Differs;
    }
  } else {
    answer.outcome = VerifyOutcome::Broken;
    if (answer.message.empty()) answer.message = "the runner stopped without an answer";
  }
  return answer;
}
