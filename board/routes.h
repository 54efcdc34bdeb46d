// routes.h: the board's HTTP face: one table of routes and the handlers behind them.
#pragma once
#include <httplib.h>

#include "config.h"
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

// Adds every route of the table, the game's files under /play/ and the headers every answer
// carries.
void installRoutes(httplib::Server& server);
