// routes.h: the board's HTTP face: one table of routes and the handlers behind them.
#pragma once
#include <vector>

#include "config.h"
#include "http.h"
#include "store.h"
#include "verify.h"

// What every handler works with, set up once by main before the server listens.
struct Board {
  BoardConfig config;
  const StoreOps* ops = nullptr;
  Store* store = nullptr;
  std::string scratchRoot;
  VerifyLimits limits{};
};
extern Board board;

// Every route of the table, the game's files under /play/ among them.
std::vector<HttpRoute> boardRoutes();
// An error answer in the board's form, for what the HTTP layer and the guard refuse: the
// sentence, or when empty the one of the status.
void boardError(const Request& req, Response& res, int status, const std::string& sentence,
                int retryAfter);
// The same for a page built away from its request (page_cache.h): the sentence in the board's form.
void boardFailure(Response& res, int status, const std::string& sentence, int retryAfter);
// The metrics listener's answers: the metrics to GET /metrics, 404 to everything else.
void boardMetricsListener(const Request& req, Response& res);
// The board's today, YYYY-MM-DD (UTC, or --today's).
std::string boardToday();
// Adds the headers every answer carries.
void boardHeaders(const Request& req, Response& res);
