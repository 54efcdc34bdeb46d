// http.cpp: the board's HTTP server on libmicrohttpd, which only carries bytes: a few
// event-driven polling threads hold every connection, a watchdog closes any past its deadline
// (the head, the body, the answer), requests are parsed and refused when malformed, and uploads
// are played by a pool of their own while their connections wait suspended. Whether an upload
// is let in is the guard's (guard.cpp); who the client is, client_address.cpp's.
#include "http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "client_address.h"
#include "config.h"
#include "guard.h"
#include "head_shape.h"

namespace {

using Clock = std::chrono::steady_clock;

bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// ---- the state of connections and requests ----

struct Conn {
  int fd = -1;
  ClientAddress peer;
  std::string peerText;
  std::string key, network;  // what the per-address and per-network caps count it under
  bool loopback = false;
  bool inHead = true;  // no whole head yet (from the connection or the last answer)
  Clock::time_point headSince;
  bool timed = true;  // false while an upload is being played
  bool shut = false;
  Clock::time_point deadline;
};

struct Call {
  Conn* conn = nullptr;
  struct MHD_Connection* mhd = nullptr;
  std::string rawUri;
  const char* uriAt = nullptr;  // the target in libmicrohttpd's buffer
  Clock::time_point start;
  Request req;
  Response res;
  const HttpRoute* route = nullptr;
  bool headDone = false;
  bool answered = false;   // res is the answer
  bool suspended = false;  // waiting for an upload thread
  bool queued = false;     // the answer went to libmicrohttpd
  bool holdsSlot = false;  // the client's one upload in hand
  bool holdsPlace = false;  // a place among the workers and the queue (guardQueueTake)
  size_t bodyHeld = 0, answerHeld = 0;  // bytes counted against the memory budgets
  int status = 0;
  uint64_t bytes = 0;
};

struct Server {
  HttpSettings settings;
  std::vector<HttpRoute> routes;
  struct MHD_Daemon* daemon = nullptr;
  int listenFd = -1;
  struct MHD_Daemon* metricsDaemon = nullptr;
  int metricsFd = -1;
  int metricsPort = -1;

  std::mutex mutex;  // everything below
  std::condition_variable changed;
  bool stopping = false;
  std::unordered_set<Conn*> conns;
  std::unordered_map<std::string, int> perPeer;     // open connections by clientKey
  std::unordered_map<std::string, int> perNetwork;  // and by clientNetwork
  int open = 0;                                     // open connections in all
  int cutAhead = 0;  // heads cut under pressure ahead of the newcomers that will use their room
  size_t bodyBytes = 0, answerBytes = 0;            // held by calls (Call::bodyHeld, answerHeld)
  std::map<std::pair<std::string, int>, uint64_t> counts;
  std::deque<Call*> tasks;
  int inHand = 0;  // uploads queued or played, until their connection is resumed
  std::deque<Call*> reads;  // GETs whose answer a reader thread makes (Response::later)
  int readsInHand = 0;      // reads queued or being answered, until their connection is resumed
  std::vector<std::thread> threads;

  std::mutex logMutex;  // and the library's messages below
  FILE* accessLog = nullptr;
  uint64_t libraryMessages = 0;   // all so far, for the metrics
  uint64_t libraryUnlogged = 0;   // since the last one logged
  Clock::time_point libraryLogged;
} server;

// The status of the error libmicrohttpd just answered on this polling thread, from its message
// (it says no other way), for the access log; 0 when none.
thread_local int libraryAnswered = 0;

void setDeadline(Conn* conn, int seconds) {
  std::lock_guard<std::mutex> lock(server.mutex);
  conn->timed = seconds > 0;
  conn->deadline = Clock::now() + std::chrono::seconds(seconds);
}

// Closes connections past their deadline; a shut socket wakes its polling thread, which ends it.
void watchdog() {
  std::unique_lock<std::mutex> lock(server.mutex);
  while (!server.stopping) {
    server.changed.wait_for(lock, std::chrono::milliseconds(200));
    Clock::time_point now = Clock::now();
    bool pressed = server.open >= BoardConnectionsPressed;
    Clock::time_point headsFrom = now - std::chrono::seconds(BoardHeadPressedSeconds);
    for (Conn* conn : server.conns) {
      bool late = conn->timed && now > conn->deadline;
      if (pressed && conn->inHead && conn->headSince < headsFrom) late = true;
      if (late && !conn->shut) {
        shutdown(conn->fd, SHUT_RDWR);
        conn->shut = true;
      }
    }
  }
}

std::string utcNow() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm t;
  gmtime_r(&ts.tv_sec, &t);
  char text[40];
  size_t n = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &t);
  snprintf(text + n, sizeof text - n, ".%03ldZ", ts.tv_nsec / 1000000);
  return text;
}

// Control characters and spaces of a client's path never reach a log line as they are.
std::string loggable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c <= ' ' || c >= 0x7f || c == '"' || c == '\\') {
      char hex[8];
      snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out.size() > BoardLogPathMost ? out.substr(0, BoardLogPathMost) + "..." : out;
}

// ---- parsing what libmicrohttpd leaves raw ----

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path decoded; false for what no route of ours has and some file systems or proxies
// read differently: a NUL, an encoded '/' or '\', a raw '\', a malformed escape.
bool decodePath(const std::string& raw, std::string& out) {
  out.clear();
  if (raw.empty() || raw[0] != '/') return false;
  for (size_t i = 0; i < raw.size(); i++) {
    char c = raw[i];
    if (c == '\\' || c == '\0') return false;
    if (c != '%') {
      out += c;
      continue;
    }
    if (i + 2 >= raw.size()) return false;
    int high = hexValue(raw[i + 1]), low = hexValue(raw[i + 2]);
    if (high < 0 || low < 0) return false;
    char decoded = static_cast<char>(high * 16 + low);
    if (decoded == '\0' || decoded == '/' || decoded == '\\') return false;
    out += decoded;
    i += 2;
  }
  return true;
}

std::string decodeQueryPart(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); i++) {
    if (raw[i] == '+') {
      out += ' ';
    } else if (raw[i] == '%' && i + 2 < raw.size() &&
               hexValue(raw[i + 1]) >= 0 && hexValue(raw[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2]));
      i += 2;
    } else {
      out += raw[i];
    }
  }
  return out;
}

void parseQuery(const std::string& query, std::vector<std::pair<std::string, std::string>>& out) {
  size_t at = 0;
  while (at <= query.size()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    std::string part = query.substr(at, end - at);
    if (!part.empty()) {
      size_t eq = part.find('=');
      out.emplace_back(decodeQueryPart(part.substr(0, eq)),
                       eq == std::string::npos ? "" : decodeQueryPart(part.substr(eq + 1)));
    }
    at = end + 1;
  }
}

// Where libmicrohttpd keeps each field, for head_shape.cpp to see what its parser cut.
enum MHD_Result collectHeader(void* cls, enum MHD_ValueKind, const char* key, size_t keySize,
                              const char* value, size_t valueSize) {
  static_cast<std::vector<HeadField>*>(cls)->push_back({key, keySize, value, valueSize});
  return MHD_YES;
}

// The client: the peer, or behind a trusted proxy the client its X-Forwarded-For names.
void findClient(Call* call) {
  Request& req = call->req;
  std::string chain;
  for (const auto& h : req.headers)
    if (sameName(h.first, "X-Forwarded-For")) chain += (chain.empty() ? "" : ",") + h.second;
  ClientAddress client = clientBehindProxies(call->conn->peer, chain);
  req.remote_addr = clientText(client);
  req.clientKey = clientKey(client);
  // A peer on this machine that forwards for someone (a proxy we were not told to trust) is
  // not this machine's own client, whatever header it names them in.
  static const char* const forwarding[] = {"X-Forwarded-For", "Forwarded", "X-Real-IP",
                                           "X-Client-IP", "True-Client-IP", "Client-IP",
                                           "X-Forwarded", "Forwarded-For", "X-Cluster-Client-IP",
                                           "CF-Connecting-IP", "Fastly-Client-IP", "X-Original-Forwarded-For"};
  bool forwarded = false;
  for (const char* name : forwarding) forwarded = forwarded || req.has_header(name);
  req.loopbackPeer = call->conn->loopback && !forwarded;
}

// ---- answers ----

// The client's upload slot is free once its answer is made, before it is sent: a client that
// sends the next upload on reading the answer finds it free.
void releaseSlot(Call* call) {
  bool held;
  {
    std::lock_guard<std::mutex> lock(server.mutex);
    held = call->holdsSlot;
    call->holdsSlot = false;
  }
  if (held) guardUploadEnded(call->req.clientKey);
}

// Its place among the workers and the queue is free once it is answered, played or cut.
void releasePlace(Call* call) {
  bool held;
  {
    std::lock_guard<std::mutex> lock(server.mutex);
    held = call->holdsPlace;
    call->holdsPlace = false;
  }
  if (held) guardQueueLeft();
}

// The answer to libmicrohttpd with its status and headers: its bytes are response's (res's
// body when response is null).
enum MHD_Result queueAnswer(struct MHD_Connection* mhd, struct MHD_Response* response,
                            const Response& res) {
  if (!response)
    response = MHD_create_response_from_buffer(res.body.size(), const_cast<char*>(res.body.data()),
                                               MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  for (const auto& h : res.headers) MHD_add_response_header(response, h.first.c_str(), h.second.c_str());
  enum MHD_Result queued = MHD_queue_response(mhd, static_cast<unsigned>(res.status), response);
  MHD_destroy_response(response);
  return queued;
}

enum MHD_Result sendAnswer(Call* call) {
  releaseSlot(call);
  releasePlace(call);
  Request& req = call->req;
  Response& res = call->res;
  // A large answer is held in memory until its client has read it: slow readers of large
  // answers together hold no more than --answer-memory.
  if (res.file.empty() && res.body.size() > BoardAnswerSmall) {
    bool room;
    {
      std::lock_guard<std::mutex> lock(server.mutex);
      room = server.answerBytes + res.body.size() <= server.settings.answerMemoryMost;
      if (room) {
        server.answerBytes += res.body.size();
        call->answerHeld = res.body.size();
      }
    }
    if (!room) {
      res = Response();
      server.settings.error(req, res, 503, "The board is busy sending; ask again shortly.",
                            BoardReadRetrySeconds);
    }
  }
  if (server.settings.decorate) server.settings.decorate(req, res);
  struct MHD_Response* response = nullptr;
  if (!res.file.empty()) {
    int fd = open(res.file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      response = MHD_create_response_from_fd(static_cast<size_t>(info.st_size), fd);
      call->bytes = static_cast<uint64_t>(info.st_size);
    } else {
      if (fd >= 0) close(fd);
      res = Response();
      server.settings.error(req, res, 404, "", 0);
      if (server.settings.decorate) server.settings.decorate(req, res);
    }
  }
  if (!response) call->bytes = res.body.size();
  enum MHD_Result queued = queueAnswer(call->mhd, response, res);
  std::string().swap(res.body);  // the library sends its own copy
  call->queued = true;
  call->status = res.status;
  setDeadline(call->conn, BoardAnswerSeconds);
  return queued;
}

// An answer of the board's error form; the sentence empty for the one its status has.
void refuse(Call* call, int status, const std::string& sentence = "", int retryAfter = 0) {
  call->res = Response();
  server.settings.error(call->req, call->res, status, sentence, retryAfter);
  call->answered = true;
}

void refuse(Call* call, const GuardAnswer& answer) {
  refuse(call, answer.status, answer.sentence, answer.retryAfter);
}

// ---- the upload threads ----

void uploadThread() {
  std::unique_lock<std::mutex> lock(server.mutex);
  for (;;) {
    server.changed.wait(lock, [] { return server.stopping || !server.tasks.empty(); });
    if (server.tasks.empty()) return;
    Call* call = server.tasks.front();
    server.tasks.pop_front();
    bool stopping = server.stopping;
    lock.unlock();
    if (stopping) {
      refuse(call, guardBusy());
    } else {
      call->route->run(call->req, call->res);
      call->answered = true;
    }
    std::string().swap(call->req.body);  // played: its room in --body-memory is free
    {
      std::lock_guard<std::mutex> bodyLock(server.mutex);
      server.bodyBytes -= call->bodyHeld;
      call->bodyHeld = 0;
    }
    releaseSlot(call);
    releasePlace(call);
    MHD_resume_connection(call->mhd);
    lock.lock();
    server.inHand--;
    server.changed.notify_all();
  }
}

// ---- the reader threads: answers that need the database, off the polling threads ----

void readerThread() {
  std::unique_lock<std::mutex> lock(server.mutex);
  for (;;) {
    server.changed.wait(lock, [] { return server.stopping || !server.reads.empty(); });
    if (server.reads.empty()) return;
    Call* call = server.reads.front();
    server.reads.pop_front();
    bool stopping = server.stopping;
    lock.unlock();
    std::function<void(Response&)> later = std::move(call->res.later);
    call->res.later = nullptr;
    if (stopping)
      refuse(call, 503, "The board is stopping; ask again shortly.", BoardReadRetrySeconds);
    else
      later(call->res);
    call->answered = true;
    MHD_resume_connection(call->mhd);
    lock.lock();
    server.readsInHand--;
    server.changed.notify_all();
  }
}

// A GET whose handler left its answer for later: its connection waits suspended for a reader
// thread (or is answered 503 at once when too many wait). True when handed over.
bool handToReader(Call* call) {
  std::lock_guard<std::mutex> lock(server.mutex);
  if (server.stopping || server.reads.size() >= BoardReadsWaitingMost) return false;
  server.readsInHand++;
  call->conn->timed = false;  // bounded by the database's own deadlines
  call->suspended = true;
  MHD_suspend_connection(call->mhd);
  server.reads.push_back(call);
  server.changed.notify_all();
  return true;
}

// ---- the callbacks libmicrohttpd calls, all on its polling threads ----

enum MHD_Result admitPeer(void*, const struct sockaddr* addr, socklen_t) {
  ClientAddress peer;
  if (!clientFromSocket(addr, peer)) return MHD_NO;
  bool trusted = clientIsTrustedProxy(peer);
  std::string key = clientKey(peer), network = clientNetwork(peer);
  std::lock_guard<std::mutex> lock(server.mutex);
  if (server.stopping) return MHD_NO;
  // Counted here, not when the connection starts: the polling threads accept at once, and a
  // count made later would let a burst past the limit. (libmicrohttpd drops a connection after
  // this only when it has no memory for it; that one stays counted.)
  auto one = server.perPeer.find(key);
  auto wide = server.perNetwork.find(network);
  if (!trusted && ((one != server.perPeer.end() && one->second >= BoardConnectionsPerAddress) ||
                   (wide != server.perNetwork.end() && wide->second >= BoardConnectionsPerNetwork)))
    return MHD_NO;
  // Under pressure a newcomer cuts the oldest connection still without its whole head: slow
  // heads from however many addresses give way to new clients instead of keeping them out.
  // The oldest are found a batch at a time (one look at every connection for many newcomers)
  // so the lock is not held for a look at thousands on each.
  if (server.open >= BoardConnectionsPressed && server.cutAhead-- <= 0) {
    std::vector<std::pair<Clock::time_point, Conn*>> heads;
    heads.reserve(server.conns.size());
    for (Conn* conn : server.conns)
      if (conn->inHead && !conn->shut) heads.emplace_back(conn->headSince, conn);
    size_t cut = std::min(heads.size(), static_cast<size_t>(BoardPressedCutBatch));
    std::nth_element(heads.begin(), heads.begin() + static_cast<long>(cut), heads.end());
    for (size_t i = 0; i < cut; i++) {
      shutdown(heads[i].second->fd, SHUT_RDWR);
      heads[i].second->shut = true;
    }
    server.cutAhead = static_cast<int>(cut) - 1;
  }
  server.perPeer[key]++;
  server.perNetwork[network]++;
  server.open++;
  return MHD_YES;
}

void connectionChanged(void*, struct MHD_Connection* connection, void** socketContext,
                       enum MHD_ConnectionNotificationCode code) {
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    Conn* conn = new Conn;
    const union MHD_ConnectionInfo* fd =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    const union MHD_ConnectionInfo* addr =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    conn->fd = fd ? fd->connect_fd : -1;
    if (addr) clientFromSocket(addr->client_addr, conn->peer);
    conn->peerText = clientText(conn->peer);
    conn->key = clientKey(conn->peer);
    conn->network = clientNetwork(conn->peer);
    conn->loopback = clientIsLoopback(conn->peer);
    conn->headSince = Clock::now();
    conn->deadline = conn->headSince + std::chrono::seconds(BoardHeadSeconds);
    std::lock_guard<std::mutex> lock(server.mutex);
    server.conns.insert(conn);
    *socketContext = conn;
  } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
    Conn* conn = static_cast<Conn*>(*socketContext);
    if (!conn) return;
    std::lock_guard<std::mutex> lock(server.mutex);
    server.conns.erase(conn);
    if (--server.perPeer[conn->key] <= 0) server.perPeer.erase(conn->key);
    if (--server.perNetwork[conn->network] <= 0) server.perNetwork.erase(conn->network);
    server.open--;
    delete conn;
    *socketContext = nullptr;
  }
}

void* requestStarted(void*, const char* uri, struct MHD_Connection* connection) {
  Call* call = new Call;
  call->rawUri = uri ? uri : "";
  call->uriAt = uri;
  call->start = Clock::now();
  call->mhd = connection;
  const union MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  call->conn = info ? static_cast<Conn*>(info->socket_context) : nullptr;
  return call;
}

void requestEnded(void*, struct MHD_Connection*, void** requestContext,
                  enum MHD_RequestTerminationCode code) {
  Call* call = static_cast<Call*>(*requestContext);
  if (!call) return;
  *requestContext = nullptr;
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - call->start).count();
  releaseSlot(call);  // cut before its answer
  releasePlace(call);
  {
    std::lock_guard<std::mutex> lock(server.mutex);
    std::string route = call->route ? call->route->name : "other";
    server.counts[{route, call->status}]++;
    server.bodyBytes -= call->bodyHeld;
    server.answerBytes -= call->answerHeld;
    call->bodyHeld = call->answerHeld = 0;
    if (call->conn) {
      call->conn->timed = true;
      call->conn->inHead = true;
      call->conn->headSince = Clock::now();
      call->conn->deadline = call->conn->headSince + std::chrono::seconds(BoardHeadSeconds);
    }
  }
  // An error libmicrohttpd answered itself (a head past its memory, a version it does not speak)
  // is logged with the status its message named.
  if (!call->headDone && libraryAnswered) {
    call->status = libraryAnswered;
    if (call->conn) call->req.remote_addr = call->conn->peerText;
    call->req.method = "-";
    std::lock_guard<std::mutex> lock(server.mutex);
    server.counts[{"other", call->status}]++;
  }
  libraryAnswered = 0;
  if (server.accessLog && (call->headDone || call->status)) {
    std::string line = utcNow() + " " + (call->req.remote_addr.empty() ? "-" : call->req.remote_addr) +
                       " " + loggable(call->req.method) + " " + loggable(call->rawUri) + " " +
                       std::to_string(call->status) + " " + std::to_string(call->bytes) + " " +
                       std::to_string(ms).substr(0, std::to_string(ms).find('.') + 2) + "ms" +
                       (code == MHD_REQUEST_TERMINATED_COMPLETED_OK ? "" : " cut") + "\n";
    std::lock_guard<std::mutex> lock(server.logMutex);
    fputs(line.c_str(), server.accessLog);
    fflush(server.accessLog);
  }
  delete call;
}

// The head: everything that can refuse a request before a byte of its body is read: the
// malformed and the unknown here, an upload the guard does not let in.
int checkHead(Call* call) {
  Request& req = call->req;
  std::string raw = call->rawUri;
  size_t question = raw.find('?');
  if (raw.find('#') < question) return 400;
  if (question != std::string::npos) parseQuery(raw.substr(question + 1), req.params);
  if (!decodePath(raw.substr(0, question), req.path)) return 400;
  // Two lengths, or a length beside chunks, is a request two readers may split differently.
  std::string length;
  int lengths = 0;
  bool chunked = false;
  for (const auto& h : req.headers) {
    if (h.first.find('\0') != std::string::npos || h.second.find('\0') != std::string::npos) return 400;
    if (sameName(h.first, "Content-Length")) {
      if (lengths++ && h.second != length) return 400;
      length = h.second;
    }
    if (sameName(h.first, "Transfer-Encoding")) chunked = true;
  }
  if (lengths && chunked) return 400;
  if (lengths && (length.empty() || length.size() > 19 ||
                  length.find_first_not_of("0123456789") != std::string::npos))
    return 400;
  std::string asked = req.method == "HEAD" ? "GET" : req.method;
  bool pathKnown = false;
  for (const HttpRoute& route : server.routes) {
    std::smatch match;
    if (!std::regex_match(req.path, match, route.path)) continue;
    pathKnown = true;
    if (route.method != asked) continue;
    call->route = &route;
    for (const auto& m : match) req.matches.push_back(m.str());
    break;
  }
  if (!call->route) return pathKnown ? 405 : 404;
  if (lengths && std::stoull(length) > call->route->bodyMost) return 413;
  if (call->route->upload) {
    GuardAnswer answer = guardUploadHead(req);
    if (answer.status) {
      refuse(call, answer);
      return 0;
    }
    {
      std::lock_guard<std::mutex> lock(server.mutex);
      call->holdsSlot = true;
    }
    // Its body is read only into a place among the workers and the queue, and within the
    // memory all bodies may hold; else it is answered now, before a byte of it is read (the
    // library then reads no more of this connection and closes it).
    answer = guardQueueTake();
    if (answer.status) {
      refuse(call, answer);
      return 0;
    }
    size_t want = lengths ? static_cast<size_t>(std::stoull(length)) : call->route->bodyMost;
    bool room;
    {
      std::lock_guard<std::mutex> lock(server.mutex);
      call->holdsPlace = true;
      room = server.bodyBytes + want <= server.settings.bodyMemoryMost;
      if (room) {
        server.bodyBytes += want;
        call->bodyHeld = want;
      }
    }
    if (!room) refuse(call, guardBusy());
    // Its declared length at once: what the budget counts is what it holds, with no copies
    // left behind as it grows.
    else if (lengths) call->req.body.reserve(want);
  }
  return 0;
}

enum MHD_Result answerRequest(void*, struct MHD_Connection* connection, const char*,
                              const char* method, const char* version, const char* uploadData,
                              size_t* uploadSize, void** requestContext) {
  Call* call = static_cast<Call*>(*requestContext);
  if (!call) return MHD_NO;
  call->mhd = connection;
  if (!call->headDone) {
    call->req.method = method;
    std::vector<HeadField> fields;
    MHD_get_connection_values_n(connection, MHD_HEADER_KIND, collectHeader, &fields);
    for (const HeadField& f : fields)
      call->req.headers.emplace_back(f.name ? std::string(f.name, f.nameSize) : "",
                                     f.value ? std::string(f.value, f.valueSize) : "");
    if (call->conn) findClient(call);
    if (call->conn) setDeadline(call->conn, BoardBodySeconds);
    if (call->conn) {
      std::lock_guard<std::mutex> lock(server.mutex);
      call->conn->inHead = false;
    }
    int status = headShape(method, call->uriAt, call->rawUri.size(), version, fields);
    // HTTP/1.1 names its host (we check it here so the answer is ours, not the library's).
    if (!status && strcmp(version, "HTTP/1.1") == 0 && !call->req.has_header("Host")) status = 400;
    if (!status) status = checkHead(call);
    if (status) refuse(call, status);
    call->headDone = true;
    if (call->answered) return sendAnswer(call);
    return MHD_YES;
  }
  if (*uploadSize) {
    if (call->answered || call->queued) {
      *uploadSize = 0;
      return MHD_YES;
    }
    if (call->req.body.size() + *uploadSize > call->route->bodyMost) {
      refuse(call, 413);
      *uploadSize = 0;
      return sendAnswer(call);
    }
    call->req.body.append(uploadData, *uploadSize);
    *uploadSize = 0;
    return MHD_YES;
  }
  if (call->queued) return MHD_YES;
  if (call->answered) return sendAnswer(call);
  if (call->route->upload) {  // its place was taken with its head (checkHead)
    std::unique_lock<std::mutex> lock(server.mutex);
    if (server.stopping) {  // no upload thread is left to play it
      lock.unlock();
      refuse(call, guardBusy());
    } else {
      server.inHand++;
      call->conn->timed = false;  // its play is bounded by the verification's own limits
      call->suspended = true;
      MHD_suspend_connection(connection);
      server.tasks.push_back(call);
      server.changed.notify_all();
      return MHD_YES;
    }
  } else {
    call->route->run(call->req, call->res);
    if (call->res.later && call->conn) {
      if (handToReader(call)) return MHD_YES;
      refuse(call, 503, "The board is busy reading; ask again shortly.", BoardReadRetrySeconds);
    }
    call->answered = true;
  }
  return sendAnswer(call);
}

// Every cut connection makes the library say so: counted for the metrics, and at most one line
// a second reaches the log (with how many were not), so the board's own lines are not drowned.
void logFromLibrary(void*, const char* format, va_list args) {
  char text[512];
  vsnprintf(text, sizeof text, format, args);
  std::string line = text;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  size_t code = line.find("HTTP response code is ");
  if (code != std::string::npos) libraryAnswered = atoi(line.c_str() + code + 22);
  uint64_t unlogged;
  {
    std::lock_guard<std::mutex> lock(server.logMutex);
    server.libraryMessages++;
    Clock::time_point now = Clock::now();
    if (now - server.libraryLogged < std::chrono::seconds(1)) {
      server.libraryUnlogged++;
      return;
    }
    server.libraryLogged = now;
    unlogged = server.libraryUnlogged;
    server.libraryUnlogged = 0;
  }
  logLine("libmicrohttpd: " + line +
          (unlogged ? " (and " + std::to_string(unlogged) + " more in the last second, unlogged)" : ""));
}

// The first header of that name (names compare without case), or null.
const std::string* headerIn(const std::vector<std::pair<std::string, std::string>>& headers,
                            const std::string& name) {
  for (const auto& h : headers)
    if (sameName(h.first, name)) return &h.second;
  return nullptr;
}

}  // namespace

bool Request::has_header(const std::string& name) const { return headerIn(headers, name); }

std::string Request::get_header_value(const std::string& name) const {
  const std::string* value = headerIn(headers, name);
  return value ? *value : "";
}

std::string Request::get_param_value(const std::string& name) const {
  for (const auto& p : params)
    if (p.first == name) return p.second;
  return "";
}

void Response::set_content(const std::string& text, const std::string& type) {
  body = text;
  set_header("Content-Type", type);
}

void Response::set_header(const std::string& name, const std::string& value) {
  for (auto& h : headers) {
    if (sameName(h.first, name)) {
      h.second = value;
      return;
    }
  }
  headers.emplace_back(name, value);
}

bool Response::has_header(const std::string& name) const { return headerIn(headers, name); }

std::string Response::get_header_value(const std::string& name) const {
  const std::string* value = headerIn(headers, name);
  return value ? *value : "";
}

void Response::set_redirect(const std::string& to) {
  status = 302;
  set_header("Location", to);
}

void logLine(const std::string& text) {
  std::string line = utcNow() + " quillbrine-board: " + text + "\n";
  std::lock_guard<std::mutex> lock(server.logMutex);
  fputs(line.c_str(), stderr);
  fflush(stderr);
}

namespace {

// A listening socket on a numeric address (IPv6 only when the address is); the port bound.
bool listenOn(const std::string& host, int wanted, int& fd, int& port, std::string& fault) {
  struct sockaddr_storage where = {};
  socklen_t whereSize = 0;
  bool six = host.find(':') != std::string::npos;
  if (six) {
    auto* a = reinterpret_cast<struct sockaddr_in6*>(&where);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(static_cast<uint16_t>(wanted));
    if (inet_pton(AF_INET6, host.c_str(), &a->sin6_addr) != 1) {
      fault = "not a numeric address: " + host;
      return false;
    }
    whereSize = sizeof *a;
  } else {
    auto* a = reinterpret_cast<struct sockaddr_in*>(&where);
    a->sin_family = AF_INET;
    a->sin_port = htons(static_cast<uint16_t>(wanted));
    if (inet_pton(AF_INET, host.c_str(), &a->sin_addr) != 1) {
      fault = "not a numeric address: " + host;
      return false;
    }
    whereSize = sizeof *a;
  }
  fd = socket(where.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int on = 1;
  if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (fd >= 0 && six) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (fd < 0 || bind(fd, reinterpret_cast<struct sockaddr*>(&where), whereSize) != 0 ||
      listen(fd, BoardListenBacklog) != 0) {
    fault = std::string("cannot listen there (") + strerror(errno) + ")";
    if (fd >= 0) close(fd);
    fd = -1;
    return false;
  }
  socklen_t size = sizeof where;
  getsockname(fd, reinterpret_cast<struct sockaddr*>(&where), &size);
  port = ntohs(six ? reinterpret_cast<struct sockaddr_in6*>(&where)->sin6_port
                   : reinterpret_cast<struct sockaddr_in*>(&where)->sin_port);
  return true;
}

// A kept-alive metrics connection has a new head deadline after each answer.
void metricsEnded(void*, struct MHD_Connection* connection, void**, enum MHD_RequestTerminationCode) {
  const union MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  Conn* conn = info ? static_cast<Conn*>(info->socket_context) : nullptr;
  if (!conn) return;
  std::lock_guard<std::mutex> lock(server.mutex);
  conn->inHead = true;
  conn->headSince = Clock::now();
  conn->deadline = conn->headSince + std::chrono::seconds(BoardHeadSeconds);
}

// The metrics listener: every request, its body read and dropped, answered by the board's one
// metrics answer.
enum MHD_Result answerMetrics(void*, struct MHD_Connection* connection, const char* url,
                              const char* method, const char*, const char*, size_t* uploadSize,
                              void** state) {
  if (!*state) {  // the head is in: answer once the body (if any) is read
    *state = connection;
    const union MHD_ConnectionInfo* head =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (head && head->socket_context) {
      std::lock_guard<std::mutex> lock(server.mutex);
      static_cast<Conn*>(head->socket_context)->inHead = false;
    }
    return MHD_YES;
  }
  if (*uploadSize) {
    *uploadSize = 0;
    return MHD_YES;
  }
  const union MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  if (info && info->socket_context)
    setDeadline(static_cast<Conn*>(info->socket_context), BoardAnswerSeconds);
  Request req;
  req.method = method;
  req.path = url;
  Response res;
  server.settings.metrics(req, res);
  return queueAnswer(connection, nullptr, res);
}

}  // namespace

bool httpStart(const HttpSettings& settings, std::vector<HttpRoute> routes, int& port,
               std::string& fault) {
  server.settings = settings;
  server.routes = std::move(routes);
  if (!clientTrustProxies(settings.trustedProxies, fault)) return false;
  if (settings.accessLog == "-") {
    server.accessLog = stdout;
  } else if (!settings.accessLog.empty()) {
    server.accessLog = fopen(settings.accessLog.c_str(), "ae");
    if (!server.accessLog) {
      fault = "cannot open the access log " + settings.accessLog + " (" + strerror(errno) + ")";
      return false;
    }
  }
  // Every connection is a descriptor: take all the system allows this process.
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  int fd = -1;
  if (!listenOn(settings.host, settings.port, fd, port, fault)) return false;
  bool six = settings.host.find(':') != std::string::npos;
  server.listenFd = fd;

  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME |
                   MHD_USE_ERROR_LOG | (six ? MHD_USE_IPv6 : 0);
  server.daemon = MHD_start_daemon(
      flags, 0, admitPeer, nullptr, answerRequest, nullptr,
      MHD_OPTION_EXTERNAL_LOGGER, logFromLibrary, nullptr,
      MHD_OPTION_LISTEN_SOCKET, fd,
      MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(BoardPollingThreads),
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(BoardConnectionsMost),
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(BoardIdleSeconds),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(BoardConnectionMemory),
      MHD_OPTION_URI_LOG_CALLBACK, requestStarted, nullptr,
      MHD_OPTION_NOTIFY_COMPLETED, requestEnded, nullptr,
      MHD_OPTION_NOTIFY_CONNECTION, connectionChanged, nullptr,
      // The Host check is ours (above), so its 400 is in JSON and in the access log.
      MHD_OPTION_STRICT_FOR_CLIENT, 0,
      MHD_OPTION_END);
  if (!server.daemon) {
    fault = "the HTTP server would not start";
    close(fd);
    server.listenFd = -1;
    return false;
  }
  if (settings.metricsPort >= 0) {
    int metricsFd = -1;
    if (!listenOn(settings.metricsHost, settings.metricsPort, metricsFd, server.metricsPort,
                  fault)) {
      fault = "metrics: " + fault;
      MHD_stop_daemon(server.daemon);
      server.daemon = nullptr;
      close(fd);
      server.listenFd = -1;
      return false;
    }
    server.metricsFd = metricsFd;
    bool metricsSix = settings.metricsHost.find(':') != std::string::npos;
    server.metricsDaemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ERROR_LOG |
            (metricsSix ? MHD_USE_IPv6 : 0),
        0, admitPeer, nullptr, answerMetrics, nullptr,
        MHD_OPTION_EXTERNAL_LOGGER, logFromLibrary, nullptr,
        // Its connections are counted and timed as the main port's are (the watchdog's).
        MHD_OPTION_NOTIFY_CONNECTION, connectionChanged, nullptr,
        MHD_OPTION_NOTIFY_COMPLETED, metricsEnded, nullptr,
        MHD_OPTION_LISTEN_SOCKET, metricsFd,
        MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(BoardMetricsConnectionsMost),
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(BoardIdleSeconds),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(BoardConnectionMemory),
        MHD_OPTION_STRICT_FOR_CLIENT, 1,
        MHD_OPTION_END);
    if (!server.metricsDaemon) {
      fault = "the metrics listener would not start";
      close(metricsFd);
      server.metricsFd = -1;
      MHD_stop_daemon(server.daemon);
      server.daemon = nullptr;
      close(fd);
      server.listenFd = -1;
      return false;
    }
  }
  server.threads.emplace_back(watchdog);
  for (int i = 0; i < settings.uploadThreads; i++) server.threads.emplace_back(uploadThread);
  for (int i = 0; i < BoardReaderThreads; i++) server.threads.emplace_back(readerThread);
  return true;
}

int httpMetricsPort() { return server.metricsDaemon ? server.metricsPort : -1; }

void httpStop() {
  {
    std::unique_lock<std::mutex> lock(server.mutex);
    server.stopping = true;
    server.changed.notify_all();
    // Uploads in hand are answered (their verifications are being stopped too).
    // Reads in hand too: a suspended connection must be resumed before the library stops.
    server.changed.wait_for(lock, std::chrono::seconds(BoardStopSeconds),
                            [] { return server.inHand == 0 && server.readsInHand == 0; });
  }
  // A moment for the answers just queued to go out.
  std::this_thread::sleep_for(std::chrono::milliseconds(BoardStopSendMs));
  MHD_stop_daemon(server.daemon);
  server.daemon = nullptr;
  if (server.metricsDaemon) {
    MHD_stop_daemon(server.metricsDaemon);
    server.metricsDaemon = nullptr;
    close(server.metricsFd);
    server.metricsFd = -1;
  }
  for (std::thread& t : server.threads) t.join();
  server.threads.clear();
  close(server.listenFd);
  if (server.accessLog && server.accessLog != stdout) fclose(server.accessLog);
  server.accessLog = nullptr;
}

std::string httpRequestCounts() {
  std::lock_guard<std::mutex> lock(server.mutex);
  std::string out, uploads;
  for (const auto& entry : server.counts) {
    std::string route;
    for (char ch : entry.first.first) route += ch == '\\' || ch == '"' ? std::string("\\") + ch : std::string(1, ch);
    std::string tail = "status=\"" + std::to_string(entry.first.second) + "\"} " +
                       std::to_string(entry.second) + "\n";
    out += "quillbrine_board_requests_total{route=\"" + route + "\"," + tail;
    for (const HttpRoute& r : server.routes)
      if (r.upload && r.name == entry.first.first) uploads += "quillbrine_board_uploads_total{" + tail;
  }
  uint64_t library;
  {
    std::lock_guard<std::mutex> logLock(server.logMutex);
    library = server.libraryMessages;
  }
  return out + "# TYPE quillbrine_board_uploads_total counter\n" + uploads +
         "# TYPE quillbrine_board_library_messages_total counter\n"
         "quillbrine_board_library_messages_total " + std::to_string(library) + "\n";
}

bool httpReopenAccessLog(std::string& fault) {
  if (server.settings.accessLog.empty() || server.settings.accessLog == "-") return true;
  FILE* fresh = fopen(server.settings.accessLog.c_str(), "ae");
  if (!fresh) {
    fault = "cannot reopen the access log " + server.settings.accessLog + " (" + strerror(errno) +
            "); still writing to the old one";
    return false;
  }
  std::lock_guard<std::mutex> lock(server.logMutex);
  fclose(server.accessLog);
  server.accessLog = fresh;
  return true;
}

int httpReadsInHand() {
  std::lock_guard<std::mutex> lock(server.mutex);
  return server.readsInHand;
}

int httpUploadsInHand() {
  std::lock_guard<std::mutex> lock(server.mutex);
  return server.inHand;
}
