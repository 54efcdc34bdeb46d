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

// Answers a GET with the page under key: at once when it is kept, else later from a reader
// thread that builds it. Building one, or any ask of a dear page (dear: a list of every day),
// takes from the address's bucket of dear reads: 429 past it.
void pageAnswer(const Request& req, Response& res, const std::string& key, PageBuild build,
                bool dear = false);
// Forgets the pages whose keys start with prefix (a run stored here shows on the next ask).
void pageForget(const std::string& prefix);
// A number that grows with each round of rebuilds: pages built in one round may share what
// they read (the list of days) by it.
uint64_t pageRound();
// The background thread: starts, and stops (before the store is closed).
void pageCacheStart();
void pageCacheStop();
