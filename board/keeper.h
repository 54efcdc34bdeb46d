// keeper.h: what the board's keeper does from the command line (hide and unhide runs, hold and
// release names, list them, each kept with its reason), and what serving asks of it.
#pragma once
#include <cstdint>
#include <string>

#include "config.h"
#include "store.h"

// Whether the options name one of the keeper's commands (--hide, --unhide, --hold-name,
// --release-name, --list-hidden).
bool keeperAsked(const BoardConfig& config);
// Runs that command on the opened store: 0 once done, 1 with one line on stderr when it cannot
// be (no such run, a name not held), 2 when the command is malformed.
int keeperRun(const BoardConfig& config, const StoreOps* ops, Store* store);
// Why the name (its key) may send no more runs; false while it may (or the store cannot say).
bool nameHeld(const StoreOps* ops, Store* store, const std::string& nameKey, std::string& why);
// Whether the run is hidden (false too when the store cannot say).
bool runHidden(const StoreOps* ops, Store* store, int64_t id);
