// page_cache.h: every GET the database answers is served from memory, never by asking the
// database on a polling thread: pages are kept by key, a background thread rebuilds the kept
// ones after the database changes, and a page not kept yet is built by a reader thread while
// its connection waits suspended (http.h's Response::later).
#pragma once
#include <string>

#include "http.h"

// Makes the answer of the page under key; runs on a reader or the background thread, so it
// may ask the database. Answers below 500 are kept; a 5xx is sent but not kept (a kept page
// then stays as it was).
using PageBuild = void (*)(const std::string& key, Response& res);

// What asking for a page costs the address's bucket of dear reads (guard.h; 429 past it).
enum class PageCost {
  Lookup,  // nothing: a page not kept is one row by its key (a run)
  Build,   // a page not kept yet, built now (a day, a date with no runs): one
  Dear,    // every ask, kept or not (a list of every day): one
};

// Answers a GET with the page under key: at once when it is kept, else later from a reader
// thread that builds it (the connection waits suspended meanwhile).
void pageAnswer(const Request& req, Response& res, const std::string& key, PageBuild build,
                PageCost cost = PageCost::Build);
// Forgets the pages whose keys start with prefix (a run stored here shows on the next ask).
void pageForget(const std::string& prefix);
// A number that grows with each round of rebuilds: pages built in one round may share what
// they read (the list of days) by it.
uint64_t pageRound();
// The background thread: starts, and stops (before the store is closed).
void pageCacheStart();
void pageCacheStop();
