// share.h: what makes a run worth sharing: the upload's share line, the run's own page with its
// link-preview tags, its last picture as PNG and its ghost track (both made by the verifying
// runner, kept with the run).
#pragma once
#include <cstdint>
#include <string>

#include "http.h"
#include "store.h"
#include "verify.h"

// "1st", "2nd", "3rd", "4th", "11th", "12th", "13th", "21st", "101st", "111th".
std::string ordinal(int64_t n);
// The board's address as players reach it: --public-url, else http:// and the request's Host
// ("" when it sent none that is an address).
std::string publicBase(const Request& req);
// "Quillbrine daily 2026-12-18: 740 gold, 3rd of 41 https://HOST/runs/123" (without the rank
// when it is not known).
std::string shareLine(const Request& req, const RunRecord& run, int64_t rank);
// Keeps the verification's pictures with the stored run; a run without them has none.
void keepPicture(int64_t id, const VerifyAnswer& answer);
// GET /runs/ID: the run's page. GET /api/runs/ID.png and /api/runs/ID@2x.png: its picture.
void getRunPage(const Request& req, Response& res);
void getRunPicture(const Request& req, Response& res);
void getRunPicture2x(const Request& req, Response& res);
// Keeps the verification's ghost track with the stored run; a run without one has none.
void keepTrack(int64_t id, const VerifyAnswer& answer);
// GET /api/runs/ID.track: its ghost track, sealed day or not (it shows the route, not the presses).
void getRunTrack(const Request& req, Response& res);
// "/api/runs/ID.track" when that run has a track and is not hidden, else "" (also when the
// database cannot say).
std::string trackPath(int64_t id);
