// http.h: the board's HTTP plumbing on GNU libmicrohttpd: requests and answers as the handlers
// see them, and one server that bounds every connection in time, size and number. It carries
// bytes only: uploads are let in by the guard (guard.h), answered by the routes (routes.h).
#pragma once
#include <cstddef>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

struct Request {
  std::string method;
  std::string path;        // percent-decoded, without the query
  std::string remote_addr;  // the client: the peer, or the last untrusted X-Forwarded-For hop
  std::string clientKey;   // what the per-address limits count: the address, an IPv6 one's /64
  bool loopbackPeer = false;  // the TCP peer is this machine
  std::vector<std::string> matches;  // the route's whole match, then its groups
  std::vector<std::pair<std::string, std::string>> params;   // the query, decoded
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent
  std::string body;

  bool has_header(const std::string& name) const;
  std::string get_header_value(const std::string& name) const;  // the first, or ""
  std::string get_param_value(const std::string& name) const;   // the first, or ""
};

struct Response {
  int status = 200;
  std::string body;
  std::string file;  // when set, the answer is this file's bytes (body is ignored)
  std::vector<std::pair<std::string, std::string>> headers;
  // Set by a GET's handler that needs the database: the polling thread never waits for it, so
  // the connection waits suspended while a reader thread calls this to make the answer.
  std::function<void(Response&)> later;

  void set_content(const std::string& text, const std::string& type);
  void set_header(const std::string& name, const std::string& value);
  bool has_header(const std::string& name) const;
  std::string get_header_value(const std::string& name) const;
  void set_redirect(const std::string& to);
};

struct HttpRoute {
  std::string name;    // for the metrics: the route's pattern
  std::string method;  // GET, POST or OPTIONS (GET routes answer HEAD too)
  std::regex path;     // of the whole decoded path
  bool upload;         // let in by the guard, played by an upload thread
  size_t bodyMost;     // bytes of body it takes (413 past it, before any is read)
  std::function<void(const Request&, Response&)> run;
};

struct HttpSettings {
  std::string host;  // a numeric address; IPv6 without brackets
  int port = 0;      // 0: a free one
  int uploadThreads = 1;  // uploads played or waiting at once: the guard's places
  // Bytes of uploads' bodies and of answers being sent held at once; past either, 503.
  size_t bodyMemoryMost = 32u << 20, answerMemoryMost = 64u << 20;
  std::vector<std::string> trustedProxies;  // CIDRs whose X-Forwarded-For is believed (client_address.h)
  std::string accessLog;  // a file, "-" for stdout, "" for none
  // A second listener that answers only GET /metrics (metricsPort -1: none, 0: a free one).
  std::string metricsHost;
  int metricsPort = -1;
  std::function<void(const Request&, Response&)> metrics;  // answers every request there
  // Fills an error answer: sentence empty for the one of the status (400, 404, 405, 413).
  std::function<void(const Request&, Response&, int status, const std::string& sentence,
                     int retryAfter)> error;
  // Adds the headers every answer carries; called on every answer before it is sent.
  std::function<void(const Request&, Response&)> decorate;
};

// Starts listening with its own threads; the port it bound in port. False with the reason.
bool httpStart(const HttpSettings& settings, std::vector<HttpRoute> routes, int& port,
               std::string& fault);
// The port the metrics listener bound, or -1 when there is none.
int httpMetricsPort();
// Stops taking connections, answers what is in hand within a few seconds, and ends.
void httpStop();
// Requests answered so far by route pattern and status, for the metrics.
std::string httpRequestCounts();
// Opens the access log again by its name (SIGHUP, after logrotate moved it); false with why.
bool httpReopenAccessLog(std::string& fault);
// Uploads waiting for an upload thread or played now.
int httpUploadsInHand();
// Reads waiting for a reader thread or being answered there.
int httpReadsInHand();
// A line for the log with the UTC time in front, to stderr.
void logLine(const std::string& text);
